// The package's CSV streams against the native tariff-batch: the command
// line's differential exports and random ones priced and reconciled byte
// for byte, records cut at every byte between chunks, bad records (the
// output before them and the message), Node's file streams, and options
// that are not understood.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createReadStream, mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Readable } from "node:stream";
import { test } from "node:test";

const tariff = await import(process.env.TARIFF_PACKAGE);
const batchExe = process.env.TARIFF_BATCH_EXE;
const encoder = new TextEncoder();
const dir = mkdtempSync(join(tmpdir(), "tariff-csv-"));

// A seeded generator, so that a failure comes back on the next run.
function generator(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const below = (n) => Math.floor(next() * n);
  return { next, below, pick: (list) => list[below(list.length)] };
}

// The bytes of a stream fed in the given chunks, and the error it ended
// with (null when none).
async function through(stream, chunks) {
  const input = new ReadableStream({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(chunk);
      controller.close();
    },
  });
  const parts = [];
  let error = null;
  try {
    for await (const part of input.pipeThrough(stream)) parts.push(part);
  } catch (e) {
    error = e;
  }
  return { bytes: Buffer.concat(parts), error };
}

// The bytes cut into pieces at random places (some empty).
function pieces(bytes, rng) {
  const chunks = [];
  for (let at = 0; at < bytes.length; ) {
    const n = rng.below(4) === 0 ? 0 : 1 + rng.below(rng.pick([3, 100, 70000]));
    chunks.push(bytes.subarray(at, at + n));
    at += n;
  }
  return chunks;
}

// tariff-batch on the same bytes: its output, its message (after the
// input's name), its status, and the mismatches file if asked for.
function native(args, bytes, mismatches = null) {
  const all = mismatches === null ? args : [...args, `--mismatches=${mismatches}`];
  const r = spawnSync(batchExe, all, { input: bytes, maxBuffer: 1 << 28 });
  const stderr = r.stderr.toString();
  const prefix = "tariff-batch: (standard input):";
  const message = stderr.startsWith(prefix) ? stderr.slice(prefix.length, -1) : null;
  return { stdout: r.stdout, stderr, message, status: r.status };
}

const ALPHABET = "ab ,;\t\"\r\n'é=+-0123456789";

// A random export as tests/csv_differential.py writes them (fields holding
// delimiters, quotes and line ends, CRLF and LF mixed, w and d anywhere,
// under names of their own), with a byte-order mark at times, and a
// column of stored figures: right, right but written otherwise, wrong,
// not amounts.
function randomExport(rng) {
  const delimiter = rng.pick([",", ";", "\t"]);
  const comma = delimiter !== "," && rng.below(4) === 0;
  const columns = 3 + rng.below(4);
  const order = [...Array(columns).keys()].sort(() => rng.next() - 0.5);
  const [wi, di, si] = order;
  const quoteIfNeeded = (s) =>
    s.includes(delimiter) || /["\r\n]/.test(s) || rng.below(5) === 0 ? `"${s.replaceAll('"', '""')}"` : s;
  const textField = () => {
    let s = "";
    for (let k = rng.below(12); k > 0; k--) s += rng.pick(ALPHABET);
    if (/^[ \t]/.test(s)) s = `x${s}`;
    return quoteIfNeeded(s);
  };
  const names = [...Array(columns).keys()].map((i) => `c${i}`);
  names[wi] = "w";
  names[di] = "d";
  names[si] = "stored";
  const options = { delimiter: delimiter === "\t" ? "tab" : delimiter };
  if (rng.below(2) === 0) {
    names[wi] = `w"${rng.pick(["é", ";", " x", "\n"])}`;
    names[di] = `d ${rng.below(100)}`;
    if (rng.below(3) === 0) {
      options.w = wi + 1; // by number
      options.d = names[di];
    } else {
      options.w = names[wi];
      options.d = names[di];
    }
  }
  const number = () => {
    const v = Math.floor((rng.next() * 2 ** 31) / 2 ** rng.below(31)) * rng.pick([-1, 1]);
    return rng.pick(["{}", " {} ", v >= 0 ? "+{}" : "{}"]).replace("{}", String(v));
  };
  const figure = (w, d) => {
    const text = tariff.priceText(w, d, { ties: rng.pick(["even", "away"]) }) ?? "";
    const mark = (s) => (comma ? s.replace(".", ",") : s);
    switch (rng.below(8)) {
      case 0:
        return mark(text.replace(/\.00$/, ""));
      case 1:
        return mark(`${Number(text || 0) + rng.pick([0.01, -1, 100])}`);
      case 2:
        return rng.pick(["n/a", "", " ", "1.234", "-0.00"]);
      default:
        return mark(text);
    }
  };
  let text = (rng.below(4) === 0 ? "\ufeff" : "") + names.map(quoteIfNeeded).join(delimiter) + "\r\n";
  const records = 1 + rng.below(200);
  for (let r = 0; r < records; r++) {
    const fields = [...Array(columns).keys()].map(textField);
    const w = number();
    const d = number();
    fields[wi] = rng.below(3) === 0 ? `"${w}"` : w;
    fields[di] = rng.below(3) === 0 ? `"${d}"` : d;
    fields[si] = quoteIfNeeded(figure(Number(w), Number(d)));
    const last = r === records - 1 && rng.below(3) === 0;
    text += fields.join(delimiter) + (last ? "" : rng.pick(["\n", "\r\n"]));
  }
  return { bytes: Buffer.from(encoder.encode(text)), options, stored: names[si], comma, id: columns > 3 ? order[3] + 1 : null };
}

// The command line's options for a stream's.
function argsOf(options) {
  const args = ["--csv"];
  for (const [key, value] of Object.entries(options)) {
    const name = { charge: "charge-column", decimalComma: "decimal-comma" }[key] ?? key;
    if (key === "header") args.push("--no-header");
    else if (key === "decimalComma") args.push("--decimal-comma");
    else args.push(`--${name}=${value}`);
  }
  return args;
}

// The stream's options for tariff-batch's arguments.
function optionsOf(args) {
  const options = {};
  for (const arg of args) {
    if (["--csv", "--check", "--tally-only"].includes(arg)) continue;
    if (arg === "--decimal-comma") options.decimalComma = true;
    else if (arg === "--no-header") options.header = false;
    else {
      const [, name, value] = arg.match(/^--([a-z-]+)=(.*)$/s);
      options[name === "charge-column" ? "charge" : name] = value;
    }
  }
  return options;
}

// The command line's own differential tiers (tests/csv_differential.py
// against Python's csv module, reconcile_differential.py against its
// decimal module) leave their exports with tariff-batch's output, which
// they have checked (the test Node.differential_exports, in
// TARIFF_DIFFERENTIAL); the package must write the same.
test("the command line's differential exports through the package: tariff-batch's bytes and tally", async () => {
  const kept = process.env.TARIFF_DIFFERENTIAL;
  assert.ok(kept, "TARIFF_DIFFERENTIAL names the folder of the differential tests' exports");
  const rng = generator(2026);
  const exports = (script) =>
    readdirSync(join(kept, script)).filter((name) => name.endsWith(".json")).map((name) => {
      const at = (ext) => join(kept, script, name.replace(/json$/, ext));
      return { name, at, options: optionsOf(JSON.parse(readFileSync(at("json"), "utf8"))), bytes: readFileSync(at("csv")) };
    });
  const priced = exports("csv");
  assert.equal(priced.length, 300);
  for (const e of priced) {
    const got = await through(tariff.priceCsv(e.options), pieces(e.bytes, rng));
    assert.equal(got.error, null, e.name);
    assert.ok(got.bytes.equals(readFileSync(e.at("out"))), `${e.name}: ${JSON.stringify(e.options)}`);
  }
  const reconciled = exports("reconcile");
  assert.equal(reconciled.length, 60);
  for (const e of reconciled) {
    const stream = tariff.checkCsv(e.options);
    const got = await through(stream, pieces(e.bytes, rng));
    assert.equal(got.error, null, e.name);
    const result = await stream.result;
    assert.equal(result.summary, readFileSync(e.at("out"), "utf8"), e.name);
    assert.equal(result.passed, readFileSync(e.at("status"), "utf8") === "0", e.name);
  }
});

test("random exports priced and reconciled: tariff-batch's bytes, tally and verdict", async () => {
  const rng = generator(35);
  for (let n = 0; n < 120; n++) {
    const e = randomExport(rng);
    const ties = rng.pick(["even", "away"]);
    const priceOptions = { ...e.options, ties };
    const priced = await through(tariff.priceCsv(priceOptions), pieces(e.bytes, rng));
    const want = native(argsOf(priceOptions), e.bytes);
    assert.equal(want.status, 0, `export ${n}: ${want.stderr}`);
    assert.equal(priced.error, null, `export ${n}`);
    assert.ok(priced.bytes.equals(want.stdout), `export ${n}: priced bytes differ\n${e.bytes}`);

    const checkOptions = { ...e.options, ties, stored: e.stored };
    if (e.comma) checkOptions.decimalComma = true;
    if (e.id !== null && rng.below(2) === 0) checkOptions.id = e.id; // a column of no other role
    const stream = tariff.checkCsv(checkOptions);
    const checked = await through(stream, pieces(e.bytes, rng));
    const file = join(dir, "mismatches.csv");
    const wantCheck = native(["--check", "--tally-only", ...argsOf(checkOptions)], e.bytes, file);
    assert.equal(checked.error, null, `export ${n}`);
    const result = await stream.result;
    assert.ok(checked.bytes.equals(readFileSync(file)), `export ${n}: mismatches file differs`);
    assert.equal(result.summary, wantCheck.stdout.toString(), `export ${n}`);
    assert.equal(result.passed, wantCheck.status === 0, `export ${n}`);
    // The counts and totals are the tally's own figures.
    assert.match(result.summary, new RegExp(`^records checked: ${result.records}\n`));
    assert.ok(result.summary.includes(`stored total: ${result.totals.stored.text}\n`));
    const cents = result.totals.stored.cents;
    const sign = cents < 0n ? "-" : "";
    const abs = cents < 0n ? -cents : cents;
    assert.equal(`${sign}${abs / 100n}.${String(abs % 100n).padStart(2, "0")}`, result.totals.stored.text);
  }
});

// A small export with all that a record cut between chunks could break:
// a byte-order mark (three bytes), quoted fields holding the delimiter,
// quotes, CRLF and LF, both line ends, and no line end at the close.
const small = Buffer.from(
  encoder.encode('\ufeffname,w,d\r\n"a, ""b""\r\nc",10,230\r\nx,"-8993", 321\n"é",8197,306\r\nlast,3,100'),
);

test("a record cut between chunks at every byte is priced as if whole", async () => {
  for (const ties of ["even", "away"]) {
    const want = native(argsOf({ ties }), small).stdout;
    for (let at = 0; at <= small.length; at++) {
      const got = await through(tariff.priceCsv({ ties }), [small.subarray(0, at), small.subarray(at)]);
      assert.ok(got.bytes.equals(want), `cut at ${at}: ${got.bytes}`);
    }
    const bytewise = [...small].map((b) => Uint8Array.of(b));
    assert.ok((await through(tariff.priceCsv({ ties }), bytewise)).bytes.equals(want), "a byte at a time");
  }
});

test("a bad record ends the stream with tariff-batch's message, after the records before it", async () => {
  const long = `w,d,name\n1,2,${"x".repeat((1 << 20) + 5)}\n`;
  const cases = [
    ["w,d\n1,2\n3,x\n", {}],
    ["w,d\n1,2\n\"3,4\n", {}],
    ["w,d\n1,2\n3,4,5\n", {}],
    ["a,b\n1,2\n", {}],
    ["w,d\n1,2\n\n3,4\n", {}],
    ["w,d\r\n1,2\r3,4\r\n", {}],
    ["w,d,charge\n1,2,3\n", {}],
    ["w,d\n99999999999,1\n", {}],
    ["1;2\n3;4;5\n", { header: false, delimiter: ";" }],
    ["w,d,s\n1,2,3\n", { w: 4 }],
    [long, {}],
  ];
  for (const [text, options] of cases) {
    const bytes = Buffer.from(encoder.encode(text));
    const want = native(argsOf(options), bytes);
    assert.notEqual(want.message, null, `${JSON.stringify(text.slice(0, 40))}: ${want.stderr}`);
    const got = await through(tariff.priceCsv(options), pieces(bytes, generator(text.length)));
    assert.ok(got.error instanceof Error, JSON.stringify(text.slice(0, 40)));
    assert.equal(got.error.message, want.message);
    assert.ok(got.bytes.equals(want.stdout), `${JSON.stringify(text.slice(0, 40))}: the records before it`);
  }
  // A check's result is refused with the same error.
  const stream = tariff.checkCsv({ stored: "s" });
  const got = await through(stream, [encoder.encode("w,d,s\n10,230,1372.00\n1,y,2\n")]);
  assert.equal(got.error.message, '3: column "d": expected a whole number, found "y"');
  await assert.rejects(stream.result, { message: got.error.message });
});

test("an export with no records reconciles nothing and does not pass", async () => {
  const stream = tariff.checkCsv({ stored: "s" });
  const got = await through(stream, [encoder.encode("w,d,s\r\n")]);
  const file = join(dir, "none.csv");
  const want = native(["--check", "--tally-only", "--csv", "--stored=s"], Buffer.from("w,d,s\r\n"), file);
  const result = await stream.result;
  assert.equal(result.summary, want.stdout.toString());
  assert.equal(result.passed, false);
  assert.ok(got.bytes.equals(readFileSync(file)));
});

test("from a Node file stream, and the output comes before the input ends", async () => {
  // Some 24 MB: far more than the module's buffer, so it must stream.
  const record = '"Smith, J",10,230\r\n"Jones",-8993,321\r\n';
  const file = join(dir, "big.csv");
  writeFileSync(file, `name,w,d\r\n${record.repeat(600000)}`);
  const input = Readable.toWeb(createReadStream(file, { highWaterMark: 1 << 16 }));
  let read = 0;
  let firstOutputAt = null;
  const counted = input.pipeThrough(
    new TransformStream({
      transform(chunk, controller) {
        read += chunk.length;
        controller.enqueue(chunk);
      },
    }),
  );
  const parts = [];
  for await (const part of counted.pipeThrough(tariff.priceCsv({ ties: "away" }))) {
    if (firstOutputAt === null) firstOutputAt = read;
    parts.push(part);
  }
  assert.ok(firstOutputAt < 4 << 20, `the first output came after ${firstOutputAt} bytes of input`);
  const want = native(["--csv", "--ties=away"], readFileSync(file)).stdout;
  assert.ok(Buffer.concat(parts).equals(want));
});

test("options as the command line's, and no option that is not understood", async () => {
  const bytes = Buffer.from(encoder.encode("id;d;w;figure\n7;230;10;1372,00\n8;321;-8993;-1.633.019,63\n"));
  for (const options of [
    { delimiter: ";", w: 3, d: "d" },
    { delimiter: ";", w: "w", d: 2, charge: "price", ties: "away" },
    { delimiter: ";", header: false, w: "3", d: 2 },
  ]) {
    const got = await through(tariff.priceCsv(options), [bytes]);
    const want = native(argsOf(options), bytes);
    assert.ok(got.bytes.equals(want.stdout), JSON.stringify(options));
  }
  const check = { delimiter: ";", stored: "figure", id: "id", decimalComma: true, ties: "away" };
  const stream = tariff.checkCsv(check);
  await through(stream, [bytes]);
  const want = native(["--check", "--tally-only", ...argsOf(check)], bytes, join(dir, "m.csv"));
  assert.equal((await stream.result).summary, want.stdout.toString());

  const refused = [
    [tariff.priceCsv, { tie: "away" }, TypeError, /unknown key "tie"/],
    [tariff.priceCsv, { stored: "s" }, TypeError, /unknown key "stored"/],
    [tariff.checkCsv, { stored: "s", charge: "c" }, TypeError, /unknown key "charge"/],
    [tariff.checkCsv, {}, TypeError, /needs options.stored/],
    [tariff.priceCsv, { ties: "up" }, RangeError, /ties/],
    [tariff.priceCsv, { w: 0 }, RangeError, /from 1/],
    [tariff.priceCsv, { w: "00" }, RangeError, /from 1/],
    [tariff.priceCsv, { d: "" }, TypeError, /options.d/],
    [tariff.priceCsv, { delimiter: "." }, RangeError, /invalid delimiter/],
    [tariff.priceCsv, { delimiter: ";;" }, RangeError, /invalid delimiter/],
    [tariff.priceCsv, { delimiter: "é" }, RangeError, /invalid delimiter/],
    [tariff.priceCsv, { header: "no" }, TypeError, /header/],
    [tariff.priceCsv, { header: false, charge: "c" }, TypeError, /charge/],
    [tariff.checkCsv, { stored: "s", decimalComma: 1 }, TypeError, /decimalComma/],
    [tariff.priceCsv, "w", TypeError, /plain object/],
    [tariff.priceCsv, new Map(), TypeError, /plain object/],
  ];
  for (const [call, options, type, message] of refused) {
    assert.throws(() => call(options), (e) => e instanceof type && message.test(e.message), JSON.stringify(options));
  }
  // A chunk that is not bytes is refused, not read as text.
  const got = await through(tariff.priceCsv(), ["w,d\n1,2\n"]);
  assert.ok(got.error instanceof TypeError);
});
