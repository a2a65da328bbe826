#include "format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

std::string formatted(float c) {
    char text[tariff::charge_text_capacity];
    return std::string(text, tariff::format_charge(c, text));
}

TEST(FormatCharge, ExactTwoDecimalsTiesToEven) {
    struct Case {
        float c;
        const char* want;
    };
    const Case cases[] = {
        {0.0f, "0.00"},
        {-0.0f, "0.00"},           // zero has no sign, unlike in printf
        {-FLT_TRUE_MIN, "-0.00"},  // but what rounds to zero keeps its own
        {-0.004999f, "-0.00"},
        {0.5f, "0.50"},
        {0.125f, "0.12"},  // exact ties: to the even last digit
        {0.375f, "0.38"},
        {0.625f, "0.62"},
        {0.875f, "0.88"},
        {-0.125f, "-0.12"},
        {1048576.125f, "1048576.12"},
        {1048576.375f, "1048576.38"},
        {-250.0f, "-250.00"},
        {0.01f, "0.01"},   // 0.0099999997764825820922851562: not a tie
        {0.015f, "0.01"},  // 0.0149999996647238731384277344
        {0.025f, "0.03"},  // 0.0250000003725290298461914062
        {1229.9f, "1229.90"},
        {16777216.0f, "16777216.00"},
        {1e17f, "99999998430674944.00"},  // every integer digit exact
        {109423861052735488.0f, "109423861052735488.00"},
        {4611686018427387904.0f, "4611686018427387904.00"},  // 2^62
        {-4.2e18f, "-4200000002807824384.00"},
        // Not charges, but defined too: the longest text, and non-finite values.
        {-FLT_MAX, "-340282346638528859811704183484516925440.00"},
        {FLT_TRUE_MIN, "0.00"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
        {NAN, "nan"},
        {-NAN, "nan"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatted(c.c), c.want) << c.want;
}

// Only exact ties differ between the rules; away from zero rounds the
// magnitude up, whatever the sign.
TEST(FormatCharge, TieRules) {
    struct Case {
        float c;
        const char* even;
        const char* away;
    };
    const Case cases[] = {
        {0.125f, "0.12", "0.13"},
        {-0.125f, "-0.12", "-0.13"},
        {0.625f, "0.62", "0.63"},
        {0.375f, "0.38", "0.38"},  // ties whose even digit is up
        {-0.875f, "-0.88", "-0.88"},
        {1431629.125f, "1431629.12", "1431629.13"},
        {-1633019.625f, "-1633019.62", "-1633019.63"},
        {1048576.375f, "1048576.38", "1048576.38"},
        // A third decimal of 5 that is no tie: the stored value decides.
        {0.015f, "0.01", "0.01"},  // 0.01499999966...
        {-0.015f, "-0.01", "-0.01"},
        {0.025f, "0.03", "0.03"},  // 0.02500000037...
        {1.005f, "1.00", "1.00"},  // 1.00499999523...
        {2.675f, "2.67", "2.67"},  // 2.67499995232...
        {std::nextafter(0.125f, 1.0f), "0.13", "0.13"},
        {std::nextafter(0.125f, 0.0f), "0.12", "0.12"},
        {std::nextafter(-0.125f, -1.0f), "-0.13", "-0.13"},
        {-0.0f, "0.00", "0.00"},
        {16777216.0f, "16777216.00", "16777216.00"},
        {-INFINITY, "-inf", "-inf"},
    };
    char text[tariff::charge_text_capacity];
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(text, tariff::format_charge(c.c, text, tariff::ties::to_even)), c.even)
            << c.even;
        EXPECT_EQ(std::string(text, tariff::format_charge(c.c, text, tariff::ties::away_from_zero)), c.away)
            << c.even;
    }
}

#ifdef __GLIBC__
// glibc's printf is exact with ties to even: agree with it on random finite
// floats of every magnitude a charge can have, and on any bits at all.
TEST(FormatCharge, AgreesWithGlibcPrintf) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> exp(-3, 62);
    for (int i = 0; i < 300000; ++i) {
        const float c =
            i % 2 ? std::ldexp(static_cast<float>(rng() >> 8), exp(rng) - 24) * (rng() % 2 ? 1.0f : -1.0f)
                  : std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        // printf writes no two decimals for these; by the bits, as
        // -ffast-math lets std::isfinite assume every value is finite.
        if ((std::bit_cast<std::uint32_t>(c) & 0x7f800000u) == 0x7f800000u) continue;
        if (std::bit_cast<std::uint32_t>(c) == 0x80000000u) continue;  // -0: in the table
        char want[64];
        ASSERT_GT(std::snprintf(want, sizeof want, "%.2f", static_cast<double>(c)), 0);
        ASSERT_EQ(formatted(c), want);
    }
}
#endif

}  // namespace
