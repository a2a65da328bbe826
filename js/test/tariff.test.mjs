// The npm package in Node: the worked examples and limits, bad arguments,
// the golden table of hard cases (read from the table the C++ tests use),
// and random jobs through priceMany against tariff-batch's output.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { test } from "node:test";

const tariff = await import(process.env.TARIFF_PACKAGE);

const bits = (x) => new Uint32Array(new Float32Array([x]).buffer)[0];

test("worked examples, limits and no-row jobs", () => {
  const cases = [
    [10, 230, "1372.00"],
    [3, 100, "650.00"],
    [-15, 100, "-250.00"],
    [-15, 0, "0.00"],
    [10, -50, null],
    [710600213, 342195348, "109423861052735488.00"],
    [2147483647, 2147483647, "2075258790755696640.00"],
    [-2147483648, 2147483647, "-2075258790755696640.00"],
    [2147483647, -2147483648, null],
  ];
  for (const [w, d, text] of cases) {
    assert.equal(tariff.priceText(w, d), text, `${w} ${d}`);
    const charge = tariff.price(w, d);
    if (text === null) assert.equal(charge, null);
    else assert.equal(tariff.formatCharge(charge), text);
  }
  assert.equal(tariff.priceText(8197, 306, { ties: "away" }), "1431629.13");
  assert.equal(tariff.priceText(-8993, 321, { ties: "away" }), "-1633019.63");
  assert.equal(tariff.priceText(-8993, 321), "-1633019.62");
  assert.equal(tariff.formatCharge(-0), "0.00");
  assert.equal(tariff.formatCharge(NaN), "nan");
  assert.match(tariff.version, /^\d+\.\d+\.\d+$/);
});

test("bad arguments throw, never price", () => {
  for (const [w, d] of [[1.5, 2], ["10", 230], [10, null], [10n, 230], [undefined, 1], [NaN, 1]]) {
    assert.throws(() => tariff.price(w, d), TypeError, `${String(w)} ${String(d)}`);
  }
  for (const [w, d] of [[2 ** 31, 1], [1, -(2 ** 31) - 1], [1e20, 1]]) {
    assert.throws(() => tariff.price(w, d), RangeError);
  }
  assert.throws(() => tariff.priceText(10, 230, { ties: "up" }), RangeError);
  assert.throws(() => tariff.formatCharge(0.1), RangeError); // no float32 value
  assert.throws(() => tariff.priceMany([10], [230]), TypeError);
  assert.throws(() => tariff.priceMany(new Int32Array(2), new Int32Array(3)), RangeError);
});

test("an options argument that is not understood throws, and never prices by the default rule", () => {
  const cases = [
    ["away", TypeError],
    [{ tie: "away" }, TypeError],
    [{ ties: "away", round: "up" }, TypeError],
    [{ [Symbol("ties")]: "away" }, TypeError],
    [["away"], TypeError],
    [null, TypeError],
    [10n, TypeError],
    [Symbol("away"), TypeError],
    [1, TypeError],
    [{ ties: 1 }, TypeError],
    [{ ties: null }, TypeError],
    [{ ties: 1n }, TypeError],
    [{ ties: Symbol("away") }, TypeError],
    [{ ties: "AWAY" }, RangeError],
    [{ ties: "even\0" }, RangeError],
    [{ ties: " away" }, RangeError],
    [{ ties: "away".repeat(10) }, RangeError],
  ];
  for (const [options, error] of cases) {
    for (const [name, call] of [
      ["priceText", () => tariff.priceText(8197, 306, options)],
      ["formatCharge", () => tariff.formatCharge(0.125, options)],
    ]) {
      assert.throws(call, (e) => e instanceof error && /^options/.test(e.message), `${name} with ${String(options?.toString?.() ?? options)}`);
    }
  }
  assert.equal(tariff.priceText(8197, 306, {}), "1431629.12");
  assert.equal(tariff.priceText(8197, 306, { ties: undefined }), "1431629.12");
  assert.equal(tariff.formatCharge(0.125, { ties: "away" }), "0.13");
  assert.equal(tariff.formatCharge(0.125, Object.create({ ties: "away" })), "0.13"); // an inherited option is an option
});

test("priceMany at any length, into an array of its own", () => {
  // It prices through a window of 16384 jobs: lengths on either side of
  // its multiples, and none at all.
  let seed = 99;
  const next = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0);
  let previous = null;
  for (const n of [0, 1, 16383, 16384, 16385, 40000]) {
    const w = Int32Array.from({ length: n }, () => next() | 0);
    const d = Int32Array.from({ length: n }, () => (next() % 3000) - 100);
    const many = tariff.priceMany(w, d);
    assert.ok(many instanceof Float32Array);
    assert.equal(many.length, n);
    for (let i = 0; i < n; i++) {
      const one = tariff.price(w[i], d[i]);
      if (one === null ? !Number.isNaN(many[i]) : bits(many[i]) !== bits(one)) {
        assert.fail(`length ${n}, job ${i} (${w[i]} ${d[i]}): ${many[i]} against ${one}`);
      }
    }
    if (previous) assert.deepEqual(previous.array, previous.copy, "a later call changed an earlier result");
    previous = { array: many, copy: many.slice() };
  }
});

test("typical jobs through priceMany equal price, job by job", () => {
  // Small w and d, where a binary64 product settles most charges: every w
  // in a range against d across all rows and the no-row edge.
  const ds = [];
  for (let d = -120; d <= 6000; d += 7) ds.push(d);
  const n = 6001 * ds.length;
  const w = new Int32Array(n);
  const d = new Int32Array(n);
  for (let i = 0; i < n; i++) {
    w[i] = (i % 6001) - 3000;
    d[i] = ds[Math.floor(i / 6001)];
  }
  const many = tariff.priceMany(w, d);
  for (let i = 0; i < n; i++) {
    const one = tariff.price(w[i], d[i]);
    if (one === null ? !Number.isNaN(many[i]) : bits(many[i]) !== bits(one)) {
      assert.fail(`job ${w[i]} ${d[i]}: ${many[i]} against ${one}`);
    }
  }
});

test("the working of a job, from the library's rows", () => {
  const row = (index, from, to, factor) => ({ index, from, to, factor });
  const cases = [
    [10, 230, { w: 10, d: 280, row: row(1, 250, 499, 0.98) }],
    [13, 200, { w: 23, d: 200, row: row(0, 0, 249, 1) }],
    [10, 451, { w: 10, d: 501, row: row(2, 500, 999, 0.95) }],
    [10, 951, { w: 10, d: 1001, row: row(3, 1000, 1999, 0.92) }],
    [2147483647, 2147483647, { w: 2147483657, d: 2147483697, row: row(4, 2000, null, 0.9) }],
    [-2147483648, -49, { w: -2147483638, d: 1, row: row(0, 0, 249, 1) }],
    [10, -50, { w: 10, d: -50, row: null }],
    [10, -2147483648, { w: 10, d: -2147483598, row: null }],
  ];
  for (const [w, d, want] of cases) {
    const got = tariff.working(w, d);
    assert.deepEqual(got, want, `${w} ${d}`);
    assert.equal(got.row === null, tariff.price(w, d) === null, `${w} ${d}`);
  }
  assert.throws(() => tariff.working(1.5, 2), TypeError);
  assert.throws(() => tariff.working(2, 2 ** 31), RangeError);
});

test("the golden table of hard cases", () => {
  const source = readFileSync(process.env.TARIFF_HARD_CASES, "utf8");
  const rows = [...source.matchAll(/\{hard_kind::\w+, (-?\d+), (-?\d+), 0x[0-9a-f]+u, -?\d+, (0x[0-9a-f]+)u, "([^"]*)"/g)];
  assert.ok(rows.length > 50);
  const w = Int32Array.from(rows, (r) => Number(r[1]));
  const d = Int32Array.from(rows, (r) => Number(r[2]));
  const many = tariff.priceMany(w, d);
  rows.forEach((r, i) => {
    assert.equal(bits(tariff.price(w[i], d[i])), Number(r[3]), r[0]);
    assert.equal(bits(many[i]), Number(r[3]), r[0]);
    assert.equal(tariff.priceText(w[i], d[i]), r[4], r[0]);
  });
});

test("random jobs through priceMany equal tariff-batch's", () => {
  let seed = 12345;
  const next = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0);
  const n = 300000;
  const w = new Int32Array(n);
  const d = new Int32Array(n);
  for (let i = 0; i < n; i++) {
    w[i] = (next() >>> (next() % 32)) * (i % 7 === 0 ? -1 : 1);
    d[i] = i % 2 ? (next() % 2600) - 100 : next() >>> 1;
  }
  const charges = tariff.priceMany(w, d);
  const jobs = Array.from(w, (x, i) => `${x} ${d[i]}\n`).join("");
  const batch = execFileSync(process.env.TARIFF_BATCH_EXE, { input: jobs, maxBuffer: 1 << 26 }).toString().split("\n");
  let none = 0;
  for (let i = 0; i < n; i++) {
    const text = Number.isNaN(charges[i]) ? "" : tariff.formatCharge(charges[i]);
    none += text === "";
    if (text !== batch[i]) assert.fail(`job ${w[i]} ${d[i]}: ${text} against tariff-batch's ${batch[i]}`);
  }
  assert.ok(none > 0 && none < n);
});
