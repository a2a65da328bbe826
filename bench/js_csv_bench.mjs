// The package's priceCsv in Node on the 10-million-row benchmark export
// (bench/gen_export.py), file to file, against the native tariff-batch
// --csv -j1 on the same file and against what a web developer writes
// without it: Papa Parse streaming the file (its chunk callback, arrays
// rather than objects, the faster of its modes) with the formula inline in
// JavaScript doubles (a step added to w and d when not a multiple of it, a
// row table looked up, w * 0.5 * d * factor, toFixed(2)), written back
// with Papa.unparse. Interleaved rounds, the best of each. The priced
// bytes must be tariff-batch's; the peer's charges are counted against
// tariff-batch's, record by record.
// Targets, each with a margin over what is asked (at least a third of
// -j1's MB/s, faster than the peer): priceCsv at least 0.40 of -j1's MB/s,
// and the peer at least 1.5 times priceCsv's time. Exits 1 when one is
// missed or the bytes differ.
// Usage: node bench/js_csv_bench.mjs PACKAGE/index.js TARIFF_BATCH WORK_DIR [ROUNDS]
import { spawnSync } from "node:child_process";
import { closeSync, createReadStream, createWriteStream, existsSync, openSync, rmSync, statSync } from "node:fs";
import { createInterface } from "node:readline";
import { dirname, join } from "node:path";
import { Readable, Writable } from "node:stream";
import { fileURLToPath, pathToFileURL } from "node:url";
import Papa from "papaparse";

const here = dirname(fileURLToPath(import.meta.url));
const [packagePath, batch, work, roundsArg] = process.argv.slice(2);
const { priceCsv } = await import(pathToFileURL(packagePath).href);
const rounds = Number(roundsArg ?? 3);
const rows = Number(process.env.TARIFF_BENCH_ROWS ?? 10_000_000);
const input = join(work, `export-${rows}.csv`);
if (!existsSync(input)) {
  const fd = openSync(input, "w");
  const r = spawnSync("python3", [join(here, "gen_export.py"), String(rows)], { stdio: ["ignore", fd, "inherit"] });
  closeSync(fd);
  if (r.status !== 0) throw new Error("gen_export.py failed");
}
const size = statSync(input).size;
const out = (name) => join(work, `js-csv-${name}.out`);
const chunk = 1 << 20; // the same reads for both JavaScript paths

const seconds = async (f) => {
  const start = process.hrtime.bigint();
  await f();
  return Number(process.hrtime.bigint() - start) / 1e9;
};

function native() {
  const fd = openSync(out("native"), "w");
  const r = spawnSync(batch, ["--csv", "-j1", input], { stdio: ["ignore", fd, "inherit"] });
  closeSync(fd);
  if (r.status !== 0) throw new Error(`tariff-batch exited ${r.status}`);
}

async function package_() {
  await Readable.toWeb(createReadStream(input, { highWaterMark: chunk }))
    .pipeThrough(priceCsv())
    .pipeTo(Writable.toWeb(createWriteStream(out("package"))));
}

// The tariff as its documentation states it, in binary64.
const tariffRows = [
  { from: 2000, factor: 0.9 },
  { from: 1000, factor: 0.92 },
  { from: 500, factor: 0.95 },
  { from: 250, factor: 0.98 },
  { from: 0, factor: 1 },
];
function inlineCharge(w, d) {
  const aw = w % 10 === 0 ? w : w + 10;
  const ad = d % 50 === 0 ? d : d + 50;
  const row = tariffRows.find((r) => ad >= r.from);
  return row === undefined ? "" : (aw * 0.5 * ad * row.factor).toFixed(2);
}

function peer() {
  return new Promise((resolve, reject) => {
    const sink = createWriteStream(out("peer"));
    let first = true;
    Papa.parse(createReadStream(input, { highWaterMark: chunk }), {
      // The export mixes CRLF and LF; Papa guesses one line end from the
      // first lines (CRLF here) and would run LF-ended records together.
      newline: "\n",
      skipEmptyLines: true,
      chunk(results, parser) {
        const data = results.data;
        if (data.length === 0) return;
        for (let i = 0; i < data.length; i++) {
          const row = data[i];
          const last = row.length - 1;
          if (row[last].endsWith("\r")) row[last] = row[last].slice(0, -1);
          row.push(first ? "charge" : inlineCharge(Number(row[3]), Number(row[4])));
          first = false;
        }
        if (!sink.write(`${Papa.unparse(data, { newline: "\n" })}\n`)) {
          parser.pause();
          sink.once("drain", () => parser.resume());
        }
      },
      complete: () => sink.end(resolve),
      error: reject,
    });
  });
}

// The last field of each line of two files, compared: how many differ.
async function wrongCharges(want, got) {
  const lines = (file) => createInterface({ input: createReadStream(file, { highWaterMark: chunk }), crlfDelay: Infinity })[Symbol.asyncIterator]();
  const a = lines(want);
  const b = lines(got);
  let wrong = 0;
  let records = 0;
  for (;;) {
    const [x, y] = await Promise.all([a.next(), b.next()]);
    if (x.done || y.done) {
      if (x.done !== y.done) throw new Error(`the peer wrote ${y.done ? "fewer" : "more"} records than tariff-batch`);
      return { wrong, records: records - 1 };
    }
    records += 1;
    wrong += x.value.slice(x.value.lastIndexOf(",") + 1) !== y.value.slice(y.value.lastIndexOf(",") + 1);
  }
}

const best = { native: Infinity, package: Infinity, peer: Infinity };
for (let round = 0; round < rounds; round++) {
  best.native = Math.min(best.native, await seconds(native));
  best.package = Math.min(best.package, await seconds(package_));
  best.peer = Math.min(best.peer, await seconds(peer));
}
const cmp = spawnSync("cmp", ["-s", out("native"), out("package")]);
if (cmp.status !== 0) {
  console.log("priceCsv wrote other bytes than tariff-batch --csv");
  process.exit(1);
}
const { wrong, records } = await wrongCharges(out("native"), out("peer"));
for (const name of ["native", "package", "peer"]) rmSync(out(name));

const mbs = (t) => size / t / 1e6;
const line = (label, t) => console.log(`  ${label.padEnd(52)} ${t.toFixed(3).padStart(7)} s ${mbs(t).toFixed(0).padStart(5)} MB/s`);
console.log(`${rows} rows, ${(size / 1e6).toFixed(0)} MB of CSV; best of ${rounds} interleaved rounds, Node ${process.version}:`);
line("tariff-batch --csv -j1", best.native);
line("priceCsv (WebAssembly), file to file", best.package);
line("Papa Parse and the formula inline, file to file", best.peer);
console.log(`    the peer wrote ${wrong} of the ${records} charges wrong (${((100 * wrong) / records).toFixed(2)}%)`);
const share = best.native / best.package;
const speed = best.peer / best.package;
const shareMet = share >= 0.4;
const speedMet = speed >= 1.5;
console.log(`  priceCsv MB/s against -j1: ${share.toFixed(2)} (target at least 0.40: ${shareMet ? "met" : "MISSED"})`);
console.log(`  priceCsv against Papa Parse: ${speed.toFixed(1)} x (target at least 1.5: ${speedMet ? "met" : "MISSED"})`);
process.exit(shareMet && speedMet ? 0 : 1);
