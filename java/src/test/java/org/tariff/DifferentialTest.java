package org.tariff;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.fail;

import java.io.BufferedOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.SplittableRandom;
import java.util.concurrent.CompletableFuture;
import org.junit.jupiter.api.Test;

/**
 * Random jobs through the C++ program (tariff-batch, named by the system
 * property tariff.batch) and through the Java port, under both tie rules:
 * every line the same, byte for byte. tariff.jobs sets how many jobs each
 * rule gets (10^7 unless told).
 */
class DifferentialTest {
    @Test
    void tiesToEven() throws Exception {
        against(Ties.EVEN, 1);
    }

    @Test
    void tiesAwayFromZero() throws Exception {
        against(Ties.AWAY, 2);
    }

    private static void against(Ties ties, long seed) throws Exception {
        final String batch = System.getProperty("tariff.batch");
        if (batch == null) fail("set -Dtariff.batch to a built tariff-batch");
        final int n = Integer.getInteger("tariff.jobs", 10_000_000);
        final Process process = new ProcessBuilder(batch, "--ties=" + ties)
                .redirectError(ProcessBuilder.Redirect.INHERIT).start();
        // The same jobs, from the same seed, on both sides of the pipe.
        final CompletableFuture<Void> writer = CompletableFuture.runAsync(() -> {
            try (OutputStream out = new BufferedOutputStream(process.getOutputStream(), 1 << 16)) {
                final SplittableRandom random = new SplittableRandom(seed);
                final byte[] line = new byte[32];
                for (int i = 0; i < n; ++i) {
                    final int[] job = ApiTest.job(random);
                    final String text = job[0] + " " + job[1] + "\n";
                    for (int k = 0; k < text.length(); ++k) line[k] = (byte) text.charAt(k);
                    out.write(line, 0, text.length());
                }
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        });
        final SplittableRandom random = new SplittableRandom(seed);
        final byte[] want = new byte[Tariff.TEXT_CAPACITY];
        long withRow = 0;
        boolean done = false;
        try (Lines in = new Lines(process.getInputStream())) {
            for (int i = 0; i < n; ++i) {
                final int[] job = ApiTest.job(random);
                final int bits = Core.chargeBits(job[0], job[1]);
                int length = 0;
                if (bits != Core.NO_ROW_BITS) {
                    length = Tariff.formatTo(Float.intBitsToFloat(bits), ties, want, 0);
                    ++withRow;
                }
                if (!in.next()) fail("tariff-batch stopped after " + i + " lines of " + n);
                if (!Arrays.equals(want, 0, length, in.buffer, in.start, in.end)) {
                    fail("job \"" + job[0] + " " + job[1] + "\" --ties=" + ties + ": tariff-batch wrote \""
                            + new String(in.buffer, in.start, in.end - in.start, StandardCharsets.US_ASCII)
                            + "\", Java \"" + new String(want, 0, length, StandardCharsets.US_ASCII) + "\"");
                }
            }
            assertEquals(false, in.next(), "tariff-batch wrote more lines than jobs");
            done = true;
        } finally {
            // On a failure the writer may wait on a full pipe: end the program first.
            if (!done) process.destroyForcibly();
            try {
                writer.join();
            } catch (RuntimeException e) {
                if (done) throw e;
            }
        }
        assertEquals(0, process.waitFor(), "tariff-batch's exit status");
        // Both sides of the row test must be reached, or the spread is broken.
        if (withRow == 0 || withRow == n) fail(withRow + " of " + n + " jobs had a row");
        System.out.printf("--ties=%s: %d jobs the same, %d with a row%n", ties, n, withRow);
    }

    /** Lines of a stream, each in buffer[start, end) without its line end, read in large blocks. */
    private static final class Lines implements AutoCloseable {
        private final InputStream in;
        byte[] buffer = new byte[1 << 16];
        int start, end, filled, next;

        Lines(InputStream in) {
            this.in = in;
        }

        boolean next() throws IOException {
            for (int scanned = next; ; ) {
                for (int i = scanned; i < filled; ++i) {
                    if (buffer[i] == '\n') {
                        start = next;
                        end = i;
                        next = i + 1;
                        return true;
                    }
                }
                if (next == 0 && filled == buffer.length) throw new IOException("a line of " + filled + " bytes");
                // Keep the partial line, then read more after it.
                System.arraycopy(buffer, next, buffer, 0, filled - next);
                filled -= next;
                next = 0;
                scanned = filled;
                final int got = in.read(buffer, filled, buffer.length - filled);
                if (got < 0) {
                    if (filled != 0) throw new IOException("a last line without its line end");
                    return false;
                }
                filled += got;
            }
        }

        @Override
        public void close() throws IOException {
            in.close();
        }
    }
}
