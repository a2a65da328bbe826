package org.tariff;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.math.BigDecimal;
import java.math.RoundingMode;
import java.util.Arrays;
import java.util.SplittableRandom;
import java.util.stream.IntStream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

/** The Java API: its forms agree, bad input is refused whole, and the formatter against BigDecimal. */
class ApiTest {
    @Test
    void tiesByName() {
        assertEquals(Ties.EVEN, Ties.named("even"));
        assertEquals(Ties.AWAY, Ties.named("away"));
        for (final Ties rule : Ties.values()) assertEquals(rule, Ties.named(rule.toString()));
        for (final String bad : new String[] {"", "EVEN", "Away", " even", "even ", "evenx", "eve", "to_even", "away\0"}) {
            final IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> Ties.named(bad));
            assertTrue(e.getMessage().contains("\"" + bad + "\""), e.getMessage());
        }
        assertThrows(NullPointerException.class, () -> Ties.named(null));
    }

    // Where a wider type is taken, the ends of the 32-bit range are in and
    // one past them out, each argument named.
    @Test
    void widerValuesOutsideTheRange() {
        final long[][] inside = {{Integer.MIN_VALUE, Integer.MAX_VALUE}, {Integer.MAX_VALUE, Integer.MIN_VALUE}, {10, 230}};
        for (final long[] job : inside) {
            assertEquals(Tariff.price((int) job[0], (int) job[1]), Tariff.price(job[0], job[1]));
            assertEquals(Tariff.text((int) job[0], (int) job[1], Ties.AWAY), Tariff.text(job[0], job[1], Ties.AWAY));
        }
        final Object[][] outside = {
            {1L << 31, 230L, "w = 2147483648"}, {-(1L << 31) - 1, 230L, "w = -2147483649"},
            {10L, 1L << 31, "d = 2147483648"}, {10L, Long.MIN_VALUE, "d = -9223372036854775808"},
            {Long.MAX_VALUE, 230L, "w = 9223372036854775807"},
            {1L << 32, 230L, "w = 4294967296"}, // would wrap to 0 if cut to 32 bits
        };
        for (final Object[] c : outside) {
            final long w = (Long) c[0], d = (Long) c[1];
            final String want = (String) c[2];
            for (final Executable call : new Executable[] {() -> Tariff.price(w, d), () -> Tariff.text(w, d, Ties.EVEN)}) {
                final IllegalArgumentException e = assertThrows(IllegalArgumentException.class, call);
                assertTrue(e.getMessage().startsWith(want + " is outside the signed 32-bit range"), e.getMessage());
            }
        }
    }

    @Test
    void singleJobForms() {
        assertEquals(1372.0, Tariff.price(10, 230).getAsDouble());
        assertEquals(1372.0f, Tariff.charge(10, 230));
        assertEquals("1372.00", Tariff.text(10, 230).orElseThrow());
        assertEquals("1431629.13", Tariff.text(8197, 306, Ties.AWAY).orElseThrow());
        assertEquals("1431629.12", Tariff.text(8197, 306, Ties.EVEN).orElseThrow());
        // Never -0, in any form.
        assertEquals(0, Float.floatToRawIntBits(Tariff.charge(-15, 0)));
        assertEquals(0L, Double.doubleToRawLongBits(Tariff.price(-15, 0).getAsDouble()));
        final float[] zero = {-1};
        Tariff.priceMany(new int[] {-15}, new int[] {0}, zero);
        assertEquals(0, Float.floatToRawIntBits(zero[0]));
        final IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> Tariff.charge(10, -50));
        assertTrue(e.getMessage().contains("d = -50"), e.getMessage());
        assertThrows(NullPointerException.class, () -> Tariff.text(10, 230, null));
        assertThrows(NullPointerException.class, () -> Tariff.format(1, null));
        assertTrue(Tariff.VERSION.matches("\\d+\\.\\d+\\.\\d+"), Tariff.VERSION);
    }

    /** Random jobs spread over the rows' boundaries, the limits and the no-row range. */
    static int[] job(SplittableRandom random) {
        final int[] edges = {0, 1, -1, 9, 10, 11, -9, -10, -11, 49, 50, 51, -49, -50, -51, 199, 200, 201, 249, 250,
            449, 450, 451, 499, 500, 949, 950, 951, 999, 1000, 1949, 1950, 1951, 1999, 2000,
            Integer.MAX_VALUE, Integer.MAX_VALUE - 9, Integer.MIN_VALUE, Integer.MIN_VALUE + 10};
        final int[] job = new int[2];
        for (int i = 0; i < 2; ++i) {
            switch (random.nextInt(5)) {
                case 0 -> job[i] = random.nextInt(); // anywhere
                case 1 -> job[i] = edges[random.nextInt(edges.length)] + random.nextInt(-2, 3);
                case 2 -> job[i] = random.nextInt(-3000, 3000); // the rows and the no-row range
                case 3 -> job[i] = (int) (random.nextLong() >> (32 + random.nextInt(32))); // every magnitude
                default -> job[i] = random.nextInt(1 << 24) * (random.nextBoolean() ? 1 : -1);
            }
        }
        return job;
    }

    // The bulk call's binary64 path and the exact one, and every form of a
    // job, agree; jobs are priced in parallel, as a service's threads would.
    @Test
    void bulkAndSingleAgree() {
        final int n = 1 << 20;
        final int[] w = new int[n], d = new int[n];
        final SplittableRandom random = new SplittableRandom(37);
        for (int i = 0; i < n; ++i) {
            final int[] job = job(random);
            w[i] = job[0];
            d[i] = job[1];
        }
        final float[] charges = new float[n];
        final boolean[] priced = new boolean[n];
        final String[] even = new String[n], away = new String[n];
        Tariff.priceMany(w, d, charges, priced);
        Tariff.textMany(w, d, Ties.EVEN, even);
        Tariff.textMany(w, d, Ties.AWAY, away);
        IntStream.range(0, n).parallel().forEach(i -> {
            final String at = w[i] + " " + d[i];
            final int bits = Core.chargeBits(w[i], d[i]);
            assertEquals(bits, Float.floatToRawIntBits(charges[i]), at);
            assertEquals(Tariff.hasRow(d[i]), priced[i], at);
            assertEquals(bits != Core.NO_ROW_BITS, priced[i], at);
            if (!priced[i]) return;
            assertEquals(charges[i], (float) Tariff.price(w[i], d[i]).getAsDouble(), at);
            assertEquals(Tariff.text(w[i], d[i]).orElseThrow(), even[i], at);
            assertEquals(Tariff.text(w[i], d[i], Ties.AWAY).orElseThrow(), away[i], at);
            assertEquals(Tariff.format(charges[i], Ties.AWAY), away[i], at);
        });
    }

    /** printf("%.2f") of a float, exactly: BigDecimal is exact, and rounds as asked. */
    static String reference(float c, Ties ties) {
        if (Float.isNaN(c)) return "nan";
        if (Float.isInfinite(c)) return c > 0 ? "inf" : "-inf";
        if (c == 0) return "0.00";
        final BigDecimal exact = new BigDecimal(c); // widened to double exactly
        final String text = exact.setScale(2, ties == Ties.EVEN ? RoundingMode.HALF_EVEN : RoundingMode.HALF_UP)
                .toPlainString();
        // BigDecimal drops the sign of a value that rounds to zero; printf keeps it.
        return c < 0 && !text.startsWith("-") ? "-" + text : text;
    }

    // The formatter against an independent exact oracle on random floats of
    // every magnitude, ties made often, and on any bits at all.
    @Test
    void formatterAgainstBigDecimal() {
        final SplittableRandom random = new SplittableRandom(2);
        for (int i = 0; i < 300_000; ++i) {
            final float c = switch (i % 3) {
                case 0 -> Float.intBitsToFloat(random.nextInt());
                case 1 -> Math.scalb((float) random.nextInt(1 << 24), random.nextInt(-30, 40)) * (random.nextBoolean() ? 1 : -1);
                default -> (random.nextInt(1 << 22) * 8 + 1) / 8.0f * (random.nextBoolean() ? 1 : -1); // odd eighths: ties
            };
            for (final Ties ties : Ties.values()) {
                assertEquals(reference(c, ties), Tariff.format(c, ties), () -> Float.toHexString(c) + " " + ties);
            }
        }
    }

    @Test
    void formatToTheCallersBuffer() {
        final byte[] out = new byte[Tariff.TEXT_CAPACITY + 3];
        Arrays.fill(out, (byte) '#');
        final int end = Tariff.formatTo(-Float.MAX_VALUE, Ties.EVEN, out, 3);
        assertEquals("###-340282346638528859811704183484516925440.00", new String(out, 0, end, java.nio.charset.StandardCharsets.US_ASCII));
        final byte[] before = out.clone();
        assertThrows(IndexOutOfBoundsException.class, () -> Tariff.formatTo(1, Ties.EVEN, out, 4));
        assertThrows(IndexOutOfBoundsException.class, () -> Tariff.formatTo(1, Ties.EVEN, out, -1));
        assertThrows(NullPointerException.class, () -> Tariff.formatTo(1, Ties.EVEN, null, 0));
        assertArrayEquals(before, out);
    }

    // Bad arrays: an exception naming which, and no output array touched.
    @Test
    void badArraysAreRefusedWhole() {
        final int[] w3 = {10, 3, 10}, d3 = {230, 100, -50}, d2 = {230, 100};
        final float[] charges3 = {7, 7, 7}, charges2 = {7, 7};
        final boolean[] priced3 = {true, false, true}, priced2 = {true, false};
        final String[] texts3 = {"x", "y", "z"}, texts2 = {"x", "y"};
        record Bad(Class<? extends Throwable> type, String message, Executable call) {}
        final Bad[] cases = {
            new Bad(NullPointerException.class, "w", () -> Tariff.priceMany(null, d3, charges3)),
            new Bad(NullPointerException.class, "d", () -> Tariff.priceMany(w3, null, charges3)),
            new Bad(NullPointerException.class, "charges", () -> Tariff.priceMany(w3, d3, null)),
            new Bad(NullPointerException.class, "priced", () -> Tariff.priceMany(w3, d3, charges3, null)),
            new Bad(NullPointerException.class, "charges", () -> Tariff.priceMany(w3, d3, null, priced3)),
            new Bad(NullPointerException.class, "texts", () -> Tariff.textMany(w3, d3, Ties.EVEN, null)),
            new Bad(NullPointerException.class, "ties", () -> Tariff.textMany(w3, d3, null, texts3)),
            new Bad(IllegalArgumentException.class, "w has 3 jobs but d has 2", () -> Tariff.priceMany(w3, d2, charges3)),
            new Bad(IllegalArgumentException.class, "w has 3 jobs but d has 2", () -> Tariff.priceMany(w3, d2, charges3, priced3)),
            new Bad(IllegalArgumentException.class, "w has 3 jobs but d has 2", () -> Tariff.textMany(w3, d2, Ties.AWAY, texts3)),
            new Bad(IllegalArgumentException.class, "charges has room for 2 of 3 jobs", () -> Tariff.priceMany(w3, d3, charges2)),
            new Bad(IllegalArgumentException.class, "priced has room for 2 of 3 jobs", () -> Tariff.priceMany(w3, d3, charges3, priced2)),
            new Bad(IllegalArgumentException.class, "charges has room for 2 of 3 jobs", () -> Tariff.priceMany(w3, d3, charges2, priced3)),
            new Bad(IllegalArgumentException.class, "texts has room for 2 of 3 jobs", () -> Tariff.textMany(w3, d3, Ties.EVEN, texts2)),
        };
        for (final Bad bad : cases) {
            final Throwable e = assertThrows(bad.type(), bad.call(), bad.message());
            assertEquals(bad.message(), e.getMessage());
            assertArrayEquals(new float[] {7, 7, 7}, charges3, bad.message());
            assertArrayEquals(new float[] {7, 7}, charges2, bad.message());
            assertArrayEquals(new boolean[] {true, false, true}, priced3, bad.message());
            assertArrayEquals(new boolean[] {true, false}, priced2, bad.message());
            assertArrayEquals(new String[] {"x", "y", "z"}, texts3, bad.message());
            assertArrayEquals(new String[] {"x", "y"}, texts2, bad.message());
        }
        // Longer outputs are fine: the rest is left as it was.
        final float[] longer = {7, 7, 7, 7};
        Tariff.priceMany(w3, d3, longer);
        assertArrayEquals(new float[] {1372, 650, Float.NaN, 7}, longer);
        // No jobs: nothing to do, nothing refused.
        Tariff.priceMany(new int[0], new int[0], new float[0], new boolean[0]);
    }
}
