// Every binary32 value a charge can take, both signs, written by the C
// interface with both tie rules and by the C library's printf("%.2f"),
// which glibc rounds exactly, ties to even. Ties to even must be printf's
// text; ties away from zero the same, except on exact ties, which are
// found here with binary64 arithmetic (200 * v is exact and odd) and whose
// text is printf's of the value moved away from zero by half a hundredth.
// About a billion values; run on every core. Where the processor has the
// wide line writer of tariff-batch, every group of eight values goes
// through it too, with the same texts expected.
//
// tariff_format_exhaustive          magnitudes 0.25 to 2^62 (all charges)
//                                   and zero, both signs
// tariff_format_exhaustive --all    all 2^32 bit patterns: every finite
//                                   value, the infinities and every NaN
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "format.hpp"
#include "format_wide.hpp"
#include "tariff.h"

namespace {

struct expectation {
    std::string_view even;
    std::string_view away;
    bool tie;
};

// What the formatter must write for bits by each rule: printf's text,
// except that zero of either sign writes 0.00 and that the non-finite
// values, which printf writes in no fixed way, write inf, -inf and nan.
expectation expected(std::uint32_t bits, char (&printed)[64], char (&tie_printed)[64]) {
    if ((bits & 0x7f800000u) == 0x7f800000u) {
        const std::string_view text = (bits & 0x7fffffu) != 0 ? "nan" : (bits >> 31) != 0 ? "-inf" : "inf";
        return {text, text, false};
    }
    if ((bits << 1) == 0) return {"0.00", "0.00", false};
    const double v = std::bit_cast<float>(bits);
    const int n = std::snprintf(printed, sizeof printed, "%.2f", v);
    const std::string_view even = n > 0 ? std::string_view(printed, static_cast<std::size_t>(n)) : "";
    // 24 significant bits times 200 (5 bits): exact in binary64, and an odd
    // integer exactly when v is halfway between two hundredths.
    const double t = 200 * v;
    if (t != std::floor(t) || std::fmod(t, 2.0) == 0) return {even, even, false};
    const int m = std::snprintf(tie_printed, sizeof tie_printed, "%.2f", (t + std::copysign(1.0, t)) / 200);
    return {even, m > 0 ? std::string_view(tie_printed, static_cast<std::size_t>(m)) : "", true};
}

// The lines tariff-batch writes for eight values, where the processor
// has the wide line writer: each text as tariff_format writes it, then
// '\n' (true when they are, or when the wide writer leaves the group).
bool wide_lines_agree(std::uint64_t first, const std::string& even_lines, const std::string& away_lines) {
    float values[8];
    for (std::uint64_t i = 0; i < 8; ++i)
        values[i] = std::bit_cast<float>(static_cast<std::uint32_t>(first + i));
    const unsigned char priced[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    for (const auto& [rule, want] : {std::pair{tariff::ties::to_even, &even_lines},
                                     std::pair{tariff::ties::away_from_zero, &away_lines}}) {
        char lines[8 * (TARIFF_TEXT_SIZE + 1) + 64];
        char* out = lines;
        if (tariff::format_lines_wide(8, values, priced, rule, out) == 0) continue;
        if (std::string_view(lines, static_cast<std::size_t>(out - lines)) != *want) return false;
    }
    return true;
}

// Checks bits in [lo, hi); returns the first that differs, or hi, and
// counts the exact ties. Each group of eight goes through the wide line
// writer too.
std::uint64_t check(std::uint64_t lo, std::uint64_t hi, std::uint64_t& ties) {
    std::string even_lines;
    std::string away_lines;
    for (std::uint64_t b = lo; b < hi; ++b) {
        if ((b - lo) % 8 == 0) {
            even_lines.clear();
            away_lines.clear();
        }
        const auto bits = static_cast<std::uint32_t>(b);
        char printed[64];
        char tie_printed[64];
        const expectation want = expected(bits, printed, tie_printed);
        ties += static_cast<std::uint64_t>(want.tie);
        char even[TARIFF_TEXT_SIZE];
        char away[TARIFF_TEXT_SIZE];
        const std::size_t even_size = tariff_format(std::bit_cast<float>(bits), even);
        const std::size_t away_size =
            tariff_format_ties(std::bit_cast<float>(bits), TARIFF_TIES_AWAY_FROM_ZERO, away);
        if (want.even.empty() || want.away.empty() || want.even != std::string_view(even, even_size) ||
            want.away != std::string_view(away, away_size)) {
            return b;
        }
        even_lines.append(even, even_size).push_back('\n');
        away_lines.append(away, away_size).push_back('\n');
        if ((b - lo) % 8 == 7 && !wide_lines_agree(b - 7, even_lines, away_lines)) {
            std::printf("the wide line writer differs in the eight from 0x%08llx\n",
                        static_cast<unsigned long long>(b - 7));
            return b - 7;
        }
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
    std::atomic<std::uint64_t> ties{0};
    std::vector<std::thread> threads;
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < count; ++t) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < work.size(); i = next++) {
                std::uint64_t slice_ties = 0;
                const std::uint64_t bad = check(work[i].first, work[i].second, slice_ties);
                ties += slice_ties;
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
        char tie_printed[64];
        const expectation want = expected(bits, printed, tie_printed);
        char even[TARIFF_TEXT_SIZE];
        char away[TARIFF_TEXT_SIZE];
        tariff_format(std::bit_cast<float>(bits), even);
        tariff_format_ties(std::bit_cast<float>(bits), TARIFF_TIES_AWAY_FROM_ZERO, away);
        std::printf(
            "differs at 0x%08x: expected %.*s (ties to even) and %.*s (away from zero), wrote %s and %s\n",
            bits, static_cast<int>(want.even.size()), want.even.data(), static_cast<int>(want.away.size()),
            want.away.data(), even, away);
        return 1;
    }
    std::printf("%llu bit patterns on %u threads, %llu of them exact ties: all as expected by both rules\n",
                static_cast<unsigned long long>(total), count, static_cast<unsigned long long>(ties.load()));
    return 0;
}
