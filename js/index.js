// tariff-exact: the charges of the tariff program, computed by its own
// library compiled to WebAssembly, so that a page shows the same digits as
// the invoice. JavaScript's numbers are binary64; the module computes in
// integers, exactly as every other build does.
import wasmBytes from "./tariff-wasm.js";
import csvWasmBytes from "./tariff-csv-wasm.js";

const { instance } = await WebAssembly.instantiate(wasmBytes, {});
const lib = instance.exports;

// The built-ins the calls below use, taken now: so that neither a caller's
// object (a subclass, an own length, Symbol.species) nor a caller who has
// since replaced a built-in's method runs code while the module's memory
// holds a call's data, where it could call the module again and overwrite
// that data, or make a call read less than it should.
const uncurry = (f) => Function.prototype.call.bind(f);
const TypedArrayPrototype = Object.getPrototypeOf(Int32Array.prototype);
const typedArrayGetter = (key) => uncurry(Object.getOwnPropertyDescriptor(TypedArrayPrototype, key).get);
const typedArrayKind = typedArrayGetter(Symbol.toStringTag); // undefined for anything but a typed array
const typedArrayLength = typedArrayGetter("length");
const typedArrayBuffer = typedArrayGetter("buffer");
const typedArrayByteOffset = typedArrayGetter("byteOffset");
const typedArraySet = uncurry(TypedArrayPrototype.set);
const memoryBuffer = uncurry(Object.getOwnPropertyDescriptor(WebAssembly.Memory.prototype, "buffer").get);
const getFloat32 = uncurry(DataView.prototype.getFloat32);
const encodeInto = uncurry(TextEncoder.prototype.encodeInto);
const decode = uncurry(TextDecoder.prototype.decode);
const encoder = new TextEncoder();
const decoder = new TextDecoder();
const { getPrototypeOf, ownKeys } = Reflect;
const { isArray } = Array;
const ObjectPrototype = Object.prototype;
const Int32 = Int32Array;
const Float32 = Float32Array;
const Uint8 = Uint8Array;
const DataViewOf = DataView;

// The memory the module lends for each call: its own data (js/exports.cpp),
// found by asking, so that no address or size is copied here.
const chargeAt = lib.tariff_js_charge();
const textAt = lib.tariff_js_text();
const nameAt = lib.tariff_js_name();
const CHUNK = lib.tariff_js_chunk();
const chunkW = lib.tariff_js_chunk_w();
const chunkD = lib.tariff_js_chunk_d();
const chunkCharges = lib.tariff_js_chunk_charges();
let views = null;
// Views of that memory, made again if it ever grew (which detaches the old
// buffer and empties every view of it).
function memory() {
  const buffer = memoryBuffer(lib.memory);
  if (views === null || views.buffer !== buffer) {
    views = {
      buffer,
      data: new DataViewOf(buffer),
      name: new Uint8(buffer, nameAt, lib.tariff_js_name_size()),
      w: new Int32(buffer, chunkW, CHUNK),
      d: new Int32(buffer, chunkD, CHUNK),
      charges: new Float32(buffer, chunkCharges, CHUNK),
    };
  }
  return views;
}

// A value as a message shows it, whatever its type (a Symbol throws in a
// template literal, a BigInt in JSON.stringify), and only its start when
// it is long, as tariff's own messages do: a message is read, not a copy.
// A function is not turned into text, which would run its own toString.
const most = 40;
function shown(value) {
  const cut = (text) => (text.length > most ? `${text.slice(0, most)}...` : text);
  if (typeof value === "string") {
    if (value.length <= most) return JSON.stringify(value);
    // Not between the two halves of a character outside the BMP.
    const code = value.charCodeAt(most - 1);
    const end = code >= 0xd800 && code <= 0xdbff ? most - 1 : most;
    return `${JSON.stringify(value.slice(0, end)).slice(0, -1)}..."`;
  }
  if (typeof value === "bigint") return cut(`${value}n`);
  if (typeof value === "function") return "a function";
  if (value === null || typeof value !== "object") return cut(String(value));
  return isArray(value) ? "an array" : "an object";
}

function jobNumber(name, value) {
  if (typeof value !== "number" || !Number.isInteger(value)) {
    throw new TypeError(`${name} must be an integer, not ${typeof value === "number" ? value : typeof value}`);
  }
  if (value < -2147483648 || value > 2147483647) {
    throw new RangeError(`${name} = ${value} is outside the signed 32-bit range (-2147483648 to 2147483647)`);
  }
  return value;
}

// The tie rule of an options argument: undefined, or a plain object whose
// only own key is ties. Anything else throws: an option that is not
// understood must never be ignored, or a caller asking for ties away from
// zero would silently get ties to even. A Map or a class's instance is
// refused rather than guessed at, and only an own ties counts, so that
// ties set on Object.prototype by other code is no caller's option.
function tieRule(options) {
  if (options === undefined) return 0;
  const plain = "options must be a plain object such as { ties: \"away\" }";
  if (typeof options !== "object" || options === null) throw new TypeError(`${plain}, not ${shown(options)}`);
  const prototype = getPrototypeOf(options);
  if (prototype !== ObjectPrototype && prototype !== null) {
    const kind = isArray(options) ? "an array" : "an object whose prototype is not Object.prototype or null";
    throw new TypeError(`${plain}, not ${kind}`);
  }
  let given = false;
  for (const key of ownKeys(options)) {
    if (key !== "ties") throw new TypeError(`options has an unknown key ${shown(key)}; the only option is ties`);
    given = true;
  }
  // Read once: a getter may answer differently the second time.
  const ties = given ? options.ties : undefined;
  if (ties === undefined) return 0;
  if (typeof ties !== "string") throw new TypeError(`options.ties must be "even" or "away", not ${shown(ties)}`);
  // The names are the library's: tariff_ties_named reads them.
  const { read, written } = encodeInto(encoder, ties, memory().name);
  const rule = read === ties.length ? lib.tariff_ties_named(nameAt, written) : -1;
  if (rule < 0) throw new RangeError(`options.ties must be "even" or "away", not ${shown(ties)}`);
  return rule;
}

function text(pointer, length) {
  return decode(decoder, new Uint8(memory().buffer, pointer, length));
}

/** The charge of job (w, d), a float32 value widened exactly, or null when no tariff row applies. */
export function price(w, d) {
  if (!lib.tariff_price(jobNumber("w", w), jobNumber("d", d), chargeAt)) return null;
  return getFloat32(memory().data, chargeAt, true);
}

/** A charge (a float32 value) written with two decimals, as the tariff program writes it. */
export function formatCharge(charge, options) {
  const rule = tieRule(options);
  if (typeof charge !== "number") throw new TypeError(`charge must be a number, not ${typeof charge}`);
  if (Math.fround(charge) !== charge && !Number.isNaN(charge)) {
    throw new RangeError(`charge ${charge} is not a float32 value`);
  }
  return text(textAt, lib.tariff_format_ties(charge, rule, textAt));
}

/** The text the tariff program writes for job (w, d), or null when no tariff row applies. */
export function priceText(w, d, options) {
  const rule = tieRule(options);
  const charge = price(w, d);
  if (charge === null) return null;
  return text(textAt, lib.tariff_format_ties(charge, rule, textAt));
}

/** Prices many jobs through the module's window: Int32Arrays of equal length in, a Float32Array out, NaN where no row applies. */
export function priceMany(w, d) {
  // An Int32Array is known by its internal slots, not by what it says of
  // itself: its length, buffer and elements are read through the built-in
  // getters, and copied through views made here, since subarray would ask
  // the caller's object for a constructor (Symbol.species) to make them.
  if (typedArrayKind(w) !== "Int32Array" || typedArrayKind(d) !== "Int32Array") {
    throw new TypeError("w and d must be Int32Arrays");
  }
  const n = typedArrayLength(w);
  const nd = typedArrayLength(d);
  if (n !== nd) throw new RangeError(`w and d differ in length: ${n} and ${nd}`);
  const out = new Float32(n);
  const wBuffer = typedArrayBuffer(w);
  const dBuffer = typedArrayBuffer(d);
  const wAt = typedArrayByteOffset(w);
  const dAt = typedArrayByteOffset(d);
  // A chunk at a time through a fixed window of the module's memory: the
  // copies in and out stay in the cache, and the memory never grows.
  const m = memory();
  for (let i = 0; i < n; i += CHUNK) {
    const k = n - i < CHUNK ? n - i : CHUNK;
    typedArraySet(m.w, new Int32(wBuffer, wAt + 4 * i, k));
    typedArraySet(m.d, new Int32(dBuffer, dAt + 4 * i, k));
    lib.tariff_price_many(k, chunkW, chunkD, chunkCharges, 0);
    typedArraySet(out, k === CHUNK ? m.charges : new Float32(m.buffer, chunkCharges, k), i);
  }
  return out;
}

/**
 * The working of job (w, d) as a person checks it by hand: w and d adjusted,
 * and the tariff row that applies (null when none does) with the adjusted d
 * it runs from and to (to is null for the last row) and its factor.
 */
export function working(w, d) {
  lib.tariff_js_working(jobNumber("w", w), jobNumber("d", d));
  const index = lib.tariff_js_working_row();
  const to = lib.tariff_js_working_last_d();
  return {
    w: lib.tariff_js_working_w(),
    d: lib.tariff_js_working_d(),
    row:
      index < 0
        ? null
        : { index, from: lib.tariff_js_working_first_d(), to: to < 0 ? null : to, factor: lib.tariff_js_working_factor() },
  };
}

/** The library's version, such as "1.2.0". */
export const version = (() => {
  const bytes = new Uint8Array(lib.memory.buffer, lib.tariff_version());
  return text(bytes.byteOffset, bytes.indexOf(0));
})();

// CSV exports, streamed through the engine that tariff-batch --csv runs
// (js/csv.cpp): a module of its own, compiled once, an instance to each
// stream so that a stream's memory goes with it and a bad record, which
// traps, leaves no other stream's state behind.
const csvModule = await WebAssembly.compile(csvWasmBytes);
// Paths of libc++ that print before aborting; the engine takes none.
const csvAborted = () => {
  throw new Error("tariff-exact: the CSV engine aborted");
};
const csvImports = { wasi_snapshot_preview1: { fd_write: csvAborted, fd_seek: csvAborted, fd_close: csvAborted } };

const priceCsvKeys = ["w", "d", "delimiter", "header", "charge", "ties"];
const checkCsvKeys = ["w", "d", "delimiter", "header", "ties", "stored", "id", "decimalComma"];

// An options object read once, each key of it known: a typo must never
// leave a default in force.
function plainOptions(options, known, call) {
  if (options === undefined) return {};
  const plain = `${call} options must be a plain object`;
  if (typeof options !== "object" || options === null) throw new TypeError(`${plain}, not ${shown(options)}`);
  const prototype = getPrototypeOf(options);
  if (prototype !== ObjectPrototype && prototype !== null) throw new TypeError(`${plain}, not ${shown(options)}`);
  const values = {};
  for (const key of ownKeys(options)) {
    if (typeof key !== "string" || !known.includes(key)) {
      throw new TypeError(`${call} options has an unknown key ${shown(key)}; the options are ${known.join(", ")}`);
    }
    values[key] = options[key];
  }
  return values;
}

// A column as --w names it: a header's name, or a number from 1.
function csvColumn(name, value) {
  if (typeof value === "number") {
    if (!Number.isInteger(value) || value < 1 || value > 2 ** 32) {
      throw new RangeError(`options.${name} must be a column's name or its number from 1, not ${shown(value)}`);
    }
    return String(value);
  }
  if (typeof value !== "string" || value === "") {
    throw new TypeError(`options.${name} must be a column's name or its number from 1, not ${shown(value)}`);
  }
  if (/^0+$/.test(value)) throw new RangeError(`options.${name}: columns are numbered from 1`);
  return value;
}

function csvBoolean(name, value, otherwise) {
  if (value === undefined) return otherwise;
  if (typeof value !== "boolean") throw new TypeError(`options.${name} must be true or false, not ${shown(value)}`);
  return value;
}

// What a stream's options come to, checked before any byte is read.
function csvSettings(check, options) {
  const call = check ? "checkCsv" : "priceCsv";
  const o = plainOptions(options, check ? checkCsvKeys : priceCsvKeys, call);
  const header = csvBoolean("header", o.header, true);
  let delimiter = 44;
  if (o.delimiter !== undefined) {
    const c = o.delimiter;
    if (c === "tab" || c === "\t") {
      delimiter = 9;
    } else if (typeof c === "string" && c.length === 1 && c.charCodeAt(0) < 128 && !'"\n\r+-.0123456789'.includes(c)) {
      delimiter = c.charCodeAt(0);
    } else {
      // tariff-batch's own words for --delimiter.
      throw new RangeError(
        `invalid delimiter: ${shown(c)} (one byte, not a quote, a line end, a dot, a sign or a digit; or tab)`,
      );
    }
  }
  if (!header && o.charge !== undefined) {
    throw new TypeError("options.charge names a header's column; with header: false there is no header");
  }
  const columns = [
    o.w === undefined ? (header ? "w" : "1") : csvColumn("w", o.w),
    o.d === undefined ? (header ? "d" : "2") : csvColumn("d", o.d),
  ];
  if (o.charge !== undefined && (typeof o.charge !== "string" || o.charge === "")) {
    throw new TypeError(`options.charge must be a column's name, not ${shown(o.charge)}`);
  }
  columns.push(o.charge === undefined ? "charge" : o.charge);
  if (check) {
    if (o.stored === undefined) throw new TypeError("checkCsv needs options.stored, the column of the stored figures");
    columns.push(csvColumn("stored", o.stored), o.id === undefined ? "" : csvColumn("id", o.id));
  }
  let rule = 0;
  if (o.ties !== undefined) {
    if (typeof o.ties !== "string") throw new TypeError(`options.ties must be "even" or "away", not ${shown(o.ties)}`);
    rule = tieRule({ ties: o.ties });
  }
  return { check, header, delimiter, columns, rule, decimalComma: csvBoolean("decimalComma", o.decimalComma, false) };
}

function csvText(csv, pointer, length) {
  return decode(decoder, new Uint8(csv.memory.buffer, pointer, length));
}

function csvStart(csv, s) {
  const room = new Uint8(csv.memory.buffer, csv.tariff_csv_option(), csv.tariff_csv_option_size());
  s.columns.forEach((column, which) => {
    const { read, written } = encodeInto(encoder, column, room);
    if (read !== column.length) throw new RangeError(`a column's name of more than ${room.length} bytes`);
    csv.tariff_csv_set(which, written);
  });
  csv.tariff_csv_start(s.check ? 1 : 0, s.delimiter, s.header ? 1 : 0, s.rule, s.decimalComma ? 1 : 0);
}

// The bytes written so far, handed on.
function csvEmit(csv, controller) {
  const size = csv.tariff_csv_output_size();
  if (size === 0) return;
  controller.enqueue(new Uint8(csv.memory.buffer, csv.tariff_csv_output(), size).slice());
  csv.tariff_csv_output_clear();
}

const u64 = (v) => BigInt.asUintN(64, v);
const countNames = [
  "records", "asWritten", "sameAmount", "differentAmount", "notAnAmount", "writtenEven", "writtenAway",
  "agreeingEven", "agreeingAway", "tieRecords", "tiesAgreeingEven", "tiesAgreeingAway", "signedZeros", "matching",
];
const totalNames = ["stored", "even", "away", "differingStored", "differingEven", "differingAway"];

function csvResult(csv, rule) {
  const result = { rule: rule === 0 ? "even" : "away" };
  countNames.forEach((name, which) => {
    result[name] = Number(u64(csv.tariff_csv_count(which)));
  });
  result.totals = {};
  totalNames.forEach((name, which) => {
    const at = csv.tariff_csv_total_text(which);
    const text = csvText(csv, at, csv.tariff_csv_summary_size());
    const bits = (u64(csv.tariff_csv_total_word(which, 2)) << 128n) |
      (u64(csv.tariff_csv_total_word(which, 1)) << 64n) | u64(csv.tariff_csv_total_word(which, 0));
    result.totals[name] = { text, cents: BigInt.asIntN(192, bits) };
  });
  const at = csv.tariff_csv_summary();
  result.summary = csvText(csv, at, csv.tariff_csv_summary_size());
  // As tariff-batch's exit status: nothing reconciled is no success.
  result.passed = result.records > 0 && result.matching === result.records;
  return result;
}

function csvStream(check, options) {
  const settings = csvSettings(check, options);
  let csv = null;
  let settle = null;
  const result = new Promise((resolve, reject) => {
    settle = { resolve, reject };
  });
  result.catch(() => {}); // the stream's own error says it too; an unread result is no unhandled rejection
  // Feeds bytes through the module's buffer, as much as it has room for
  // at a time; a record cut across chunks waits there for the rest.
  const feed = (chunk, atEnd, controller) => {
    if (typedArrayKind(chunk) !== "Uint8Array") throw new TypeError("a CSV stream takes Uint8Array chunks");
    const n = typedArrayLength(chunk);
    const bytes = new Uint8(typedArrayBuffer(chunk), typedArrayByteOffset(chunk), n);
    try {
      let offset = 0;
      do {
        const k = Math.min(csv.tariff_csv_room(), n - offset);
        typedArraySet(new Uint8(csv.memory.buffer, csv.tariff_csv_input(), k), bytes.subarray(offset, offset + k));
        offset += k;
        const end = atEnd && offset === n;
        csv.tariff_csv_feed(k, end ? 1 : 0);
        csvEmit(csv, controller);
        for (let left = end ? csv.tariff_csv_left() : 0; left !== 0; ) {
          csv.tariff_csv_feed(0, 1);
          csvEmit(csv, controller);
          const now = csv.tariff_csv_left();
          if (now === left) throw new Error("tariff-exact: the CSV engine stopped at the end of the input");
          left = now;
        }
      } while (offset < n);
    } catch (error) {
      if (!(error instanceof WebAssembly.RuntimeError) || csv.tariff_csv_error_size() === 0) throw error;
      // A bad record: the records before it go out first, as tariff-batch
      // writes them, and the message is its own.
      csvEmit(csv, controller);
      const line = Number(u64(csv.tariff_csv_error_line()));
      const what = csvText(csv, csv.tariff_csv_error(), csv.tariff_csv_error_size());
      const bad = new Error(`${line}: ${what}`);
      bad.line = line;
      bad.what = what;
      csv = null;
      throw bad;
    }
  };
  const stream = new TransformStream({
    start() {
      return WebAssembly.instantiate(csvModule, csvImports).then((instance) => {
        csv = instance.exports;
        csv.__wasm_call_ctors(); // a module with no entry point runs its constructors when told
        csvStart(csv, settings);
      });
    },
    transform(chunk, controller) {
      try {
        feed(chunk, false, controller);
      } catch (error) {
        settle.reject(error);
        throw error;
      }
    },
    flush(controller) {
      try {
        feed(new Uint8(0), true, controller);
        if (check) settle.resolve(csvResult(csv, settings.rule));
        csv = null; // the instance's memory can go
      } catch (error) {
        settle.reject(error);
        throw error;
      }
    },
  });
  if (check) Object.defineProperty(stream, "result", { value: result, enumerable: true });
  return stream;
}

/**
 * A TransformStream that prices a CSV export's bytes as tariff-batch --csv does: each record as it was read, with the
 * charge appended. Options as its command line's: w, d, delimiter, header, charge, ties.
 */
export function priceCsv(options) {
  return csvStream(false, options);
}

/**
 * A TransformStream that reconciles a CSV export's stored figures as tariff-batch --check --csv does: its readable
 * side is the mismatches file, and its result (a promise) the tally.
 */
export function checkCsv(options) {
  return csvStream(true, options);
}
