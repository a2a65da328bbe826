package org.tariff;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.fail;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.stream.IntStream;
import org.junit.jupiter.api.Test;

/**
 * The formatter on every binary32 a charge can take (magnitudes 0.25 to
 * 2^62, both signs, and zero) under both tie rules, against the C++
 * formatter through tariff_java_format_digest (the system property
 * tariff.formatDigest): the same ranges as tests/format_exhaustive.cpp.
 * Block by block, by digest; a differing block is then compared text by text.
 */
class FormatEveryChargeTest {
    private static final long BLOCK = 1L << 22;
    private static final long[][] RANGES = {
        {0, 1}, {0x3e800000L, 0x5e800000L}, {0x80000000L, 0x80000001L}, {0xbe800000L, 0xde800000L},
    };

    private static long fnv(long h, byte[] text, int n) {
        for (int i = 0; i < n; ++i) h = (h ^ (text[i] & 0xff)) * 0x100000001b3L;
        return (h ^ '\n') * 0x100000001b3L;
    }

    private static long[] digest(long lo, long hi) {
        long even = 0xcbf29ce484222325L, away = even;
        final byte[] text = new byte[Tariff.TEXT_CAPACITY];
        for (long b = lo; b < hi; ++b) {
            final float c = Float.intBitsToFloat((int) b);
            even = fnv(even, text, Format.formatTo(c, false, text, 0));
            away = fnv(away, text, Format.formatTo(c, true, text, 0));
        }
        return new long[] {even, away};
    }

    @Test
    void everyChargeAgainstTheCppFormatter() throws Exception {
        final String tool = System.getProperty("tariff.formatDigest");
        if (tool == null) fail("set -Dtariff.formatDigest to a built tariff_java_format_digest");
        final List<long[]> blocks = new ArrayList<>();
        final List<String> command = new ArrayList<>(List.of(tool));
        for (final long[] range : RANGES) {
            command.add(Long.toString(range[0]));
            command.add(Long.toString(range[1]));
            for (long b = range[0]; b < range[1]; b += BLOCK) blocks.add(new long[] {b, Math.min(range[1], b + BLOCK)});
        }
        final Process process = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.INHERIT).start();
        final CompletableFuture<List<String>> cpp = CompletableFuture.supplyAsync(() -> {
            try (BufferedReader in = new BufferedReader(
                    new InputStreamReader(process.getInputStream(), StandardCharsets.US_ASCII))) {
                return in.lines().toList();
            } catch (IOException e) {
                throw new java.io.UncheckedIOException(e);
            }
        });
        final long[][] java = new long[blocks.size()][];
        IntStream.range(0, blocks.size()).parallel().forEach(i -> java[i] = digest(blocks.get(i)[0], blocks.get(i)[1]));
        final List<String> lines = cpp.join();
        assertEquals(0, process.waitFor(), "tariff_java_format_digest's exit status");
        assertEquals(blocks.size(), lines.size(), "blocks digested by C++");
        for (int i = 0; i < blocks.size(); ++i) {
            final String want = String.format("%08x %016x %016x", blocks.get(i)[0], java[i][0], java[i][1]);
            if (!want.equals(lines.get(i))) firstDifference(tool, blocks.get(i)[0], blocks.get(i)[1]);
        }
        System.out.printf("%d blocks of binary32 values written alike under both rules%n", blocks.size());
    }

    // The first value of a block whose texts differ, found text by text.
    private static void firstDifference(String tool, long lo, long hi) throws Exception {
        final Process process = new ProcessBuilder(tool, "--texts", Long.toString(lo), Long.toString(hi))
                .redirectError(ProcessBuilder.Redirect.INHERIT).start();
        try (BufferedReader in = new BufferedReader(
                new InputStreamReader(process.getInputStream(), StandardCharsets.US_ASCII))) {
            for (long b = lo; b < hi; ++b) {
                final float c = Float.intBitsToFloat((int) b);
                final String java = Tariff.format(c, Ties.EVEN) + " " + Tariff.format(c, Ties.AWAY);
                final String line = in.readLine();
                if (!java.equals(line)) {
                    process.destroyForcibly();
                    fail(String.format("0x%08x: C++ writes \"%s\" (even away), Java \"%s\"", b, line, java));
                }
            }
        }
        process.waitFor();
        fail(String.format("the block from 0x%08x differs by digest, yet not text by text", lo));
    }
}
