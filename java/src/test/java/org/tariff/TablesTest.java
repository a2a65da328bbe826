package org.tariff;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.math.BigDecimal;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;

/** The Java port against the C++ tests' own tables and the golden table of hard cases. */
class TablesTest {
    /** The program's text for a job, or "<none>" when no row applies, as charge_test.cpp writes it. */
    private static String priced(int w, int d) {
        return Tariff.text(w, d).orElse("<none>");
    }

    @Test
    void adjustAsTheCoreTable() {
        for (final SourceTables.Row row : SourceTables.rows(
                SourceTables.testBody("tests/charge_test.cpp", "Adjust", "AddsAWholeStepUnlessAMultiple"))) {
            final int v = (int) SourceTables.integer(row.fields().get(0));
            final long step = SourceTables.integer(row.fields().get(1));
            final long want = SourceTables.integer(row.fields().get(2));
            assertEquals(want, step == Facts.W_STEP ? Core.adjustW(v) : Core.adjustD(v), row.source());
        }
    }

    @Test
    void workedExamples() {
        for (final SourceTables.Row row :
                SourceTables.rows(SourceTables.testBody("tests/charge_test.cpp", "Price", "WorkedExamples"))) {
            final int w = (int) SourceTables.integer(row.fields().get(0));
            final int d = (int) SourceTables.integer(row.fields().get(1));
            assertEquals(row.strings().get(0), priced(w, d), row.source());
        }
    }

    @Test
    void rowBoundaries() {
        for (final SourceTables.Row row :
                SourceTables.rows(SourceTables.testBody("tests/charge_test.cpp", "Price", "RowBoundaries"))) {
            final int d = (int) SourceTables.integer(row.fields().get(0));
            assertEquals(row.strings().get(0), priced(10, d), row.source()); // the table is for w = 10
        }
    }

    @Test
    void formatterTiesToEven() {
        for (final SourceTables.Row row : SourceTables.rows(
                SourceTables.testBody("tests/format_test.cpp", "FormatCharge", "ExactTwoDecimalsTiesToEven"))) {
            final float c = SourceTables.binary32(row.fields().get(0));
            assertEquals(row.strings().get(0), Tariff.format(c), row.source());
        }
    }

    @Test
    void formatterTieRules() {
        for (final SourceTables.Row row :
                SourceTables.rows(SourceTables.testBody("tests/format_test.cpp", "FormatCharge", "TieRules"))) {
            final float c = SourceTables.binary32(row.fields().get(0));
            assertEquals(row.strings().get(0), Tariff.format(c, Ties.EVEN), row.source());
            assertEquals(row.strings().get(1), Tariff.format(c, Ties.AWAY), row.source());
        }
    }

    /** A row of tests/hard_cases.inc. */
    private record HardCase(String kind, int w, int d, long extendedSig, int extendedExp, int bits, String text,
                            int otherBits, String source) {}

    private static final Pattern HARD_CASE = Pattern.compile(
            "\\{hard_kind::(\\w+), (-?\\d+), (-?\\d+), 0x(\\p{XDigit}+)u, (-?\\d+), 0x(\\p{XDigit}+)u, \"([^\"]*)\", "
                    + "0x(\\p{XDigit}+)u\\},");

    private static List<HardCase> hardCases() {
        final List<HardCase> cases = new ArrayList<>();
        for (final String line : SourceTables.read("tests/hard_cases.inc").split("\n")) {
            if (line.startsWith("//")) continue;
            final Matcher m = HARD_CASE.matcher(line);
            if (!m.matches()) throw new IllegalStateException("a line of hard_cases.inc not read: " + line);
            cases.add(new HardCase(m.group(1), Integer.parseInt(m.group(2)), Integer.parseInt(m.group(3)),
                    Long.parseUnsignedLong(m.group(4), 16), Integer.parseInt(m.group(5)),
                    Integer.parseUnsignedInt(m.group(6), 16), m.group(7), Integer.parseUnsignedInt(m.group(8), 16),
                    line));
        }
        if (cases.isEmpty()) throw new IllegalStateException("hard_cases.inc read as empty");
        return cases;
    }

    // Each case at every stage: the charge at 64 bits, the binary32 bits by
    // the exact path and by the bulk call's binary64 path (which these
    // cases are chosen to trip), and the text.
    @Test
    void goldenHardCases() {
        for (final HardCase h : hardCases()) {
            final long[] x = Core.extended(h.w(), h.d());
            assertNotNull(x, h.source());
            assertEquals(h.extendedSig(), x[0], "extended significand: " + h.source());
            assertEquals(h.extendedExp(), (int) x[1], "extended exponent: " + h.source());
            assertEquals(h.bits(), Core.chargeBits(h.w(), h.d()), h.source());
            assertEquals(h.bits(), Core.chargeBitsFast(h.w(), h.d()), "bulk path: " + h.source());
            assertEquals(h.text(), priced(h.w(), h.d()), h.source());

            final float[] charges = new float[1];
            Tariff.priceMany(new int[] {h.w()}, new int[] {h.d()}, charges);
            assertEquals(h.bits(), Float.floatToRawIntBits(charges[0]), "priceMany: " + h.source());
        }
    }

    // The golden table's two-decimal ties under both rules: half a
    // hundredth from the exact charge, to the even digit or away from zero.
    @Test
    void goldenDecimalTiesUnderBothRules() {
        final BigDecimal half = new BigDecimal("0.005");
        for (final HardCase h : hardCases()) {
            if (!h.kind().equals("decimal_tie")) continue;
            final BigDecimal exact = new BigDecimal(Float.intBitsToFloat(h.bits())).abs();
            final BigDecimal even = new BigDecimal(h.text()).abs();
            final BigDecimal away = new BigDecimal(Tariff.text(h.w(), h.d(), Ties.AWAY).orElseThrow()).abs();
            assertEquals(0, half.compareTo(exact.subtract(even).abs()), "not a tie: " + h.source());
            assertEquals(0, even.unscaledValue().intValue() % 2, "not even: " + h.source());
            assertEquals(0, exact.add(half).compareTo(away), "away: " + h.source());
            assertEquals(h.text().startsWith("-"), Tariff.text(h.w(), h.d(), Ties.AWAY).orElseThrow().startsWith("-"),
                    h.source());
        }
    }

    // The golden table has no case without a row; the boundary of the
    // no-row range in every interface's form.
    @Test
    void noRowInEveryForm() {
        final int[][] jobs = {{10, -50}, {10, -51}, {0, -2147483648}, {2147483647, -99}};
        for (final int[] job : jobs) {
            final String at = job[0] + " " + job[1];
            assertFalse(Tariff.hasRow(job[1]), at);
            assertFalse(Tariff.price(job[0], job[1]).isPresent(), at);
            assertFalse(Tariff.text(job[0], job[1], Ties.AWAY).isPresent(), at);
            final float[] charges = {1};
            final boolean[] priced = {true};
            final String[] texts = {"x"};
            Tariff.priceMany(new int[] {job[0]}, new int[] {job[1]}, charges, priced);
            Tariff.textMany(new int[] {job[0]}, new int[] {job[1]}, Ties.EVEN, texts);
            assertArrayEquals(new float[] {Float.NaN}, charges, at);
            assertFalse(priced[0], at);
            assertNull(texts[0], at);
        }
    }
}
