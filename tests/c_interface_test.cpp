// The C interface as a user links it (the shared library when one is
// built): what each call stores, returns and leaves alone.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tariff.h"

namespace {

// Into a heap buffer of exactly TARIFF_TEXT_SIZE bytes, so that the
// sanitizer build catches a write past it.
std::string formatted(float c) {
    const auto text = std::make_unique<char[]>(TARIFF_TEXT_SIZE);
    const std::size_t n = tariff_format(c, text.get());
    EXPECT_LT(n, std::size_t{TARIFF_TEXT_SIZE});
    EXPECT_EQ(std::strlen(text.get()), n) << "the text ends with its NUL";
    return text.get();
}

TEST(CInterface, PriceStoresTheChargeOnlyWhenARowApplies) {
    struct Case {
        std::int32_t w, d;
        const char* want;  // nullptr: no row
    };
    const Case cases[] = {
        {10, 230, "1372.00"},
        {710600213, 342195348, "109423861052735488.00"},
        {-15, 100, "-250.00"},
        {-15, 0, "0.00"},  // a zero charge is +0
        {-2147483647 - 1, 2147483647, "-2075258790755696640.00"},
        {10, -50, nullptr},
        {2147483647, -2147483647 - 1, nullptr},
    };
    for (const Case& c : cases) {
        constexpr float untouched = 12345.5f;
        float charge = untouched;
        const int r = tariff_price(c.w, c.d, &charge);
        if (c.want == nullptr) {
            EXPECT_EQ(r, 0) << c.w << " " << c.d;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(charge), std::bit_cast<std::uint32_t>(untouched));
        } else {
            EXPECT_EQ(r, 1) << c.w << " " << c.d;
            EXPECT_EQ(formatted(charge), c.want);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(charge) >> 31, c.want[0] == '-' ? 1u : 0u) << "the sign";
        }
        EXPECT_EQ(tariff_price(c.w, c.d, nullptr), r) << "with nowhere to store the charge";
    }
}

TEST(CInterface, FormatWritesEveryFloatWithItsTerminator) {
    struct Case {
        float c;
        const char* want;
    };
    const Case cases[] = {
        {1372.0f, "1372.00"},
        {0.125f, "0.12"},  // ties to even
        {0.375f, "0.38"},
        {0.0f, "0.00"},
        {-0.0f, "0.00"},
        {-0.001f, "-0.00"},
        {-FLT_MAX, "-340282346638528859811704183484516925440.00"},  // the longest
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
        {std::bit_cast<float>(0xffc00001u), "nan"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatted(c.c), c.want);
}

TEST(CInterface, FormatTiesTakesEitherRuleAndRefusesOthers) {
    char text[TARIFF_TEXT_SIZE];
    EXPECT_EQ(tariff_format_ties(0.125f, TARIFF_TIES_TO_EVEN, text), 4u);
    EXPECT_STREQ(text, "0.12");
    EXPECT_EQ(tariff_format_ties(-0.125f, TARIFF_TIES_AWAY_FROM_ZERO, text), 5u);
    EXPECT_STREQ(text, "-0.13");
    EXPECT_EQ(tariff_format_ties(1431629.125f, TARIFF_TIES_AWAY_FROM_ZERO, text), 10u);
    EXPECT_STREQ(text, "1431629.13");
    for (const int unknown : {-1, 2, 100}) {
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(tariff_format_ties(0.125f, unknown, text), 0u) << unknown;
        EXPECT_STREQ(text, "") << unknown;
    }
}

// The names are exact: a near miss is no rule, and never the default.
TEST(CInterface, TiesNamedKnowsExactlyTheTwoNames) {
    struct Case {
        std::string_view name;
        int want;
    };
    const Case cases[] = {
        {"even", TARIFF_TIES_TO_EVEN},
        {"away", TARIFF_TIES_AWAY_FROM_ZERO},
        {"", -1},
        {"EVEN", -1},
        {"eve", -1},
        {"evens", -1},
        {" away", -1},
        {std::string_view("even\0", 5), -1},
        {std::string_view("away\0x", 6), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(tariff_ties_named(c.name.data(), c.name.size()), c.want) << c.name;
    EXPECT_EQ(tariff_ties_named("even", 3), -1);  // the length counts, not a NUL
    EXPECT_EQ(tariff_ties_named(nullptr, 0), -1);
}

// The bulk call is the single call, job by job: the same charges, NaN and
// 0 where no row applies, and the count of the priced.
TEST(CInterface, PriceManyIsPriceForEachJob) {
    std::mt19937 rng(11);
    std::vector<std::int32_t> w(10007);
    std::vector<std::int32_t> d(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        // Small and full-range values, and d around the rows and below zero.
        w[i] = static_cast<std::int32_t>(i % 3 == 0 ? rng() : rng() % 20001) - (i % 3 == 0 ? 0 : 10000);
        d[i] = static_cast<std::int32_t>(i % 5 == 0 ? rng() : rng() % 2400) - (i % 5 == 0 ? 0 : 200);
    }
    std::vector<float> charges(w.size());
    std::vector<unsigned char> priced(w.size(), 7);
    const std::size_t count = tariff_price_many(w.size(), w.data(), d.data(), charges.data(), priced.data());

    std::size_t want_count = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        float want = 0;
        const int r = tariff_price(w[i], d[i], &want);
        want_count += static_cast<std::size_t>(r);
        ASSERT_EQ(priced[i], r) << i;
        if (r == 1) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(charges[i]), std::bit_cast<std::uint32_t>(want)) << i;
        } else {  // a NaN, by its bits: -ffast-math builds assume there are none
            ASSERT_EQ(std::bit_cast<std::uint32_t>(charges[i]) & 0x7fc00000u, 0x7fc00000u) << i;
        }
    }
    EXPECT_EQ(count, want_count);
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, w.size());

    // Without the flags, the same charges.
    std::vector<float> again(w.size());
    EXPECT_EQ(tariff_price_many(w.size(), w.data(), d.data(), again.data(), nullptr), count);
    EXPECT_EQ(std::memcmp(again.data(), charges.data(), charges.size() * sizeof(float)), 0);
    // And nothing at all: no pointer is read.
    EXPECT_EQ(tariff_price_many(0, nullptr, nullptr, nullptr, nullptr), 0u);
}

TEST(CInterface, VersionOfTheLibraryIsTheHeaders) {
    EXPECT_STREQ(tariff_version(), TARIFF_VERSION_STRING);
    char parts[32];
    ASSERT_GT(std::snprintf(parts, sizeof parts, "%d.%d.%d", TARIFF_VERSION_MAJOR, TARIFF_VERSION_MINOR,
                            TARIFF_VERSION_PATCH),
              0);
    EXPECT_STREQ(parts, TARIFF_VERSION_STRING);
    EXPECT_EQ(TARIFF_VERSION_NUMBER,
              TARIFF_VERSION_MAJOR * 10000 + TARIFF_VERSION_MINOR * 100 + TARIFF_VERSION_PATCH);
}

}  // namespace
