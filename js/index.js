// tariff-exact: the charges of the tariff program, computed by its own
// library compiled to WebAssembly, so that a page shows the same digits as
// the invoice. JavaScript's numbers are binary64; the module computes in
// integers, exactly as every other build does.
import wasmBytes from "./tariff-wasm.js";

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
