package org.tariff;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The C++ tests' tables, read from the source tree (the system property
 * tariff.source names its top), so that the Java port is held to the same
 * cases without a copy that could drift.
 */
final class SourceTables {
    private SourceTables() {}

    static Path source(String relative) {
        final String top = System.getProperty("tariff.source");
        if (top == null) throw new IllegalStateException("set -Dtariff.source to the top of the source tree");
        return Path.of(top, relative);
    }

    static String read(String relative) {
        try {
            return Files.readString(source(relative));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** The body of a GoogleTest TEST(suite, name) in a C++ test file: up to the next TEST. */
    static String testBody(String relative, String suite, String name) {
        final String text = read(relative);
        final String head = "TEST(" + suite + ", " + name + ")";
        final int start = text.indexOf(head);
        if (start < 0) throw new IllegalStateException(relative + " has no " + head);
        final int end = text.indexOf("\nTEST", start + head.length());
        return text.substring(start, end < 0 ? text.length() : end);
    }

    /** One brace-enclosed row of a table: its fields before the strings, and its strings. */
    record Row(List<String> fields, List<String> strings, String source) {}

    // {field, field, "text", "text"}, one row per line, comments after it.
    private static final Pattern ROW = Pattern.compile("\\{([^{}\"]*?)((?:,?\\s*\"[^\"]*\")*)\\s*\\}");
    private static final Pattern STRING = Pattern.compile("\"([^\"]*)\"");

    /** The rows of the table array in a test's body (the initialiser after "cases[] ="). */
    static List<Row> rows(String body) {
        final int start = body.indexOf("cases[] = {");
        if (start < 0) throw new IllegalStateException("no table in:\n" + body);
        final int end = body.indexOf("\n    };", start);
        final String table = body.substring(start + "cases[] = {".length(), end);
        final List<Row> rows = new ArrayList<>();
        final Matcher m = ROW.matcher(table);
        while (m.find()) {
            final List<String> fields = new ArrayList<>();
            // Top-level commas only: std::nextafter(a, b) is one field.
            int depth = 0, from = 0;
            final String f = m.group(1);
            for (int i = 0; i < f.length(); ++i) {
                final char c = f.charAt(i);
                if (c == '(') ++depth;
                if (c == ')') --depth;
                if (c == ',' && depth == 0) {
                    fields.add(f.substring(from, i).trim());
                    from = i + 1;
                }
            }
            if (!f.substring(from).isBlank()) fields.add(f.substring(from).trim());
            final List<String> strings = new ArrayList<>();
            final Matcher s = STRING.matcher(m.group(2));
            while (s.find()) strings.add(s.group(1));
            rows.add(new Row(fields, strings, m.group()));
        }
        if (rows.isEmpty()) throw new IllegalStateException("a table with no rows read in:\n" + body);
        return rows;
    }

    /** A C++ integer expression of the tables: a literal, or a sum such as -2147483647 - 1. */
    static long integer(String expression) {
        long sum = 0;
        for (final String term : expression.replace(" ", "").split("(?<=\\d)(?=[+-])")) {
            sum += Long.parseLong(term.startsWith("+") ? term.substring(1) : term);
        }
        return sum;
    }

    /** A C++ float expression of the tables: a literal, a <cfloat> or <cmath> constant, std::nextafter, negated. */
    static float binary32(String expression) {
        final String e = expression.trim();
        if (e.startsWith("-")) {
            // -x flips the sign bit, whatever x is, NaN included.
            return Float.intBitsToFloat(Float.floatToRawIntBits(binary32(e.substring(1))) ^ 0x80000000);
        }
        switch (e) {
            case "FLT_MAX":
                return Float.MAX_VALUE;
            case "FLT_TRUE_MIN":
                return Float.MIN_VALUE;
            case "INFINITY":
                return Float.POSITIVE_INFINITY;
            case "NAN":
                return Float.intBitsToFloat(0x7fc00000);
            default:
                break;
        }
        if (e.startsWith("std::nextafter(") && e.endsWith(")")) {
            final String[] args = e.substring("std::nextafter(".length(), e.length() - 1).split(",");
            return Math.nextAfter(binary32(args[0]), binary32(args[1]));
        }
        if (!e.matches("[0-9.e+-]+f")) throw new IllegalArgumentException("not a float the tables use: " + e);
        return Float.parseFloat(e.substring(0, e.length() - 1)); // rounded once, as the compiler does
    }
}
