// The Java library on 10 million jobs in one JVM against the formula a Java
// developer writes inline (double arithmetic, a (float) cast, and
// String.format("%.2f") for the text): best of ROUNDS after a warm-up
// round, pricing alone and pricing with the texts; and how many of the
// inline formula's charges and texts are wrong. Exits 1 when the bulk call
// is slower than the inline formula at either.
//
// Usage: java -cp tariff.jar bench/JavaBench.java JOBS_FILE [ROUNDS]
// (JOBS_FILE as bench/gen_jobs.py writes it.)
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.function.IntSupplier;
import org.tariff.Tariff;
import org.tariff.Ties;

public class JavaBench {
    /** What a developer writes first: the tariff in binary64, stored as float; NaN for no row. */
    static float inlinePrice(int w, int d) {
        final long aw = w % 10 != 0 ? w + 10L : w;
        final long ad = d % 50 != 0 ? d + 50L : d;
        if (ad < 0) return Float.NaN;
        final double rate = ad < 250 ? 1.0 : ad < 500 ? 0.98 : ad < 1000 ? 0.95 : ad < 2000 ? 0.92 : 0.90;
        return (float) (aw * 0.5 * ad * rate);
    }

    static String inlineText(float c) {
        return String.format("%.2f", (double) c);
    }

    static double best(int rounds, IntSupplier run) {
        double best = Double.MAX_VALUE;
        int sink = 0;
        for (int r = 0; r <= rounds; ++r) { // round 0 warms up
            final long start = System.nanoTime();
            sink += run.getAsInt();
            final double seconds = (System.nanoTime() - start) / 1e9;
            if (r > 0) best = Math.min(best, seconds);
        }
        if (sink == 42) System.out.print("");
        return best;
    }

    public static void main(String[] args) throws IOException {
        final int rounds = args.length > 1 ? Integer.parseInt(args[1]) : 5;
        final int[][] jobs = read(Path.of(args[0]));
        final int[] w = jobs[0], d = jobs[1];
        final int n = w.length;
        final float[] charges = new float[n], inline = new float[n];
        final String[] texts = new String[n], inlineTexts = new String[n];

        final double bulk = best(rounds, () -> {
            Tariff.priceMany(w, d, charges);
            return Float.floatToRawIntBits(charges[n - 1]);
        });
        final double plain = best(rounds, () -> {
            for (int i = 0; i < n; ++i) inline[i] = inlinePrice(w[i], d[i]);
            return Float.floatToRawIntBits(inline[n - 1]);
        });
        final double bulkTexts = best(rounds, () -> {
            Tariff.textMany(w, d, Ties.EVEN, texts);
            return texts[n - 1] == null ? 0 : texts[n - 1].length();
        });
        // String.format is slow: a tenth of the jobs, scaled up.
        final int sample = n / 10;
        final double plainTexts = best(Math.min(rounds, 3), () -> {
            for (int i = 0; i < sample; ++i) {
                final float c = inlinePrice(w[i], d[i]);
                inlineTexts[i] = Float.isNaN(c) ? null : inlineText(c);
            }
            return inlineTexts[sample - 1] == null ? 0 : inlineTexts[sample - 1].length();
        }) * n / sample;

        long wrongCharges = 0, wrongTexts = 0, sampleWithRow = 0;
        for (int i = 0; i < n; ++i) {
            if (Float.floatToRawIntBits(inline[i]) != Float.floatToRawIntBits(charges[i])
                    && !(Float.isNaN(inline[i]) && Float.isNaN(charges[i]))) ++wrongCharges;
            if (i >= sample || texts[i] == null) continue;
            ++sampleWithRow;
            if (!texts[i].equals(inlineTexts[i])) ++wrongTexts;
        }
        System.out.printf("jobs: %d in one JVM (%s), best of %d after a warm-up%n", n,
                System.getProperty("java.vm.version"), rounds);
        System.out.printf("price:        Tariff.priceMany %.3f s (%.1f ns/job), inline double formula %.3f s (%.1f ns/job)%n",
                bulk, bulk * 1e9 / n, plain, plain * 1e9 / n);
        System.out.printf("with texts:   Tariff.textMany  %.3f s (%.1f ns/job), inline + String.format %.3f s (%.1f ns/job; "
                + "timed on %d jobs)%n", bulkTexts, bulkTexts * 1e9 / n, plainTexts, plainTexts * 1e9 / n, sample);
        System.out.printf("inline formula wrong: %d of %d charges (bits), %d of %d texts (the first %d jobs)%n",
                wrongCharges, n, wrongTexts, sampleWithRow, sample);
        boolean met = true;
        if (bulk > plain) {
            System.out.println("MISSED: priceMany slower than the inline formula");
            met = false;
        }
        if (bulkTexts > plainTexts) {
            System.out.println("MISSED: textMany slower than the inline formula with String.format");
            met = false;
        }
        if (met) System.out.println("target met: the bulk calls at least as fast as the inline formula");
        System.exit(met ? 0 : 1);
    }

    static int[][] read(Path file) throws IOException {
        final byte[] bytes = Files.readAllBytes(file);
        int lines = 0;
        for (final byte b : bytes) lines += b == '\n' ? 1 : 0;
        final int[] w = new int[lines], d = new int[lines];
        int at = 0;
        for (int i = 0; i < lines; ++i) {
            final long[] v = new long[2];
            for (int k = 0; k < 2; ++k) {
                boolean negative = false;
                if (bytes[at] == '-') {
                    negative = true;
                    ++at;
                }
                long x = 0;
                while (bytes[at] >= '0' && bytes[at] <= '9') x = x * 10 + (bytes[at++] - '0');
                v[k] = negative ? -x : x;
                ++at; // the blank, then the line end
            }
            w[i] = (int) v[0];
            d[i] = (int) v[1];
        }
        return new int[][] {w, d};
    }
}
