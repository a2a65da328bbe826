// The npm package in Node: the worked examples and limits, bad arguments,
// the golden table of hard cases (read from the table the C++ tests use),
// and random jobs through priceMany against tariff-batch's output.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import vm from "node:vm";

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
});

test("options are a plain object, its own keys all of them, and ties is read once", () => {
  let reads = 0;
  const ties = (value) => ({ get: () => (reads++, value), enumerable: true });
  class Options {
    ties = "away";
  }
  const refused = [
    new Map([["ties", "away"]]),
    new Date(0),
    new Options(),
    Object.create({ ties: "away" }),
    Object.create(Date.prototype, { ties: ties("away") }),
    Object.create(Object.create(null), { ties: ties("away") }),
    Object.defineProperty({ ties: "away" }, "round", { value: "up" }),
    Object.defineProperty({}, Symbol("round"), { value: "up" }),
    Object.assign(Object.create(null), { ties: "away", round: "up" }),
    new Proxy({ ties: "away" }, { getPrototypeOf: () => Map.prototype }),
  ];
  for (const options of refused) {
    for (const call of [() => tariff.priceText(8197, 306, options), () => tariff.formatCharge(0.125, options)]) {
      assert.throws(call, (e) => e instanceof TypeError && /^options/.test(e.message), String(call));
    }
  }
  assert.equal(reads, 0, "a refused option was read");
  const taken = [
    [{}, "0.12"],
    [{ ties: "away" }, "0.13"],
    [Object.create(null), "0.12"],
    [Object.assign(Object.create(null), { ties: "away" }), "0.13"],
    [Object.defineProperty({}, "ties", { value: "away" }), "0.13"], // not enumerable, and still an option
    [Object.defineProperty({}, "ties", ties("away")), "0.13"],
    [Object.create(null, { ties: ties("away") }), "0.13"],
    [Object.defineProperty({}, "ties", { get: () => (reads++ ? 1 : "away") }), "0.13"], // refused if read again
  ];
  for (const [options, text] of taken) {
    reads = 0;
    assert.equal(tariff.formatCharge(0.125, options), text);
    assert.ok(reads <= 1, `ties read ${reads} times`);
  }
  // ties set on Object.prototype by other code is no caller's option.
  Object.prototype.ties = "away";
  try {
    assert.equal(tariff.formatCharge(0.125, {}), "0.12");
    assert.equal(tariff.priceText(8197, 306, {}), "1431629.12");
  } finally {
    delete Object.prototype.ties;
  }
});

test("a message shows only the start of a long value", () => {
  const long = "x".repeat(10000);
  const hidden = Object.assign(() => long, {
    toString() {
      throw new Error("the message called the value's own toString");
    },
  });
  const cases = [
    [{ ties: long }, RangeError, `"${"x".repeat(40)}..."`],
    [{ [long]: "away" }, TypeError, `key "${"x".repeat(40)}..."`],
    [{ [Symbol(long)]: "away" }, TypeError, `key Symbol(${"x".repeat(33)}...`],
    [{ ties: 10n ** 10000n }, TypeError, `not 1${"0".repeat(39)}...`],
    [10n ** 10000n, TypeError, `not 1${"0".repeat(39)}...`],
    [long, TypeError, `not "${"x".repeat(40)}..."`],
    [hidden, TypeError, "not a function"],
    [{ ties: hidden }, TypeError, "not a function"],
    // Cut before a character of two UTF-16 units, not between them.
    [{ ties: "x".repeat(39) + "\u{1f600}".repeat(100) }, RangeError, `"${"x".repeat(39)}..."`],
    [{ ties: "x".repeat(38) + "\u{1f600}".repeat(100) }, RangeError, `"${"x".repeat(38)}\u{1f600}..."`],
  ];
  for (const [options, error, shown] of cases) {
    for (const call of [() => tariff.priceText(8197, 306, options), () => tariff.formatCharge(0.125, options)]) {
      assert.throws(
        call,
        (e) => e instanceof error && e.message.startsWith("options") && e.message.includes(shown) && e.message.length < 150,
        shown,
      );
    }
  }
  const short = "x".repeat(40); // shown whole
  const message = `options.ties must be "even" or "away", not "${short}"`;
  assert.throws(() => tariff.formatCharge(0.125, { ties: short }), { message });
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

test("priceMany takes any Int32Array, whatever it says of itself, and nothing else", () => {
  const w = Int32Array.of(10, 3, -15, 10, 2147483647);
  const d = Int32Array.of(230, 100, 100, -50, 2147483647);
  const want = Array.from(w, (x, i) => tariff.price(x, d[i]) ?? NaN);
  // Other jobs first, more of them: a value left in the module's memory
  // from this call must not show in the next.
  const other = () => tariff.priceMany(new Int32Array(40000).fill(7), new Int32Array(40000).fill(2500));
  let touched = 0;
  const reenter = (value) => (touched++, other(), value);
  const subclass = (members) => {
    class Hostile extends Int32Array {}
    for (const [key, descriptor] of Object.entries(members)) Object.defineProperty(Hostile.prototype, key, descriptor);
    return Hostile;
  };
  const own = (members) => (a) => Object.defineProperties(a, members);
  const from = (Class) => (a) => new Class(a);
  const shifted = (a) => {
    const view = new Int32Array(new ArrayBuffer(4 * (a.length + 3)), 12, a.length);
    view.set(a);
    return view;
  };
  class Species extends Int32Array {
    static get [Symbol.species]() {
      touched++;
      return function (buffer, byteOffset, length) {
        return new Int32Array(length);
      };
    }
  }
  const cases = [
    ["a length getter that says more", from(subclass({ length: { get: () => reenter(9) } }))],
    ["a length getter that says less", from(subclass({ length: { get: () => reenter(1) } }))],
    ["an own length", own({ length: { get: () => reenter(16390) } })],
    ["Symbol.species", from(Species)],
    ["a constructor of its own", own({ constructor: { get: () => reenter(Species) } })],
    [
      "subarray, slice and set that price other jobs",
      from(
        subclass({
          subarray: { value: (...a) => reenter(new Int32Array(a[1] - a[0])) },
          slice: { value: (...a) => reenter(new Int32Array(a[1] - a[0])) },
          set: { value: () => reenter(undefined) },
        }),
      ),
    ],
    [
      "buffer, byteOffset and byteLength getters",
      own({
        buffer: { get: () => reenter(new ArrayBuffer(64)) },
        byteOffset: { get: () => reenter(8) },
        byteLength: { get: () => reenter(4) },
      }),
    ],
    ["Symbol.toStringTag", own({ [Symbol.toStringTag]: { get: () => reenter("Int32Array") } })],
    ["a view at an offset into its buffer", shifted],
    ["no prototype", (a) => Object.setPrototypeOf(a, null)],
    ["another realm's", (a) => vm.runInNewContext("Int32Array.from(a)", { a: [...a] })],
  ];
  for (const [name, hostile] of cases) {
    touched = 0;
    other();
    const got = tariff.priceMany(hostile(new Int32Array(w)), hostile(new Int32Array(d)));
    assert.ok(got instanceof Float32Array, name);
    assert.deepEqual([...got], want, name);
    assert.equal(touched, 0, `${name}: priceMany ran the caller's code`);
  }
  // Across the window's edge, at an offset.
  const n = 16384 + 3;
  const wn = shifted(Int32Array.from({ length: n }, (_, i) => i - 8000));
  const dn = shifted(Int32Array.from({ length: n }, (_, i) => (i * 7) % 2600 - 100));
  const many = tariff.priceMany(wn, dn);
  for (let i = 0; i < n; i++) {
    const one = tariff.price(wn[i], dn[i]);
    if (one === null ? !Number.isNaN(many[i]) : bits(many[i]) !== bits(one)) assert.fail(`job ${wn[i]} ${dn[i]}`);
  }
  const fakes = [
    Object.create(Int32Array.prototype),
    new Proxy(new Int32Array(w), {}),
    { length: 5, 0: 10, __proto__: Int32Array.prototype },
    new Uint32Array(w),
    new Float64Array(w),
    Array.from(w),
    null,
  ];
  const refused = { name: "TypeError", message: "w and d must be Int32Arrays" };
  for (const fake of fakes) {
    assert.throws(() => tariff.priceMany(fake, new Int32Array(d)), refused);
    assert.throws(() => tariff.priceMany(new Int32Array(w), fake), refused);
  }
});

test("no method a caller can replace is called while the module's memory holds a call's data", () => {
  // A caller's replacement for a built-in's method prices other jobs, with
  // the other rule, before and after it does what the original does.
  const w = Int32Array.of(10, 8197, -8993);
  const d = Int32Array.of(230, 306, 321);
  const want = {
    many: [...tariff.priceMany(w, d)],
    price: tariff.price(8197, 306),
    text: tariff.priceText(8197, 306, { ties: "away" }),
    formatted: tariff.formatCharge(0.125, { ties: "away" }),
    working: tariff.working(10, 230),
  };
  let inside = false;
  const other = () => {
    tariff.priceMany(new Int32Array(20).fill(7), new Int32Array(20).fill(2500));
    tariff.priceText(-8993, 321, { ties: "even" });
    tariff.formatCharge(1.5, {});
    tariff.working(3, 2500);
  };
  const meddle = () => {
    if (inside) return;
    inside = true;
    try {
      other();
    } finally {
      inside = false;
    }
  };
  const wrap = (f) =>
    function (...args) {
      meddle();
      const result = Reflect.apply(f, this, args);
      meddle();
      return result;
    };
  const TypedArray = Object.getPrototypeOf(Int32Array.prototype);
  const replaced = [];
  const replace = (object, key) => {
    const original = Object.getOwnPropertyDescriptor(object, key);
    const part = original.get ? "get" : "value";
    Object.defineProperty(object, key, { ...original, [part]: wrap(original[part]) });
    replaced.push([object, key, original]);
  };
  for (const key of ["set", "subarray", "slice"]) replace(TypedArray, key);
  for (const key of ["length", "buffer", "byteOffset", "byteLength"]) replace(TypedArray, key);
  replace(DataView.prototype, "getFloat32");
  replace(TextEncoder.prototype, "encodeInto");
  replace(TextDecoder.prototype, "decode");
  replace(WebAssembly.Memory.prototype, "buffer");
  try {
    assert.deepEqual([...tariff.priceMany(w, d)], want.many);
    assert.equal(tariff.price(8197, 306), want.price);
    assert.equal(tariff.priceText(8197, 306, { ties: "away" }), want.text);
    assert.equal(tariff.formatCharge(0.125, { ties: "away" }), want.formatted);
    assert.deepEqual(tariff.working(10, 230), want.working);
  } finally {
    for (const [object, key, original] of replaced) Object.defineProperty(object, key, original);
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
