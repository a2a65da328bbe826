package org.tariff;

import java.math.BigInteger;

/**
 * Two decimals of a binary32 value, ported from the C++ core's
 * src/format.cpp: the value is m * 2^e with m < 2^24, so its hundredths are
 * m * 100 * 2^e rounded to an integer, which is integer arithmetic. Text is
 * written as ASCII bytes, so that the bulk path allocates nothing.
 */
final class Format {
    private Format() {}

    private static final byte[] NAN = {'n', 'a', 'n'};
    private static final byte[] INF = {'i', 'n', 'f'};

    /** Writes c at out[at...]; returns the end. out has room for Tariff.TEXT_CAPACITY bytes from at. */
    static int formatTo(float c, boolean away, byte[] out, int at) {
        final int bits = Float.floatToRawIntBits(c);
        // Zero has no sign in a charge: -0 writes 0.00. Other values keep
        // theirs, so -0.001 writes -0.00 as printf does.
        final boolean negative = bits < 0 && (bits << 1) != 0;
        final int biased = (bits >>> 23) & 0xff;
        int m = bits & 0x7fffff;
        int p = at;
        if (biased == 0xff) {
            if (m != 0) return put(out, p, NAN);
            if (negative) out[p++] = '-';
            return put(out, p, INF);
        }
        int e = -149; // subnormal: m * 2^-149
        if (biased != 0) {
            m |= 0x800000;
            e = biased - 150;
        }
        if (negative) out[p++] = '-';
        if (e >= 0) { // an integer: m * 2^e, in 64 bits up to e = 40
            p = e <= 40 ? writeUnsigned(out, p, (long) m << e) : writeLarge(out, p, m, e);
            out[p++] = '.';
            out[p++] = '0';
            out[p++] = '0';
            return p;
        }
        // Hundredths: m * 100 / 2^s rounded to nearest, ties by the rule on
        // the magnitude. m * 100 < 2^31, so from s = 32 on the quotient is 0
        // and the rest below half (never exactly half).
        final long scaled = (long) m * 100;
        final int s = -e;
        long hundredths = 0;
        if (s < 32) {
            hundredths = scaled >>> s;
            final long rest = scaled & ((1L << s) - 1);
            final long half = 1L << (s - 1);
            if (rest > half || rest == half && (away || (hundredths & 1) != 0)) ++hundredths;
        }
        p = writeUnsigned(out, p, hundredths / 100);
        final int cents = (int) (hundredths % 100);
        out[p++] = '.';
        out[p++] = (byte) ('0' + cents / 10);
        out[p++] = (byte) ('0' + cents % 10);
        return p;
    }

    private static int put(byte[] out, int p, byte[] text) {
        System.arraycopy(text, 0, out, p, text.length);
        return p + text.length;
    }

    /** Writes v, read as unsigned, without leading zeros ("0" for zero); returns the end. */
    private static int writeUnsigned(byte[] out, int p, long v) {
        int length = 1;
        for (long rest = Long.divideUnsigned(v, 10); rest != 0; rest /= 10) ++length;
        int q = p + length;
        // The first division is unsigned: v may be 2^63 or more (m * 2^40).
        long rest = Long.divideUnsigned(v, 10);
        out[--q] = (byte) ('0' + (v - rest * 10));
        for (; rest != 0; rest /= 10) out[--q] = (byte) ('0' + rest % 10);
        return p + length;
    }

    /** m * 2^e for e above 40: only values far above any charge. */
    private static int writeLarge(byte[] out, int p, int m, int e) {
        final String digits = BigInteger.valueOf(m).shiftLeft(e).toString();
        for (int i = 0; i < digits.length(); ++i) out[p++] = (byte) digits.charAt(i);
        return p;
    }
}
