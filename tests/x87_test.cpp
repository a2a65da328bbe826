// The core against the x87 hardware, the arithmetic the tariff is defined
// by. Only where long double is the x87 extended format; skipped elsewhere.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include "charge.hpp"
#include "charge_stages.hpp"
#include "hard_case.hpp"
#include "x87_reference.hpp"

namespace {

#if TARIFF_HAVE_X87

void expect_same(std::int32_t w, std::int32_t d) {
    const tariff_test::x87_result want = tariff_test::x87_price(w, d);
    const std::optional<tariff_test::extended_charge> got = tariff_test::charge_extended(w, d);
    ASSERT_EQ(got.has_value(), want.has_row) << w << " " << d;
    if (!got) {
        float untouched = 7.0f;
        ASSERT_FALSE(tariff::price(w, d, untouched)) << w << " " << d;
        ASSERT_EQ(untouched, 7.0f) << w << " " << d;
        return;
    }
    const float c = tariff_test::to_binary32(*got);
    // The product's own path, which composes the same steps without branches.
    float priced = 0;
    ASSERT_TRUE(tariff::price(w, d, priced)) << w << " " << d;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(priced), std::bit_cast<std::uint32_t>(c)) << w << " " << d;
    // Zero compares as a value: the x87 gives -0 for a negative w, the core +0.
    if (want.c == 0.0f) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(c), 0u) << w << " " << d;
        ASSERT_EQ(std::signbit(want.c), tariff::reference_charge_is_negative_zero(w, d)) << w << " " << d;
    } else {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(c), std::bit_cast<std::uint32_t>(want.c)) << w << " " << d;
    }

    // The 64-bit intermediate, too: the x87 layout is a 64-bit significand
    // with explicit leading bit, then sign and 15-bit biased exponent.
    unsigned char raw[sizeof(long double)] = {};
    std::memcpy(raw, &want.extended, 10);
    std::uint64_t x87_sig = 0;
    std::memcpy(&x87_sig, raw, 8);
    const int x87_exp = ((raw[9] & 0x7f) << 8 | raw[8]) - 16383 - 63;
    // Both are normalised: bit 63 set, or the whole significand zero.
    ASSERT_EQ(got->value.sig, x87_sig) << w << " " << d;
    if (x87_sig != 0) {
        ASSERT_EQ(got->value.exp, x87_exp) << w << " " << d;
        ASSERT_EQ(got->negative, (raw[9] & 0x80) != 0) << w << " " << d;
    }
}

// A random int32 whose magnitude is spread evenly over bit lengths.
std::int32_t spread(std::mt19937_64& rng) {
    const int length = static_cast<int>(rng() % 32);
    const auto magnitude = static_cast<std::int64_t>(rng() & ((std::uint64_t{1} << length) - 1));
    return static_cast<std::int32_t>(rng() % 2 ? magnitude : -magnitude);
}

TEST(X87, RandomPairsOverAllRowsAndMagnitudes) {
    tariff_test::x87_extended_mode mode;
    long count = 16000000;
    if (const char* env = std::getenv("TARIFF_X87_PAIRS")) count = std::strtol(env, nullptr, 10);
    std::mt19937_64 rng(20261211);
    for (long i = 0; i < count; ++i) {
        const std::int32_t w = spread(rng);
        // Half near the row bounds, half over the whole range.
        const std::int32_t d = i % 2 ? static_cast<std::int32_t>(rng() % 2200) - 100 : spread(rng);
        expect_same(w, d);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(X87, EdgesOfTheInputRange) {
    tariff_test::x87_extended_mode mode;
    const std::int32_t edges[] = {-2147483647 - 1,
                                  -2147483647,
                                  -2147483639,
                                  -2147483638,
                                  -1,
                                  0,
                                  1,
                                  9,
                                  10,
                                  11,
                                  49,
                                  50,
                                  51,
                                  199,
                                  200,
                                  249,
                                  250,
                                  449,
                                  451,
                                  999,
                                  1999,
                                  2147483597,
                                  2147483598,
                                  2147483637,
                                  2147483638,
                                  2147483647};
    for (const std::int32_t w : edges) {
        for (const std::int32_t d : edges) expect_same(w, d);
    }
}

// Which zero charges the reference forms as -0 (which a C run-time writes
// -0.00): those of a negative adjusted w and an adjusted d of 0.
TEST(X87, SignOfAZeroCharge) {
    tariff_test::x87_extended_mode mode;
    struct Case {
        std::int32_t w, d;
    };
    const Case cases[] = {{-10, 0}, {-15, 0}, {-2147483647 - 1, 0}, {-3, 0},  {-9, 0},
                          {0, 0},   {10, 0},  {-15, 100},           {0, -49}, {-10, -1}};
    for (const Case& c : cases) {
        const tariff_test::x87_result want = tariff_test::x87_price(c.w, c.d);
        ASSERT_TRUE(want.has_row) << c.w << " " << c.d;
        EXPECT_EQ(want.c == 0.0f && std::signbit(want.c), tariff::reference_charge_is_negative_zero(c.w, c.d))
            << c.w << " " << c.d;
        expect_same(c.w, c.d);
    }
}

TEST(X87, HardCases) {
    tariff_test::x87_extended_mode mode;
    for (const tariff_test::hard_case& h : tariff_test::hard_cases) {
        expect_same(h.w, h.d);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(tariff_test::x87_price(h.w, h.d).c), h.bits)
            << h.w << " " << h.d;
    }
}

#else

// Reported as skipped, each by its name, rather than missing.
constexpr const char* no_x87 = "long double is not the x87 format here";
TEST(X87, RandomPairsOverAllRowsAndMagnitudes) { GTEST_SKIP() << no_x87; }
TEST(X87, EdgesOfTheInputRange) { GTEST_SKIP() << no_x87; }
TEST(X87, HardCases) { GTEST_SKIP() << no_x87; }
TEST(X87, SignOfAZeroCharge) { GTEST_SKIP() << no_x87; }

#endif

}  // namespace
