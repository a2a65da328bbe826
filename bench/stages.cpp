// Where tariff-batch's time goes, per job, on one thread and with no I/O:
// reading lines into numbers, pricing them, writing the charges' lines,
// and the three together as the program runs them. Best of ROUNDS passes
// over the whole file, in memory.
// Usage: tariff_stages_bench JOBS_FILE [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "lines.hpp"
#include "price_many.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

// Runs f once per round and keeps the shortest wall time in seconds. Starting from 1e30, the first
// round always replaces it, and rounds of zero or less return 1e30.
template <class F>
double best_seconds(int rounds, F&& f) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto start = clock_type::now();
        f();
        best = std::min(best, std::chrono::duration<double>(clock_type::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        (void)std::fprintf(stderr, "usage: tariff_stages_bench JOBS_FILE [ROUNDS]\n");
        return 2;
    }
    // Five rounds unless a second argument is given; strtol reads text that is not a number as 0.
    const int rounds = argc > 2 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 5;
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<unsigned char> file_bytes((std::istreambuf_iterator<char>(file)), {});
    // The file's bytes are copied into a padded block so that the scanners may load windows past
    // both ends.
    const tariff::engine::padded_block block =
        tariff::engine::padded_block::copy_of(file_bytes.data(), file_bytes.size());
    const tariff::engine::padded_view bytes = block.view(file_bytes.size());
    using namespace tariff::engine;

    // The whole file as numbers, read once, for the later stages.
    std::vector<std::int32_t> w(bytes.size() / 4 + chunk_jobs);
    std::vector<std::int32_t> d(w.size());
    std::size_t jobs = 0;
    const auto read_all = [&] {
        tariff::memory_source in(bytes.data(), bytes.size());
        tariff::scan_status status = tariff::scan_status::ok;
        jobs = 0;
        // Stops at the end of the input or at the first bad status; jobs grows across calls, so
        // each chunk lands after the one before.
        while (status == tariff::scan_status::ok && in.peek() != -1)
            jobs += read_lines(in, chunk_jobs, w.data() + jobs, d.data() + jobs, status);
        if (status != tariff::scan_status::ok) {
            (void)std::fprintf(stderr, "a bad line after %zu jobs\n", jobs);
            std::exit(1);
        }
    };
    // read_all sets jobs back to zero each round, so each round rewrites the same slots, and the
    // later stages use the count from the last round.
    const double read = best_seconds(rounds, read_all);

    std::vector<float> charges(jobs);
    std::vector<unsigned char> priced(jobs);
    // Prices in chunks of at most chunk_jobs, the last one holding what remains (jobs - i).
    const double price = best_seconds(rounds, [&] {
        for (std::size_t i = 0; i < jobs; i += chunk_jobs) {
            const std::size_t n = std::min(chunk_jobs, jobs - i);
            tariff::price_many(n, w.data() + i, d.data() + i, charges.data() + i, priced.data() + i);
        }
    });

    // max_line_output bytes per job, so write_lines never runs out of room.
    std::vector<char> text(jobs * max_line_output);
    std::size_t text_size = 0;
    const double format = best_seconds(rounds, [&] {
        char* p = text.data();
        for (std::size_t i = 0; i < jobs; i += chunk_jobs) {
            const std::size_t n = std::min(chunk_jobs, jobs - i);
            p = write_lines(p, n, charges.data() + i, priced.data() + i, tariff::ties::to_even);
        }
        // Every round writes the same bytes, so the size from the last round stands for all of
        // them.
        text_size = static_cast<std::size_t>(p - text.data());
    });

    output_buffer out;
    const double all = best_seconds(rounds, [&] {
        // Emptied each round, so after the last round out holds exactly one pass's output for the
        // check below.
        out.clear();
        (void)price_lines(bytes, out);
    });
    // Only byte-equal output passes, so price_lines must write what the separate stages wrote with
    // ties to even.
    if (out.size() != text_size || !std::equal(text.data(), text.data() + text_size, out.data())) {
        (void)std::fprintf(stderr, "the stages and the whole wrote different output\n");
        return 1;
    }

    // For example, 0.05 s over 10,000,000 jobs is 5 ns per job.
    const auto per_job = [&](double s) { return s / static_cast<double>(jobs) * 1e9; };
    std::printf("%zu jobs, %zu bytes in, %zu out, one thread, best of %d:\n", jobs, bytes.size(), text_size,
                rounds);
    std::printf("  read   %6.2f ns/job\n  price  %6.2f ns/job\n  write  %6.2f ns/job\n", per_job(read),
                per_job(price), per_job(format));
    std::printf("  all    %6.2f ns/job (%.3f s)\n", per_job(all), all);
    return 0;
}
