// Every binary32 value a charge can take, both signs, written by the
// formatter and by the C library's printf("%.2f"), which glibc rounds
// exactly, ties to even. About a billion values; run on every core.
//
// tariff_format_exhaustive          magnitudes 0.25 to 2^62 (all charges)
//                                   and zero, both signs
// tariff_format_exhaustive --all    all 2^32 bit patterns
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "format.hpp"

namespace {

// Non-finite values have no printf counterpart in this format; the
// formatter's own table covers them.
bool finite(std::uint32_t bits) { return (bits & 0x7f800000u) != 0x7f800000u; }

// Checks bits in [lo, hi); returns the first that differs, or hi.
std::uint64_t check(std::uint64_t lo, std::uint64_t hi) {
    for (std::uint64_t b = lo; b < hi; ++b) {
        const auto bits = static_cast<std::uint32_t>(b);
        if (!finite(bits)) continue;
        const float c = std::bit_cast<float>(bits);
        char want[64];
        const int n = std::snprintf(want, sizeof want, "%.2f", static_cast<double>(c));
        char got[tariff::charge_text_capacity];
        const std::size_t length = tariff::format_charge(c, got);
        if (n < 0 || static_cast<std::size_t>(n) != length || std::memcmp(want, got, length) != 0) return b;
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
        const float c = std::bit_cast<float>(bits);
        char got[tariff::charge_text_capacity];
        const std::size_t length = tariff::format_charge(c, got);
        std::printf("differs at 0x%08x: printf %.2f, formatter %.*s\n", bits, static_cast<double>(c),
                    static_cast<int>(length), got);
        return 1;
    }
    std::printf("%llu bit patterns on %u threads: all as printf writes them\n",
                static_cast<unsigned long long>(total), count);
    return 0;
}
