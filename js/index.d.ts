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

/** A column of a CSV export: its name in the header, or its number from 1. */
export type Column = string | number;

/** How priceCsv reads and writes an export, as tariff-batch --csv's options. An unknown key is a TypeError. */
export interface PriceCsvOptions {
  /** The column of w (default "w"; 1 with header: false). */
  w?: Column;
  /** The column of d (default "d"; 2 with header: false). */
  d?: Column;
  /** The field delimiter: one ASCII character (not a quote, line end, dot, sign or digit), or "tab". Default ",". */
  delimiter?: string;
  /** Whether the first record names the columns (default true). */
  header?: boolean;
  /** The appended column's name in the header (default "charge"); not with header: false. */
  charge?: string;
  /** The tie rule of the charges written (default "even"). */
  ties?: Ties;
}

/** How checkCsv reads an export, as tariff-batch --check --csv's options. An unknown key is a TypeError. */
export interface CheckCsvOptions {
  w?: Column;
  d?: Column;
  delimiter?: string;
  header?: boolean;
  /** The rule the verdict on each figure and the recomputed totals are under (default "even"). */
  ties?: Ties;
  /** The column of the stored figures (required). */
  stored: Column;
  /** A column that names each record, as --id. */
  id?: Column;
  /** Stored amounts are written 1.372,50 (default false: 1,372.50). */
  decimalComma?: boolean;
}

/** A money total: its text with two decimals (or "beyond 128 bits of cents"), and its exact amount in cents. */
export interface CsvTotal {
  text: string;
  cents: bigint;
}

/** The tally of a reconciled export, as tariff-batch --check --csv writes it. */
export interface CheckCsvResult {
  /** The rule of the verdict and the recomputed totals. */
  rule: Ties;
  records: number;
  /** Byte for byte as one of the rules writes them. */
  asWritten: number;
  /** One rule's amount, written otherwise (1372, 1,372.00). */
  sameAmount: number;
  /** An amount, but neither rule's. */
  differentAmount: number;
  /** Text, or empty where a charge exists. */
  notAnAmount: number;
  writtenEven: number;
  writtenAway: number;
  /** Agreeing in amount with ties to even, and with ties away from zero. */
  agreeingEven: number;
  agreeingAway: number;
  /** Exact two-decimal ties, which the two rules write differently, and how many agree with each rule. */
  tieRecords: number;
  tiesAgreeingEven: number;
  tiesAgreeingAway: number;
  /** -0.00 stored where the reference writes the sign of -0. */
  signedZeros: number;
  /** Agreeing with the rule of the check. */
  matching: number;
  totals: {
    stored: CsvTotal;
    even: CsvTotal;
    away: CsvTotal;
    differingStored: CsvTotal;
    differingEven: CsvTotal;
    differingAway: CsvTotal;
  };
  /** The tally's text, byte for byte tariff-batch's (--tally-only) standard output. */
  summary: string;
  /** Every record agrees with the rule, and there was at least one: tariff-batch's exit status 0. */
  passed: boolean;
}

/** A bad record: the message is tariff-batch's "LINE: what", naming the column and what was found. */
export interface CsvError extends Error {
  line: number;
  what: string;
}

/**
 * A stream that prices a CSV export's bytes: each record as it was read with the charge appended, the bytes of
 * tariff-batch --csv. Usable as file.stream().pipeThrough(priceCsv({ w: "width" })). A bad record errors the stream
 * with a CsvError, once the records before it are written.
 * @throws TypeError or RangeError for options that are not understood, before any byte is read.
 */
export function priceCsv(options?: PriceCsvOptions): TransformStream<Uint8Array, Uint8Array>;

/**
 * A stream that reconciles a CSV export's stored figures: its readable side is the mismatches file of
 * tariff-batch --check --csv --mismatches, and result the tally once the input has ended (rejected with the
 * stream's error).
 */
export function checkCsv(
  options: CheckCsvOptions,
): TransformStream<Uint8Array, Uint8Array> & { readonly result: Promise<CheckCsvResult> };
