// The pricing core against the same formula in x87 long double, over fixed
// spreads of inputs across all rows and magnitudes. Prints both and the
// ratio for each spread, and exits 1 when the target is missed.
//
// The target is on the large spread (8 MiB of distinct jobs, read in order),
// which is what a user pays: a stream of different jobs, or one job per run.
// The small spread is replayed so often that the branch predictor learns
// the x87 version's row branches, which no real stream of jobs lets it do;
// it is printed for comparison, with no target.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "charge.hpp"
#include "x87_reference.hpp"

namespace {

struct pair {
    std::int32_t w, d;
};

constexpr int small_spread = 4096;
constexpr int large_spread = 1 << 20;

const std::vector<pair>& inputs(std::int64_t count) {
    static const std::vector<pair> all = [] {
        std::mt19937_64 rng(42);
        std::vector<pair> v;
        for (int i = 0; i < large_spread; ++i) {
            const int length = static_cast<int>(rng() % 32);
            const auto w = static_cast<std::int32_t>(rng() & ((std::uint64_t{1} << length) - 1));
            // Each row equally often, over its whole span.
            static const std::int32_t lo[] = {0, 250, 500, 1000, 2000};
            static const std::int32_t hi[] = {200, 450, 950, 1950, 2147483597};
            const std::size_t row = rng() % 5;
            const auto d = static_cast<std::int32_t>(
                lo[row] + static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(hi[row] - lo[row])));
            v.push_back({i % 2 ? w : -w, d});
        }
        return v;
    }();
    static const std::vector<pair> small(all.begin(), all.begin() + small_spread);
    return count == small_spread ? small : all;
}

// Both prices are measured as calls of the same shape, out of line, as a
// program that prices one job at a time through the library calls them.
[[gnu::noinline]] bool core_price(std::int32_t w, std::int32_t d, float& c) { return tariff::price(w, d, c); }

void integer_core(benchmark::State& state) {
    const std::vector<pair>& in = inputs(state.range(0));
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop idiom
        for (const pair& p : in) {
            float c = 0;
            benchmark::DoNotOptimize(core_price(p.w, p.d, c));
            benchmark::DoNotOptimize(c);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}
BENCHMARK(integer_core)->Arg(small_spread)->Arg(large_spread);

#if TARIFF_HAVE_X87
[[gnu::noinline]] bool x87_price(std::int32_t w, std::int32_t d, float& c) {
    const tariff_test::x87_result r = tariff_test::x87_price(w, d);
    if (r.has_row) c = r.c;
    return r.has_row;
}

void x87_long_double(benchmark::State& state) {
    const std::vector<pair>& in = inputs(state.range(0));
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop idiom
        for (const pair& p : in) {
            float c = 0;
            benchmark::DoNotOptimize(x87_price(p.w, p.d, c));
            benchmark::DoNotOptimize(c);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}
BENCHMARK(x87_long_double)->Arg(small_spread)->Arg(large_spread);
#endif

// Keeps each benchmark's time per pair for the closing ratio.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    ratio_reporter() : ConsoleReporter(OO_Tabular) {}  // plain text, no colour codes

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration) {
                ns_per_pair[r.benchmark_name()] =
                    r.GetAdjustedRealTime() /
                    static_cast<double>(r.run_name.args.empty() ? 1 : std::stoll(r.run_name.args));
            }
        }
    }
    std::map<std::string, double> ns_per_pair;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    constexpr double target = 1.00;  // integer/x87, on the large spread
    int status = 0;
    for (const int spread : {small_spread, large_spread}) {
        char core_name[64];
        char x87_name[64];
        (void)std::snprintf(core_name, sizeof core_name, "integer_core/%d", spread);
        (void)std::snprintf(x87_name, sizeof x87_name, "x87_long_double/%d", spread);
        const auto core = reporter.ns_per_pair.find(core_name);
        const auto x87 = reporter.ns_per_pair.find(x87_name);
        if (core == reporter.ns_per_pair.end()) continue;
        std::printf("%7d pairs: integer core %.2f ns per pair", spread, core->second);
        if (x87 != reporter.ns_per_pair.end()) {
            const double ratio = core->second / x87->second;
            std::printf(", x87 long double %.2f ns, ratio integer/x87 %.2f", x87->second, ratio);
            if (spread == large_spread) {
                const bool met = ratio <= target;
                std::printf(" (target at most %.2f: %s)", target, met ? "met" : "MISSED");
                if (!met) status = 1;
            } else {
                std::printf(" (replayed: no target)");
            }
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    return status;
}
