/** How a charge exactly halfway between two two-decimal results is written. */
export type Ties = "even" | "away";

/** The charge of job (w, d), a float32 value widened exactly, or null when no tariff row applies.
 * @throws TypeError if w or d is not an integer; RangeError if outside the signed 32-bit range. */
export function price(w: number, d: number): number | null;

/** Options: a plain object (its prototype Object.prototype or null) whose only own key is ties, read once.
 * Anything else throws TypeError (another kind of object, any other key, symbol or non-enumerable, a ties that is not
 * a string) or RangeError (a ties string that is no rule's name); an option is never ignored. */
export interface Options {
  ties?: Ties;
}

/** The text the tariff program writes for job (w, d), or null when no tariff row applies. */
export function priceText(w: number, d: number, options?: Options): string | null;

/** A charge (a float32 value) written with two decimals, as the tariff program writes it. */
export function formatCharge(charge: number, options?: Options): string;

/** Prices many jobs, 16384 to each call into WebAssembly; NaN where no tariff row applies.
 * Any Int32Array is taken (a subclass, another realm's) and its elements read whatever its own length, methods or
 * Symbol.species say.
 * @throws TypeError unless w and d are both Int32Arrays; RangeError if their lengths differ. */
export function priceMany(w: Int32Array, d: Int32Array): Float32Array;

/** A tariff row: its index (0 to 4), the adjusted d it runs from and to (null: no end), and its factor. */
export interface Row {
  index: number;
  from: number;
  to: number | null;
  factor: number;
}

/** The working of a job as a person checks it by hand: w and d adjusted, and the row (null when none applies). */
export function working(w: number, d: number): { w: number; d: number; row: Row | null };

/** The library's version, such as "1.2.0". */
export const version: string;
