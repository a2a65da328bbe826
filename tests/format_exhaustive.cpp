// Every binary32 value a charge can take, both signs, written by the C
// interface's tariff_format and by the C library's printf("%.2f"), which
// glibc rounds exactly, ties to even. About a billion values; run on every
// core.
//
// tariff_format_exhaustive          magnitudes 0.25 to 2^62 (all charges)
//                                   and zero, both signs
// tariff_format_exhaustive --all    all 2^32 bit patterns: every finite
//                                   value, the infinities and every NaN
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "tariff.h"

namespace {

// What the formatter must write for bits: printf's text, except that zero
// of either sign writes 0.00 and that the non-finite values, which printf
// writes in no fixed way, write inf, -inf and nan.
std::string_view expected(std::uint32_t bits, char (&printed)[64]) {
    if ((bits & 0x7f800000u) == 0x7f800000u) {
        return (bits & 0x7fffffu) != 0 ? "nan" : (bits >> 31) != 0 ? "-inf" : "inf";
    }
    if ((bits << 1) == 0) return "0.00";
    const int n =
        std::snprintf(printed, sizeof printed, "%.2f", static_cast<double>(std::bit_cast<float>(bits)));
    return n > 0 ? std::string_view(printed, static_cast<std::size_t>(n)) : std::string_view();
}

// Checks bits in [lo, hi); returns the first that differs, or hi.
std::uint64_t check(std::uint64_t lo, std::uint64_t hi) {
    for (std::uint64_t b = lo; b < hi; ++b) {
        const auto bits = static_cast<std::uint32_t>(b);
        char printed[64];
        const std::string_view want = expected(bits, printed);
        char got[TARIFF_TEXT_SIZE];
        const std::size_t length = tariff_format(std::bit_cast<float>(bits), got);
        if (want.empty() || want != std::string_view(got, length)) return b;
    }
    return hi;
}

}  // namespace

int main(int argc, char** argv) {
    const bool all = argc > 1 && std::strcmp(argv[1], "--all") == 0;
    // Ranges of bit patterns: magnitudes [0.25, 2^62) and zero, each sign.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    if (all) {
        ranges.emplace_back(0, std::uint64_t{1} << 32);
    } else {
        for (const std::uint64_t sign : {std::uint64_t{0}, std::uint64_t{0x80000000u}}) {
            ranges.emplace_back(sign, sign + 1);
            ranges.emplace_back(sign + 0x3e800000u, sign + 0x5e800000u);
        }
    }
    // Slices small enough to share the work evenly.
    constexpr std::uint64_t slice = 1 << 22;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> work;
    std::uint64_t total = 0;
    for (const auto& [lo, hi] : ranges) {
        total += hi - lo;
        for (std::uint64_t b = lo; b < hi; b += slice) work.emplace_back(b, std::min(hi, b + slice));
    }
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> first_bad{~std::uint64_t{0}};
    std::vector<std::thread> threads;
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < count; ++t) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < work.size(); i = next++) {
                const std::uint64_t bad = check(work[i].first, work[i].second);
                if (bad != work[i].second) {
                    std::uint64_t seen = first_bad.load();
                    while (bad < seen && !first_bad.compare_exchange_weak(seen, bad)) {
                    }
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    if (first_bad.load() != ~std::uint64_t{0}) {
        const auto bits = static_cast<std::uint32_t>(first_bad.load());
        char printed[64];
        const std::string_view want = expected(bits, printed);
        char got[TARIFF_TEXT_SIZE];
        tariff_format(std::bit_cast<float>(bits), got);
        std::printf("differs at 0x%08x: expected %.*s, tariff_format wrote %s\n", bits,
                    static_cast<int>(want.size()), want.data(), got);
        return 1;
    }
    std::printf("%llu bit patterns on %u threads: all as expected\n", static_cast<unsigned long long>(total),
                count);
    return 0;
}
