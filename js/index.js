// tariff-exact: the charges of the tariff program, computed by its own
// library compiled to WebAssembly, so that a page shows the same digits as
// the invoice. JavaScript's numbers are binary64; the module computes in
// integers, exactly as every other build does.
import wasmBytes from "./tariff-wasm.js";

const { instance } = await WebAssembly.instantiate(wasmBytes, {});
const lib = instance.exports;
// The memory the module lends for each call: its own data (js/exports.cpp),
// found by asking, so that no address or size is copied here.
const chargeAt = lib.tariff_js_charge();
const textAt = lib.tariff_js_text();
const nameAt = lib.tariff_js_name();
const CHUNK = lib.tariff_js_chunk();
let views = null;
// Views of that memory, made again if it ever grew (which detaches the old
// buffer and empties every view of it).
function memory() {
  if (views === null || views.buffer !== lib.memory.buffer) {
    const buffer = lib.memory.buffer;
    views = {
      buffer,
      name: new Uint8Array(buffer, nameAt, lib.tariff_js_name_size()),
      w: new Int32Array(buffer, lib.tariff_js_chunk_w(), CHUNK),
      d: new Int32Array(buffer, lib.tariff_js_chunk_d(), CHUNK),
      charges: new Float32Array(buffer, lib.tariff_js_chunk_charges(), CHUNK),
    };
  }
  return views;
}

// A value as a message shows it, whatever its type (a Symbol throws in a
// template literal, a BigInt in JSON.stringify).
function shown(value) {
  if (typeof value === "string") return JSON.stringify(value);
  if (typeof value === "bigint") return `${value}n`;
  if (typeof value === "symbol" || typeof value === "function") return String(value);
  if (value === null || typeof value !== "object") return String(value);
  return Array.isArray(value) ? "an array" : "an object";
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

// The tie rule of an options argument: undefined, or an object whose only
// own key is ties. Anything else throws: an option that is not understood
// must never be ignored, or a caller asking for ties away from zero would
// silently get ties to even.
function tieRule(options) {
  if (options === undefined) return 0;
  if (typeof options !== "object" || options === null || Array.isArray(options)) {
    throw new TypeError(`options must be an object such as { ties: "away" }, not ${shown(options)}`);
  }
  for (const key of Reflect.ownKeys(options)) {
    if (key !== "ties") throw new TypeError(`options has an unknown key ${shown(key)}; the only option is ties`);
  }
  const ties = options.ties;
  if (ties === undefined) return 0;
  if (typeof ties !== "string") throw new TypeError(`options.ties must be "even" or "away", not ${shown(ties)}`);
  // The names are the library's: tariff_ties_named reads them.
  const { read, written } = new TextEncoder().encodeInto(ties, memory().name);
  const rule = read === ties.length ? lib.tariff_ties_named(nameAt, written) : -1;
  if (rule < 0) throw new RangeError(`options.ties must be "even" or "away", not ${shown(ties)}`);
  return rule;
}

function text(pointer, length) {
  return new TextDecoder().decode(new Uint8Array(lib.memory.buffer, pointer, length));
}

/** The charge of job (w, d), a float32 value widened exactly, or null when no tariff row applies. */
export function price(w, d) {
  if (!lib.tariff_price(jobNumber("w", w), jobNumber("d", d), chargeAt)) return null;
  return new DataView(lib.memory.buffer).getFloat32(chargeAt, true);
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
  if (!(w instanceof Int32Array) || !(d instanceof Int32Array)) throw new TypeError("w and d must be Int32Arrays");
  if (w.length !== d.length) throw new RangeError(`w and d differ in length: ${w.length} and ${d.length}`);
  const n = w.length;
  const out = new Float32Array(n);
  // A chunk at a time through a fixed window of the module's memory: the
  // copies in and out stay in the cache, and the memory never grows.
  const m = memory();
  for (let i = 0; i < n; i += CHUNK) {
    const k = Math.min(CHUNK, n - i);
    m.w.set(w.subarray(i, i + k));
    m.d.set(d.subarray(i, i + k));
    lib.tariff_price_many(k, m.w.byteOffset, m.d.byteOffset, m.charges.byteOffset, 0);
    out.set(k === CHUNK ? m.charges : m.charges.subarray(0, k), i);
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
