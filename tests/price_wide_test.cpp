// The eight-lane kernel against price_bits, the one-job core, bit for bit:
// on the golden hard cases, the edges of the input range and of every row,
// a dense sweep of small jobs and random jobs over all rows and
// magnitudes. Skipped where the processor has no AVX-512; there the bulk
// call is the one-job core.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "charge.hpp"
#include "hard_case.hpp"
#include "kernels.hpp"
#include "price_many.hpp"

namespace {

// Prices the jobs with the kernel (n a multiple of eight) and reports the
// first that differs from price_bits.
void expect_same_as_core(const std::vector<std::int32_t>& w, const std::vector<std::int32_t>& d) {
    ASSERT_EQ(w.size() % 8, 0u);
    std::vector<float> charges(w.size());
    ASSERT_EQ(tariff::price_many_wide(w.size(), w.data(), d.data(), charges.data()), w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &charges[i], sizeof bits);
        ASSERT_EQ(bits, tariff::price_bits(w[i], d[i])) << "job " << w[i] << ' ' << d[i];
    }
}

// Jobs padded to a multiple of eight with the first job.
void pad(std::vector<std::int32_t>& w, std::vector<std::int32_t>& d) {
    while (w.size() % 8 != 0) {
        w.push_back(w.front());
        d.push_back(d.front());
    }
}

class PriceWide : public ::testing::Test {
protected:
    void SetUp() override {
        if (tariff::best_kernels() != tariff::kernels::avx512)
            GTEST_SKIP() << "this processor has no AVX-512";
    }
};

TEST_F(PriceWide, HardCases) {
    std::vector<std::int32_t> w;
    std::vector<std::int32_t> d;
    for (const tariff_test::hard_case& h : tariff_test::hard_cases) {
        w.push_back(h.w);
        d.push_back(h.d);
    }
    pad(w, d);
    expect_same_as_core(w, d);
}

// Every pair of values near the ends of the 32-bit range, near zero and
// near each row's start, in every lane position.
TEST_F(PriceWide, EdgesOfTheRangeAndTheRows) {
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    std::vector<std::int32_t> values = {lowest,       lowest + 1,  lowest + 9, lowest + 10,
                                        highest - 10, highest - 9, highest};
    for (std::int32_t v = -60; v <= 60; ++v) values.push_back(v);
    for (const std::int64_t start : tariff::detail::row_starts) {
        for (std::int64_t v = start - 60; v <= start + 10; ++v)
            values.push_back(static_cast<std::int32_t>(v));
    }
    std::vector<std::int32_t> w;
    std::vector<std::int32_t> d;
    for (const std::int32_t a : values) {
        for (const std::int32_t b : values) {
            w.push_back(a);
            d.push_back(b);
        }
    }
    pad(w, d);
    expect_same_as_core(w, d);
    // Shifted by one lane, so that each job meets another lane.
    w.erase(w.begin());
    d.erase(d.begin());
    w.push_back(w.front());
    d.push_back(d.front());
    expect_same_as_core(w, d);
}

TEST_F(PriceWide, EverySmallJob) {
    std::vector<std::int32_t> w;
    std::vector<std::int32_t> d;
    for (std::int32_t a = -400; a <= 400; ++a) {
        for (std::int32_t b = -120; b <= 2100; ++b) {
            w.push_back(a);
            d.push_back(b);
        }
    }
    pad(w, d);
    expect_same_as_core(w, d);
}

// Bit lengths spread evenly, so that every magnitude of charge is met.
TEST_F(PriceWide, RandomJobsOverAllRowsAndMagnitudes) {
    std::mt19937_64 rng(8);
    const auto spread = [&] {
        const int bits = static_cast<int>(rng() % 33);
        const auto v = static_cast<std::int32_t>(bits == 0 ? 0 : rng() >> (64 - bits));
        return rng() % 8 == 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v)) : v;
    };
    std::vector<std::int32_t> w(1 << 22);
    std::vector<std::int32_t> d(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        w[i] = spread();
        d[i] = rng() % 2 == 0 ? spread() : static_cast<std::int32_t>(rng() % 2200) - 100;
    }
    expect_same_as_core(w, d);
}

}  // namespace

#include <cfloat>

namespace {

// The binary64 shortcut of WebAssembly's bulk call: wherever it answers,
// its answer is the core's, over every small job of typical sizes, the
// edges, the hard cases and random jobs of all magnitudes; and it answers
// for nearly all typical jobs, or it would be no shortcut.
#if FLT_EVAL_METHOD == 0
void expect_binary64_agrees(std::int32_t w, std::int32_t d, std::uint64_t& answered) {
    std::uint32_t bits = 0;
    if (!tariff::charge_bits_by_binary64(w, d, bits)) return;
    ++answered;
    ASSERT_EQ(bits, tariff::price_bits(w, d)) << "job " << w << ' ' << d;
}

TEST(Binary64Shortcut, AgreesWithTheCoreWhereItAnswers) {
    std::uint64_t answered = 0;
    std::uint64_t typical = 0;
    for (std::int32_t w = -2100; w <= 2100; ++w) {
        for (std::int32_t d = -120; d <= 6000; ++d) {
            expect_binary64_agrees(w, d, answered);
            if (HasFatalFailure()) return;
            ++typical;
        }
    }
    EXPECT_GT(answered, typical * 9 / 10) << "the shortcut answers too seldom to be one";
    for (const tariff_test::hard_case& h : tariff_test::hard_cases)
        expect_binary64_agrees(h.w, h.d, answered);
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    for (const std::int32_t w : {lowest, lowest + 9, -1, 0, 1, 9, highest - 9, highest}) {
        for (const std::int32_t d : {lowest, -50, -49, 0, 1, 249, 1951, 1999, 2000, highest}) {
            expect_binary64_agrees(w, d, answered);
        }
    }
    std::mt19937_64 rng(53);
    for (int i = 0; i < (1 << 22); ++i) {
        const int bits = static_cast<int>(rng() % 33);
        const auto w = static_cast<std::int32_t>(bits == 0 ? 0 : rng() >> (64 - bits));
        const int d_bits = static_cast<int>(rng() % 33);
        const auto d = static_cast<std::int32_t>(d_bits == 0 ? 0 : rng() >> (64 - d_bits));
        expect_binary64_agrees(rng() % 4 == 0 ? -w : w, rng() % 8 == 0 ? -d : d, answered);
        if (HasFatalFailure()) return;
    }
}
#else
TEST(Binary64Shortcut, AgreesWithTheCoreWhereItAnswers) {
    GTEST_SKIP() << "binary64 arithmetic here is done in a wider format (FLT_EVAL_METHOD != 0)";
}
#endif

}  // namespace
