// priceMany on 10 million jobs against the same formula in plain
// JavaScript binary64 (then Math.fround), in the same run: best of 3 each,
// interleaved, and how many charges the JavaScript formula gets wrong.
// Exits 1 when priceMany is slower.
// Usage: node bench/js_bench.mjs PACKAGE_DIR/index.js
const { priceMany } = await import(new URL(process.argv[2], `file://${process.cwd()}/`).href);

function naive(w, d) {
  const aw = w % 10 !== 0 ? w + 10 : w;
  const ad = d % 50 !== 0 ? d + 50 : d;
  if (ad < 0) return NaN;
  const factor = ad < 250 ? 1 : ad < 500 ? 0.98 : ad < 1000 ? 0.95 : ad < 2000 ? 0.92 : 0.9;
  return Math.fround(aw * 0.5 * ad * factor);
}

// Jobs over all rows and magnitudes: w of every bit length, d in each row
// or anywhere up to 2^31, a few with no row; a fixed seed.
const n = 10_000_000;
const w = new Int32Array(n);
const d = new Int32Array(n);
let seed = 20261212;
const next = () => (seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0);
for (let i = 0; i < n; i++) {
  w[i] = (next() >>> 1) >>> (next() % 32);
  const r = next() % 6;
  d[i] = r < 4 ? [0, 250, 500, 1000][r] + (next() % 250) * (r + 1) - 49 : r === 4 ? (next() >>> 1) >>> (next() % 21) : -50 - (next() % 1000);
}

function time(f) {
  const start = process.hrtime.bigint();
  const result = f();
  return [Number(process.hrtime.bigint() - start) / 1e6, result];
}
let bestMany = Infinity;
let bestNaive = Infinity;
let many;
let plain;
for (let round = 0; round < 3; round++) {
  let t;
  [t, many] = time(() => priceMany(w, d));
  bestMany = Math.min(bestMany, t);
  [t, plain] = time(() => {
    const out = new Float32Array(n);
    for (let i = 0; i < n; i++) out[i] = naive(w[i], d[i]);
    return out;
  });
  bestNaive = Math.min(bestNaive, t);
}
const bits = (a) => new Uint32Array(a.buffer);
const a = bits(many);
const b = bits(plain);
let wrong = 0;
for (let i = 0; i < n; i++) wrong += a[i] !== b[i] && !(Number.isNaN(many[i]) && Number.isNaN(plain[i]));
const met = bestMany <= bestNaive;
console.log(`${n} jobs, best of 3, Node ${process.version}:`);
console.log(`  priceMany (WebAssembly)          ${bestMany.toFixed(0).padStart(6)} ms`);
console.log(`  the formula in JavaScript        ${bestNaive.toFixed(0).padStart(6)} ms, ${wrong} charges wrong (${((100 * wrong) / n).toFixed(2)}%)`);
console.log(`  ratio priceMany/JavaScript: ${(bestMany / bestNaive).toFixed(2)} (target at most 1.00: ${met ? "met" : "MISSED"})`);
process.exit(met ? 0 : 1);
