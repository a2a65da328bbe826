#include "charge.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "charge_stages.hpp"
#include "format.hpp"
#include "hard_case.hpp"
#include "working.hpp"

namespace {

using tariff::price;
using tariff_test::hard_case;
using tariff_test::hard_kind;

// The program's text for an input, or "<none>" when no row applies.
std::string priced(std::int32_t w, std::int32_t d) {
    const std::optional<float> c = price(w, d);
    if (!c) return "<none>";
    char text[tariff::charge_text_capacity];
    return std::string(text, tariff::format_charge(*c, text));
}

TEST(Adjust, AddsAWholeStepUnlessAMultiple) {
    struct Case {
        std::int32_t v, step;
        std::int64_t want;
    };
    const Case cases[] = {
        {13, 10, 23},
        {10, 10, 10},
        {-3, 10, 7},
        {-15, 10, -5},
        {-10, 10, -10},
        {30, 50, 80},
        {230, 50, 280},
        {250, 50, 250},
        {-20, 50, 30},
        {-50, 50, -50},
        {-60, 50, -10},
        {0, 50, 0},
        {2147483647, 10, 2147483657},  // no 32-bit wrap
        {2147483647, 50, 2147483697},
        {-2147483647 - 1, 10, -2147483638},
        {-2147483647 - 1, 50, -2147483598},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.step == 10 ? tariff::adjust<10>(c.v) : tariff::adjust<50>(c.v), c.want)
            << c.v << " " << c.step;
    }
}

// The multiple test is arithmetic of its own; every int32 is checked by
// tariff_adjust_exhaustive, and the ends of the range and a sample here.
TEST(Adjust, MultipleTestAgreesWithTheRemainder) {
    std::vector<std::int32_t> values;
    for (std::int32_t i = 0; i < 2000; ++i) {
        values.push_back(INT32_MIN + i);
        values.push_back(INT32_MAX - i);
        values.push_back(i - 1000);
    }
    std::mt19937 rng(2026);
    for (int i = 0; i < 1000000; ++i) values.push_back(static_cast<std::int32_t>(rng()));
    for (const std::int32_t v : values) {
        ASSERT_EQ(tariff::is_multiple<10>(v), v % 10 == 0) << v;
        ASSERT_EQ(tariff::is_multiple<50>(v), v % 50 == 0) << v;
    }
}

TEST(Price, WorkedExamples) {
    struct Case {
        std::int32_t w, d;
        const char* want;
    };
    const Case cases[] = {
        {10, 230, "1372.00"},
        {10, 100, "500.00"},
        {3, 100, "650.00"},
        {10, 30, "400.00"},
        {-9, -49, "0.50"},
        {-9, 300, "147.00"},
        {-9, 600, "285.00"},
        {-9, 1000, "460.00"},
        {-9, 2000, "900.00"},
        {-9, -3, "23.50"},
        {-3, 100, "350.00"},
        {-15, 100, "-250.00"},
        {-10, 100, "-500.00"},
        {10, -20, "150.00"},
        {10, -50, "<none>"},
        {10, -60, "<none>"},
        {10, 0, "0.00"},
        {0, 100, "0.00"},
        {-15, 0, "0.00"},                      // never -0.00
        {2147483647, 100, "107374182400.00"},  // w + 10 does not wrap
        {10, 2147483647, "9663676416.00"},     // nor d + 50
        {16777207, -48, "16777216.00"},        // 2^24 + 1: a binary32 tie, to even
        {8197, 306, "1431629.12"},             // two-decimal ties, to even
        {2999, 1108, "1602834.12"},
        {-2147483647 - 1, 2147483647, "-2075258790755696640.00"},  // the largest magnitude
        {2147483647, 2147483647, "2075258790755696640.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(priced(c.w, c.d), c.want) << c.w << " " << c.d;
}

// Adjusted d chooses the row; the step can carry an input into the next row.
// Each start is pinned from both sides: the adjusted d just before it, and
// the start itself.
TEST(Price, RowBoundaries) {
    struct Case {
        std::int32_t d;
        const char* want;  // for w = 10
    };
    const Case cases[] = {
        {199, "1245.00"},                                                          // -> 249: row 1, no factor
        {200, "1000.00"},                                                          // stays 200
        {201, "1229.90"},                                                          // -> 251: row 2
        {250, "1225.00"},  {449, "2445.10"},  {450, "2205.00"}, {451, "2379.75"},  // -> 501: row 3
        {500, "2375.00"},                                                          // stays 500: row 3
        {949, "4745.25"},  {951, "4604.60"},                                       // -> 1001: row 4
        {1000, "4600.00"},                                                         // stays 1000: row 4
        {1949, "9195.40"}, {1951, "9004.50"},                                      // -> 2001: row 5
        {2000, "9000.00"},                                                         // stays 2000: row 5
        {-49, "5.00"},     {0, "0.00"},       {-50, "<none>"},  {-51, "<none>"},   // -> -1: no row
    };
    for (const Case& c : cases) EXPECT_EQ(priced(10, c.d), c.want) << c.d;
}

TEST(Working, AdjustedJobAndItsRow) {
    struct Case {
        std::int32_t w, d;
        std::int64_t aw, ad;
        int row;
        std::int64_t first_d, last_d;
        double factor;
    };
    const Case cases[] = {
        {10, 230, 10, 280, 1, 250, 499, 0.98},  // the worked example
        {13, 200, 23, 200, 0, 0, 249, 1.0},
        {10, 201, 10, 251, 1, 250, 499, 0.98},
        {10, 449, 10, 499, 1, 250, 499, 0.98},
        {10, 450, 10, 450, 1, 250, 499, 0.98},
        {10, 451, 10, 501, 2, 500, 999, 0.95},
        {10, 950, 10, 950, 2, 500, 999, 0.95},
        {10, 951, 10, 1001, 3, 1000, 1999, 0.92},
        {10, 1951, 10, 2001, 4, 2000, -1, 0.90},
        {2147483647, 2147483647, 2147483657, 2147483697, 4, 2000, -1, 0.90},
        {-2147483647 - 1, -49, -2147483638, 1, 0, 0, 249, 1.0},
        {10, -50, 10, -50, -1, 0, 0, 0.0},
        {10, -2147483647 - 1, 10, -2147483598, -1, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        const tariff::working got = tariff::working_of(c.w, c.d);
        EXPECT_EQ(got.w, c.aw) << c.w << " " << c.d;
        EXPECT_EQ(got.d, c.ad) << c.w << " " << c.d;
        EXPECT_EQ(got.row, c.row) << c.w << " " << c.d;
        EXPECT_EQ(got.first_d, c.first_d) << c.w << " " << c.d;
        EXPECT_EQ(got.last_d, c.last_d) << c.w << " " << c.d;
        EXPECT_EQ(got.factor, c.factor) << c.w << " " << c.d;  // the literal is the same binary64
        EXPECT_EQ(got.row >= 0, price(c.w, c.d).has_value()) << c.w << " " << c.d;
    }
}

TEST(Price, ZeroChargeIsPositiveZero) {
    for (const std::int32_t w : {-2147483647 - 1, -15, -10, 0, 10}) {
        const std::optional<float> c = price(w, 0);
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(std::bit_cast<std::uint32_t>(*c), 0u) << w;
    }
}

// The golden table, with each case's difficulty checked too: a case that no
// longer exercises what it is named for would pass against a wrong core.
class HardCases : public ::testing::TestWithParam<hard_case> {};

TEST_P(HardCases, MatchExactExpansion) {
    const hard_case& h = GetParam();
    const std::optional<tariff_test::extended_charge> x = tariff_test::charge_extended(h.w, h.d);
    ASSERT_TRUE(x.has_value());
    EXPECT_EQ(x->value.sig, h.extended_sig);
    EXPECT_EQ(x->value.exp, h.extended_exp);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(tariff_test::to_binary32(*x)), h.bits);
    EXPECT_EQ(priced(h.w, h.d), h.text);

    switch (h.kind) {
        case hard_kind::extended_tie:
        case hard_kind::decimal_tie:
            break;  // checked below
        case hard_kind::double_round:
        case hard_kind::binary64_path:
            EXPECT_NE(h.other_bits, h.bits) << "not a hard case";
            break;
    }
    if (h.kind == hard_kind::decimal_tie) {
        // An odd multiple of 1/8: (bits & 0x7fffff | 2^23) * 2^(e-150) with
        // lowest set bit at 2^-3.
        const std::uint32_t sig = (h.bits & 0x7fffffu) | 0x800000u;
        const int exp = static_cast<int>((h.bits >> 23) & 0xffu) - 150;
        int low = exp;
        for (std::uint32_t s = sig; (s & 1u) == 0; s >>= 1) ++low;
        EXPECT_EQ(low, -3) << "not a two-decimal tie";
    }
}

INSTANTIATE_TEST_SUITE_P(Golden, HardCases, ::testing::ValuesIn(tariff_test::hard_cases));

}  // namespace
