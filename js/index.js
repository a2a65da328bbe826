// tariff-exact: the charges of the tariff program, computed by its own
// library compiled to WebAssembly, so that a page shows the same digits as
// the invoice. JavaScript's numbers are binary64; the module computes in
// integers, exactly as every other build does.
import wasmBytes from "./tariff-wasm.js";

const { instance } = await WebAssembly.instantiate(wasmBytes, {});
const lib = instance.exports;
const TEXT_SIZE = 48; // TARIFF_TEXT_SIZE
const RULES = { even: 0, away: 1 }; // TARIFF_TIES_TO_EVEN, TARIFF_TIES_AWAY_FROM_ZERO
// Scratch space past the module's own data: a charge, a text and a job's
// working, then the window priceMany prices through (w, d and the charges
// of CHUNK jobs).
const scratch = (lib.__heap_base.value + 15) & ~15;
const workingAt = scratch + 16 + TEXT_SIZE;
const WORKING_SIZE = 48; // js/exports.cpp: js_working
const CHUNK = 16384;
const chunkAt = workingAt + WORKING_SIZE;
const needed = chunkAt + 12 * CHUNK;
if (needed > lib.memory.buffer.byteLength) {
  lib.memory.grow(Math.ceil((needed - lib.memory.buffer.byteLength) / 65536));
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

function rule(ties) {
  if (!Object.hasOwn(RULES, ties)) throw new RangeError(`ties must be "even" or "away", not ${JSON.stringify(ties)}`);
  return RULES[ties];
}

function text(pointer, length) {
  return new TextDecoder().decode(new Uint8Array(lib.memory.buffer, pointer, length));
}

/** The charge of job (w, d), a float32 value widened exactly, or null when no tariff row applies. */
export function price(w, d) {
  if (!lib.tariff_price(jobNumber("w", w), jobNumber("d", d), scratch)) return null;
  return new DataView(lib.memory.buffer).getFloat32(scratch, true);
}

/** A charge (a float32 value) written with two decimals, as the tariff program writes it. */
export function formatCharge(charge, { ties = "even" } = {}) {
  if (typeof charge !== "number") throw new TypeError(`charge must be a number, not ${typeof charge}`);
  if (Math.fround(charge) !== charge && !Number.isNaN(charge)) {
    throw new RangeError(`charge ${charge} is not a float32 value`);
  }
  const length = lib.tariff_format_ties(charge, rule(ties), scratch + 16);
  return text(scratch + 16, length);
}

/** The text the tariff program writes for job (w, d), or null when no tariff row applies. */
export function priceText(w, d, { ties = "even" } = {}) {
  const r = rule(ties);
  const charge = price(w, d);
  if (charge === null) return null;
  const length = lib.tariff_format_ties(charge, r, scratch + 16);
  return text(scratch + 16, length);
}

/** Prices many jobs, 16384 to each call into WebAssembly: Int32Arrays of equal length in, a Float32Array out, NaN where no row applies. */
export function priceMany(w, d) {
  if (!(w instanceof Int32Array) || !(d instanceof Int32Array)) throw new TypeError("w and d must be Int32Arrays");
  if (w.length !== d.length) throw new RangeError(`w and d differ in length: ${w.length} and ${d.length}`);
  const n = w.length;
  const out = new Float32Array(n);
  // A chunk at a time through a fixed window of the module's memory: the
  // copies in and out stay in the cache, and the memory never grows.
  const buffer = lib.memory.buffer;
  const wIn = new Int32Array(buffer, chunkAt, CHUNK);
  const dIn = new Int32Array(buffer, chunkAt + 4 * CHUNK, CHUNK);
  const charges = new Float32Array(buffer, chunkAt + 8 * CHUNK, CHUNK);
  for (let i = 0; i < n; i += CHUNK) {
    const k = Math.min(CHUNK, n - i);
    wIn.set(w.subarray(i, i + k));
    dIn.set(d.subarray(i, i + k));
    lib.tariff_price_many(k, wIn.byteOffset, dIn.byteOffset, charges.byteOffset, 0);
    out.set(k === CHUNK ? charges : charges.subarray(0, k), i);
  }
  return out;
}

/**
 * The working of job (w, d) as a person checks it by hand: w and d adjusted,
 * and the tariff row that applies (null when none does) with the adjusted d
 * it runs from and to (to is null for the last row) and its factor.
 */
export function working(w, d) {
  lib.tariff_js_working(jobNumber("w", w), jobNumber("d", d), workingAt);
  const view = new DataView(lib.memory.buffer, workingAt, WORKING_SIZE);
  // Every value is within 2^33 of zero, so exact as a number.
  const int64 = (offset) => Number(view.getBigInt64(offset, true));
  const index = view.getInt32(40, true);
  const to = int64(24);
  return {
    w: int64(0),
    d: int64(8),
    row: index < 0 ? null : { index, from: int64(16), to: to < 0 ? null : to, factor: view.getFloat64(32, true) },
  };
}

/** The library's version, such as "1.1.0". */
export const version = (() => {
  const at = lib.tariff_version();
  const bytes = new Uint8Array(lib.memory.buffer, at, 32);
  return text(at, bytes.indexOf(0));
})();
