package org.tariff;

/**
 * The integer core, ported from the C++ one (src/charge.hpp, rounding.hpp,
 * wide.hpp): one job's exact charge, rounded once to x87 extended
 * precision and once to binary32. Only integers: the result cannot depend
 * on the JVM, its flags or the processor.
 */
final class Core {
    private Core() {}

    /** The bits of a quiet NaN, which no charge is: "no row" where a float must be written anyway. */
    static final int NO_ROW_BITS = 0x7fc00000;

    private static final long LAST_START = Facts.ROW_STARTS[Facts.ROW_STARTS.length - 1];

    // The row of an adjusted d by one load, as the core does it: every start
    // is even, so a table by d / 2 up to the last start covers them all.
    private static final byte[] ROWS_BY_HALF = new byte[(int) (LAST_START / 2 + 1)];

    // Each factor's significand left-aligned in 64 bits, and its exponent:
    // factor = sig * 2^exp, so that it multiplies exactly.
    private static final long[] FACTOR_SIG = new long[Facts.ROW_FACTOR_BITS.length];
    private static final int[] FACTOR_EXP = new int[Facts.ROW_FACTOR_BITS.length];
    // The same factors as doubles, for the binary64 path of the bulk call.
    private static final double[] FACTOR = new double[Facts.ROW_FACTOR_BITS.length];

    static {
        for (int half = 0; half < ROWS_BY_HALF.length; ++half) {
            int row = 0;
            for (int next = 1; next < Facts.ROW_STARTS.length; ++next) row += 2L * half >= Facts.ROW_STARTS[next] ? 1 : 0;
            ROWS_BY_HALF[half] = (byte) row;
        }
        for (int row = 0; row < FACTOR_SIG.length; ++row) {
            final long bits = Facts.ROW_FACTOR_BITS[row];
            // Only normal, positive factors occur.
            final int biased = (int) (bits >>> 52) & 0x7ff;
            final long sig = (bits & ((1L << 52) - 1)) | (1L << 52);
            FACTOR_SIG[row] = sig << 11;
            FACTOR_EXP[row] = biased - 1075 - 11;
            FACTOR[row] = Double.longBitsToDouble(bits);
        }
    }

    /**
     * v plus one step unless v is a whole multiple of step; the remainder
     * truncates toward zero, so -3 becomes 7 for a step of 10. Widened: no
     * wrap at the top of the range. HotSpot makes the remainder by a
     * constant a multiply, so the core's hand-made multiple test buys
     * nothing here.
     */
    static long adjust(int v, int step) {
        return (long) v + (v % step == 0 ? 0 : step);
    }

    static long adjustW(int w) {
        return adjust(w, Facts.W_STEP);
    }

    static long adjustD(int d) {
        return adjust(d, Facts.D_STEP);
    }

    /** The row of an adjusted d >= 0. */
    static int rowOf(long d) {
        return ROWS_BY_HALF[(int) (Math.min(d, LAST_START) >>> 1)];
    }

    /** The unsigned high 64 bits of a * b (Math.unsignedMultiplyHigh is Java 18). */
    static long unsignedMultiplyHigh(long a, long b) {
        return Math.multiplyHigh(a, b) + ((a >> 63) & b) + ((b >> 63) & a);
    }

    /**
     * 1 when the exact product a * f (a left-aligned, f a factor's
     * left-aligned significand) has its top bit at 126 rather than 127.
     */
    static int shortBy(long a, long f) {
        return (int) (~unsignedMultiplyHigh(a, f) >>> 63);
    }

    /**
     * The exact product a * f, shifted left by shortBy(a, f), rounded to
     * its top 64 bits, to nearest, ties to even: the one extended rounding.
     * 0 when the rounding carries out of the top, which leaves 2^64.
     */
    static long round64(long a, long f) {
        long hi = unsignedMultiplyHigh(a, f);
        long lo = a * f;
        final int shortBy = (int) (~hi >>> 63);
        hi = hi << shortBy | (lo >>> 63) & shortBy;
        lo <<= shortBy;
        return hi + ((lo >>> 63) & (((lo << 1) != 0 ? 1 : 0) | (hi & 1)));
    }

    /**
     * The job's charge rounded to the 64-bit significand of x87 extended
     * precision, as {sig, exp, negative}: (negative ? -1 : 1) * sig * 2^exp
     * with bit 63 of sig set; or null when no row applies or the charge is
     * zero. For the tests, which check it against the golden table.
     */
    static long[] extended(int w, int d) {
        final long ad = adjustD(d);
        final long wd = adjustW(w) * ad;
        if (ad < 0 || wd == 0) return null;
        final long magnitude = Math.abs(wd);
        final int zeros = Long.numberOfLeadingZeros(magnitude);
        final int row = rowOf(ad);
        final long a = magnitude << zeros;
        final long sig = round64(a, FACTOR_SIG[row]);
        final int carry = sig == 0 ? 1 : 0;
        // - 1: the rate 0.5; + 64: sig is the top half of a 128-bit product.
        final int exp = FACTOR_EXP[row] - zeros - shortBy(a, FACTOR_SIG[row]) - 1 + 64 + carry;
        return new long[] {carry != 0 ? 1L << 63 : sig, exp, wd < 0 ? 1 : 0};
    }

    /**
     * The bits of the binary32 charge of (w, d), never -0, or NO_ROW_BITS
     * when no row applies: the steps of extended, without the array.
     */
    static int chargeBits(int w, int d) {
        final long ad = adjustD(d);
        if (ad < 0) return NO_ROW_BITS;
        final long wd = adjustW(w) * ad; // |aw * ad| < 2^63: exact
        if (wd == 0) return 0;
        final long magnitude = Math.abs(wd);
        final int zeros = Long.numberOfLeadingZeros(magnitude);
        final int row = rowOf(ad);
        final long a = magnitude << zeros;
        final long sig = round64(a, FACTOR_SIG[row]);
        final int carry = sig == 0 ? 1 : 0;
        final int exp = FACTOR_EXP[row] - zeros - shortBy(a, FACTOR_SIG[row]) - 1 + 64 + carry;
        return binary32Bits(wd < 0, carry != 0 ? 1L << 63 : sig, exp);
    }

    /** The bits of sig * 2^exp (bit 63 of sig set), negated if negative, rounded to binary32. */
    static int binary32Bits(boolean negative, long sig, int exp) {
        long kept = sig >>> 40;
        final long dropped = sig << 24;
        kept += (dropped >>> 63) & (((dropped << 1) != 0 ? 1 : 0) | (kept & 1));
        exp += 40;
        if ((kept >>> 24) != 0) {
            kept = 1L << 23;
            ++exp;
        }
        // Charges lie between 0.45 and 2^62, well inside binary32's normal range.
        final int biased = exp + 23 + 127;
        return (negative ? 0x80000000 : 0) | biased << 23 | (int) kept & 0x7fffff;
    }

    /**
     * The bits of the charge by one binary64 product when that settles
     * them, else by chargeBits: the core's charge_bits_by_binary64, which
     * tells why it is exact. Java's double arithmetic is IEEE 754's on
     * every JVM since 17, so the argument holds here as it does in C++.
     */
    static int chargeBitsFast(int w, int d) {
        final long ad = adjustD(d);
        if (ad < 0) return NO_ROW_BITS;
        final long wd = adjustW(w) * ad;
        final double hi = (double) wd * 0.5 * FACTOR[rowOf(ad)];
        final long low = Double.doubleToRawLongBits(hi) & ((1L << 29) - 1);
        final long fromTie = Math.abs(low - (1L << 28));
        if (wd < (1L << 53) && wd > -(1L << 53) && fromTie > 2) {
            // Zero has no sign in a charge: a negative w times 0 is -0.
            return wd == 0 ? 0 : Float.floatToRawIntBits((float) hi);
        }
        return chargeBits(w, d);
    }
}
