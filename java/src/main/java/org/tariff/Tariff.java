package org.tariff;

import java.nio.charset.StandardCharsets;
import java.util.Optional;
import java.util.OptionalDouble;

/**
 * The exact charge of a job (w, d) by the fixed tariff, and its text with
 * two decimals, as the {@code tariff} program writes it.
 *
 * <p>The charge is computed with integers only, as the C++ core does, so
 * it is the tariff's reference arithmetic (x87 extended precision, then
 * single precision) digit for digit on every JVM. Every method is static
 * and pure: no state, no locks, safe from any number of threads at once.
 *
 * <p>A job has no tariff row when its d, adjusted, is negative; then there
 * is no charge, which {@link #price(int, int)} tells with an empty
 * {@link OptionalDouble}, {@link #text(int, int)} with an empty
 * {@link Optional}, and the bulk calls with NaN, a {@code false} in
 * {@code priced} or a {@code null} text.
 */
public final class Tariff {
    private Tariff() {}

    /** The release, such as {@code "1.2.0"}: the C library's {@code TARIFF_VERSION_STRING}. */
    public static final String VERSION = Facts.VERSION;

    /**
     * Room, in bytes, for the text of any float: the longest, that of
     * {@code -Float.MAX_VALUE}, has a sign, 39 digits, the point and two
     * decimals. What {@link #formatTo} needs.
     */
    public static final int TEXT_CAPACITY = 48;

    /**
     * Whether a tariff row applies to jobs with this d: it depends on d alone.
     *
     * @param d the job's d
     * @return true when a job with this d has a charge
     */
    public static boolean hasRow(int d) {
        return Core.adjustD(d) >= 0;
    }

    /**
     * The charge of job (w, d), or an empty optional when no tariff row
     * applies. The value is a float's, widened exactly:
     * {@code (float) price(w, d).getAsDouble()} is the charge as a float,
     * and {@link #format(float)} of that is its text. Never -0.
     *
     * @param w the job's w
     * @param d the job's d
     * @return the charge, or empty when no row applies
     */
    public static OptionalDouble price(int w, int d) {
        final int bits = Core.chargeBits(w, d);
        return bits == Core.NO_ROW_BITS ? OptionalDouble.empty() : OptionalDouble.of(Float.intBitsToFloat(bits));
    }

    /**
     * {@link #price(int, int)} for values held in a wider type, such as a
     * database's bigint column.
     *
     * @param w the job's w, in the signed 32-bit range
     * @param d the job's d, in the signed 32-bit range
     * @return the charge, or empty when no row applies
     * @throws IllegalArgumentException if w or d is outside the signed 32-bit range; the message names which
     */
    public static OptionalDouble price(long w, long d) {
        return price(int32("w", w), int32("d", d));
    }

    /**
     * The charge of job (w, d) as a float, for a caller that knows a row
     * applies ({@link #hasRow(int)}): no object is made. Never -0.
     *
     * @param w the job's w
     * @param d the job's d
     * @return the charge
     * @throws IllegalArgumentException if no tariff row applies to d
     */
    public static float charge(int w, int d) {
        final int bits = Core.chargeBits(w, d);
        if (bits == Core.NO_ROW_BITS) throw new IllegalArgumentException("no tariff row applies to d = " + d);
        return Float.intBitsToFloat(bits);
    }

    /**
     * The text the {@code tariff} program writes for job (w, d), ties to
     * even, such as {@code "1372.00"} for (10, 230); empty when no row applies.
     *
     * @param w the job's w
     * @param d the job's d
     * @return the text, or empty when no row applies
     */
    public static Optional<String> text(int w, int d) {
        return text(w, d, Ties.EVEN);
    }

    /**
     * The text of job (w, d) with two decimals, exact ties written by the
     * given rule; empty when no row applies.
     *
     * @param w the job's w
     * @param d the job's d
     * @param ties the rule for exact two-decimal ties
     * @return the text, or empty when no row applies
     * @throws NullPointerException if ties is null
     */
    public static Optional<String> text(int w, int d, Ties ties) {
        checkTies(ties);
        final int bits = Core.chargeBits(w, d);
        if (bits == Core.NO_ROW_BITS) return Optional.empty();
        return Optional.of(format(Float.intBitsToFloat(bits), ties));
    }

    /**
     * {@link #text(int, int, Ties)} for values held in a wider type.
     *
     * @param w the job's w, in the signed 32-bit range
     * @param d the job's d, in the signed 32-bit range
     * @param ties the rule for exact two-decimal ties
     * @return the text, or empty when no row applies
     * @throws IllegalArgumentException if w or d is outside the signed 32-bit range; the message names which
     * @throws NullPointerException if ties is null
     */
    public static Optional<String> text(long w, long d, Ties ties) {
        return text(int32("w", w), int32("d", d), ties);
    }

    /**
     * A charge written with two decimals, ties to even, as {@code tariff}
     * writes it: the exact value rounded, as a conforming C library's
     * {@code printf("%.2f")} writes it, except that zero of either sign
     * writes {@code "0.00"}. Defined for every float: infinities and NaN
     * write {@code "inf"}, {@code "-inf"} and {@code "nan"}.
     *
     * @param charge the value
     * @return its text
     */
    public static String format(float charge) {
        return format(charge, Ties.EVEN);
    }

    /**
     * {@link #format(float)} with exact two-decimal ties written by the given rule.
     *
     * @param charge the value
     * @param ties the rule for exact two-decimal ties
     * @return its text
     * @throws NullPointerException if ties is null
     */
    public static String format(float charge, Ties ties) {
        checkTies(ties);
        final byte[] text = new byte[TEXT_CAPACITY];
        final int end = Format.formatTo(charge, ties == Ties.AWAY, text, 0);
        return new String(text, 0, end, StandardCharsets.US_ASCII);
    }

    /**
     * {@link #format(float, Ties)} as ASCII bytes into a caller's buffer,
     * allocating nothing: for writing many texts into one output.
     *
     * @param charge the value
     * @param ties the rule for exact two-decimal ties
     * @param out where the text goes
     * @param offset where in out it starts; out has room for {@link #TEXT_CAPACITY} bytes from there
     * @return the offset just past the text
     * @throws NullPointerException if ties or out is null
     * @throws IndexOutOfBoundsException if out has not {@link #TEXT_CAPACITY} bytes from offset; nothing is written
     */
    public static int formatTo(float charge, Ties ties, byte[] out, int offset) {
        checkTies(ties);
        if (out == null) throw new NullPointerException("out");
        if (offset < 0 || offset > out.length - TEXT_CAPACITY) {
            throw new IndexOutOfBoundsException("out has " + out.length + " bytes: no room for "
                    + TEXT_CAPACITY + " from offset " + offset);
        }
        return Format.formatTo(charge, ties == Ties.AWAY, out, offset);
    }

    /**
     * Prices many jobs: job i is (w[i], d[i]), and charges[i] receives its
     * charge, or NaN where no tariff row applies (NaN is no charge, and
     * {@code Float.isNaN} tells it). Allocates nothing; the arrays are the
     * caller's, and another thread must not change them during the call.
     *
     * @param w the jobs' w
     * @param d the jobs' d, as many as w
     * @param charges receives the charges; at least as long as w (the rest is left as it is)
     * @throws NullPointerException if an array is null; the message names which
     * @throws IllegalArgumentException if d's length is not w's, or charges is shorter; the message names which.
     *     Nothing is written when anything is thrown.
     */
    public static void priceMany(int[] w, int[] d, float[] charges) {
        final int n = jobs(w, d);
        room("charges", charges == null ? -1 : charges.length, n);
        for (int i = 0; i < n; ++i) charges[i] = Float.intBitsToFloat(Core.chargeBitsFast(w[i], d[i]));
    }

    /**
     * {@link #priceMany(int[], int[], float[])} that also tells which jobs
     * have a row: priced[i] is true where one applies.
     *
     * @param w the jobs' w
     * @param d the jobs' d, as many as w
     * @param charges receives the charges, NaN where no row applies; at least as long as w
     * @param priced receives whether a row applies; at least as long as w
     * @throws NullPointerException if an array is null; the message names which
     * @throws IllegalArgumentException if d's length is not w's, or an output is shorter; the message names which.
     *     Nothing is written when anything is thrown.
     */
    public static void priceMany(int[] w, int[] d, float[] charges, boolean[] priced) {
        final int n = jobs(w, d);
        room("charges", charges == null ? -1 : charges.length, n);
        room("priced", priced == null ? -1 : priced.length, n);
        for (int i = 0; i < n; ++i) {
            final int bits = Core.chargeBitsFast(w[i], d[i]);
            charges[i] = Float.intBitsToFloat(bits);
            priced[i] = bits != Core.NO_ROW_BITS;
        }
    }

    /**
     * The texts of many jobs: texts[i] receives job i's text by the given
     * rule, or null where no row applies. The Strings are the only objects
     * made; {@link #formatTo} writes texts with none.
     *
     * @param w the jobs' w
     * @param d the jobs' d, as many as w
     * @param ties the rule for exact two-decimal ties
     * @param texts receives the texts; at least as long as w
     * @throws NullPointerException if an array or ties is null; the message names which
     * @throws IllegalArgumentException if d's length is not w's, or texts is shorter; the message names which.
     *     Nothing is written when anything is thrown.
     */
    public static void textMany(int[] w, int[] d, Ties ties, String[] texts) {
        final int n = jobs(w, d);
        checkTies(ties);
        room("texts", texts == null ? -1 : texts.length, n);
        final boolean away = ties == Ties.AWAY;
        final byte[] text = new byte[TEXT_CAPACITY];
        for (int i = 0; i < n; ++i) {
            final int bits = Core.chargeBitsFast(w[i], d[i]);
            if (bits == Core.NO_ROW_BITS) {
                texts[i] = null;
            } else {
                final int end = Format.formatTo(Float.intBitsToFloat(bits), away, text, 0);
                texts[i] = new String(text, 0, end, StandardCharsets.US_ASCII);
            }
        }
    }

    private static int int32(String name, long v) {
        if (v != (int) v) {
            throw new IllegalArgumentException(name + " = " + v + " is outside the signed 32-bit range");
        }
        return (int) v;
    }

    private static void checkTies(Ties ties) {
        if (ties == null) throw new NullPointerException("ties");
    }

    // The number of jobs, once w and d are checked.
    private static int jobs(int[] w, int[] d) {
        if (w == null) throw new NullPointerException("w");
        if (d == null) throw new NullPointerException("d");
        if (w.length != d.length) {
            throw new IllegalArgumentException("w has " + w.length + " jobs but d has " + d.length);
        }
        return w.length;
    }

    // An output array of this length (-1: null) for n jobs.
    private static void room(String name, int length, int n) {
        if (length < 0) throw new NullPointerException(name);
        if (length < n) throw new IllegalArgumentException(name + " has room for " + length + " of " + n + " jobs");
    }
}
