// priceMany on 10 million jobs against the formula as a JavaScript
// programmer writes it for speed: one loop over the two Int32Arrays, the
// adjustment, row and product inline in binary64, then Math.fround into a
// Float32Array. Two mixes of jobs: over all rows and magnitudes, and the
// typical jobs of a billing run. Best of 3 each, interleaved, and how many
// charges the JavaScript loop gets wrong. Exits 1 when priceMany is slower
// on either.
// Usage: node bench/js_bench.mjs PACKAGE_DIR/index.js
const { priceMany } = await import(new URL(process.argv[2], `file://${process.cwd()}/`).href);

function inlineLoop(w, d) {
  const n = w.length;
  const out = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    const wi = w[i];
    const di = d[i];
    const aw = wi % 10 !== 0 ? wi + 10 : wi;
    const ad = di % 50 !== 0 ? di + 50 : di;
    const factor = ad < 250 ? 1 : ad < 500 ? 0.98 : ad < 1000 ? 0.95 : ad < 2000 ? 0.92 : 0.9;
    out[i] = ad < 0 ? NaN : Math.fround(aw * 0.5 * ad * factor);
  }
  return out;
}

const n = 10_000_000;
let seed = 20261212;
const next = () => (seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0);
const mixes = {
  // w of every bit length, d in each row or anywhere up to 2^31, a few
  // with no row.
  "all rows and magnitudes": (w, d, i) => {
    w[i] = (next() >>> 1) >>> (next() % 32);
    const r = next() % 6;
    d[i] =
      r < 4
        ? [0, 250, 500, 1000][r] + (next() % 250) * (r + 1) - 49
        : r === 4
          ? (next() >>> 1) >>> (next() % 21)
          : -50 - (next() % 1000);
  },
  // w up to 20,000, d from -100 to 6,000, one in a thousand large.
  "typical jobs": (w, d, i) => {
    const large = next() % 1000 === 0;
    w[i] = large ? next() >>> 1 : next() % 20001;
    d[i] = large ? next() >>> 1 : (next() % 6101) - 100;
  },
};

function time(f) {
  const start = process.hrtime.bigint();
  const result = f();
  return [Number(process.hrtime.bigint() - start) / 1e6, result];
}

let allMet = true;
console.log(`${n} jobs, best of 3, Node ${process.version}:`);
for (const [name, make] of Object.entries(mixes)) {
  const w = new Int32Array(n);
  const d = new Int32Array(n);
  for (let i = 0; i < n; i++) make(w, d, i);
  let bestMany = Infinity;
  let bestLoop = Infinity;
  let many;
  let loop;
  for (let round = 0; round < 3; round++) {
    let t;
    [t, many] = time(() => priceMany(w, d));
    bestMany = Math.min(bestMany, t);
    [t, loop] = time(() => inlineLoop(w, d));
    bestLoop = Math.min(bestLoop, t);
  }
  const a = new Uint32Array(many.buffer);
  const b = new Uint32Array(loop.buffer);
  let wrong = 0;
  for (let i = 0; i < n; i++) wrong += a[i] !== b[i] && !(Number.isNaN(many[i]) && Number.isNaN(loop[i]));
  const met = bestMany <= bestLoop;
  allMet &&= met;
  console.log(` ${name}:`);
  console.log(`  priceMany (WebAssembly)          ${bestMany.toFixed(0).padStart(6)} ms`);
  console.log(
    `  the inline JavaScript loop       ${bestLoop.toFixed(0).padStart(6)} ms, ${wrong} charges wrong (${((100 * wrong) / n).toFixed(2)}%)`,
  );
  console.log(
    `  ratio priceMany/JavaScript: ${(bestMany / bestLoop).toFixed(2)} (target at most 1.00: ${met ? "met" : "MISSED"})`,
  );
}
process.exit(allMet ? 0 : 1);
