// Reconciling by amount: stored figures read as amounts in cents, each
// figure's class, and the money totals, exact to the cent.
#include "reconcile.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using tariff::engine::amount_of;
using tariff::engine::cents;
using tariff::engine::decimal_mark;
using tariff::engine::figure_class;
using tariff::engine::text_of;

constexpr cents most = {0x7fffffffffffffffu, 0xffffffffffffffffu};  // 2^127 - 1
constexpr cents least = {0x8000000000000000u, 0};                   // -2^127
const std::string most_text = "1701411834604692317316873037158841057.27";

cents of(std::int64_t v) { return {v < 0 ? ~std::uint64_t{0} : 0, static_cast<std::uint64_t>(v)}; }

// What a spreadsheet, an ERP export or a database may have made of an
// amount, and what is never taken for one.
TEST(Amounts, WritingsOfAnAmount) {
    struct Case {
        const char* text;
        decimal_mark mark;
        std::optional<std::int64_t> cents;
    };
    constexpr auto dot = decimal_mark::dot;
    constexpr auto comma = decimal_mark::comma;
    const Case cases[] = {
        {"1372.00", dot, 137200},
        {"1372", dot, 137200},
        {"1372.5", dot, 137250},
        {"1372.0", dot, 137200},
        {"+1372.00", dot, 137200},
        {"-0.00", dot, 0},
        {" \t1372.00 ", dot, 137200},
        {"1,372.00", dot, 137200},
        {"1,372", dot, 137200},
        {"-1,633,019.63", dot, -163301963},
        {"0.05", dot, 5},
        {"007", dot, 700},  // zero-padded, as fixed-width exports write
        {"1.372,00", comma, 137200},
        {"1372,5", comma, 137250},
        {"1.372", comma, 137200},
        {"-1.633.019,63", comma, -163301963},
        // Never guessed: the other convention, a bare or third decimal,
        // groups not of three, signs and symbols that are not the amount's.
        {"1.372,00", dot, std::nullopt},
        {"1372,5", dot, std::nullopt},
        {"1,372.00", comma, std::nullopt},
        {"1372.001", dot, std::nullopt},
        {"1372.", dot, std::nullopt},
        {".50", dot, std::nullopt},
        {"1,37", dot, std::nullopt},
        {"1,3722", dot, std::nullopt},
        {"1372,000", dot, std::nullopt},  // a first group of four
        {"0,372", dot, std::nullopt},     // a group after a leading zero: 0.372 elsewhere
        {"1,,372", dot, std::nullopt},
        {"1,372,", dot, std::nullopt},
        {"1e3", dot, std::nullopt},
        {"$1372.00", dot, std::nullopt},
        {"1372.00 EUR", dot, std::nullopt},
        {"(5.00)", dot, std::nullopt},
        {"1 372.00", dot, std::nullopt},
        {"--5", dot, std::nullopt},
        {"+-5", dot, std::nullopt},
        {"- 5", dot, std::nullopt},
        {"", dot, std::nullopt},
        {" ", dot, std::nullopt},
        {"-", dot, std::nullopt},
        {"0x10", dot, std::nullopt},
        {"\xd9\xa1", dot, std::nullopt},  // an Arabic-Indic digit
        {"1372.00\r", dot, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<cents> a = amount_of(c.text, c.mark);
        ASSERT_EQ(a.has_value(), c.cents.has_value()) << '"' << c.text << '"';
        if (a) {
            EXPECT_EQ(*a, of(*c.cents)) << '"' << c.text << '"';
        }
    }
}

// 128 bits of cents hold every amount up to 2^127 - 1 either way; one
// cent more is not an amount, never a wrapped one.
TEST(Amounts, TheEdgeOf128Bits) {
    EXPECT_EQ(amount_of(most_text, decimal_mark::dot), most);
    EXPECT_EQ(amount_of("-" + most_text, decimal_mark::dot), -most);
    EXPECT_EQ(amount_of("1,701,411,834,604,692,317,316,873,037,158,841,057.27", decimal_mark::dot), most);
    EXPECT_EQ(amount_of("1701411834604692317316873037158841057.28", decimal_mark::dot), std::nullopt);
    EXPECT_EQ(amount_of("17014118346046923173168730371588410572", decimal_mark::dot), std::nullopt);
    EXPECT_EQ(amount_of(std::string(60, '9'), decimal_mark::dot), std::nullopt);
    // Where the 64-bit accumulator hands over to the 128-bit one.
    EXPECT_EQ(amount_of("99999999999999999.99", decimal_mark::dot), (cents{0, 9999999999999999999u}));
    EXPECT_EQ(amount_of("100000000000000000.00", decimal_mark::dot), (cents{0, 10000000000000000000u}));
    EXPECT_EQ(amount_of("184467440737095516.16", decimal_mark::dot), (cents{1, 0}));  // 2^64 cents
}

TEST(Amounts, TextOfAnAmount) {
    EXPECT_EQ(text_of(of(0)), "0.00");
    EXPECT_EQ(text_of(of(5)), "0.05");
    EXPECT_EQ(text_of(of(-5)), "-0.05");
    EXPECT_EQ(text_of(of(-163301963)), "-1633019.63");
    EXPECT_EQ(text_of(of(1000000005)), "10000000.05");  // zeros inside a group of nine digits
    EXPECT_EQ(text_of(cents{1, 0}), "184467440737095516.16");
    EXPECT_EQ(text_of(most), most_text);
    EXPECT_EQ(text_of(least), "-1701411834604692317316873037158841057.28");
    // Random amounts of every width come back from their text.
    std::mt19937_64 rng(33);
    for (int i = 0; i < 100000; ++i) {
        const int bits = static_cast<int>(rng() % 128);
        cents v{bits > 64 ? rng() >> (128 - bits) : 0, bits >= 64  ? rng()
                                                       : bits == 0 ? 0
                                                                   : rng() >> (64 - bits)};
        if (rng() % 2 == 1) v = -v;
        ASSERT_EQ(amount_of(text_of(v), decimal_mark::dot), v) << text_of(v);
    }
}

// A total says when it is beyond 128 bits instead of wrapping, and is the
// same whatever the order it is added in, in one pass or in parts.
TEST(Amounts, TotalsBeyond128BitsAreSaidSo) {
    tariff::engine::money_total t;
    t.add(most);
    t.add(of(-1));
    t.add(of(1));
    EXPECT_FALSE(t.out_of_range());
    EXPECT_EQ(t.sum, most);
    t.add(of(1));
    EXPECT_TRUE(t.out_of_range());
    t.add(of(-1));  // back in range, exactly
    EXPECT_FALSE(t.out_of_range());
    EXPECT_EQ(t.sum, most);
    tariff::engine::money_total low;
    low.add(-most);
    low.add(of(-1));
    EXPECT_FALSE(low.out_of_range());
    EXPECT_EQ(low.sum, least);
    low.add(of(-1));
    EXPECT_TRUE(low.out_of_range());
    EXPECT_EQ(tariff::engine::money_text(low), "beyond 128 bits of cents");

    // Random amounts of every width, near the limits too: the total of all
    // is the total of the parts in any split, and adding the negated total
    // comes to exactly zero.
    std::mt19937_64 rng(192);
    for (int round = 0; round < 200; ++round) {
        std::vector<cents> amounts;
        for (int i = 0; i < 64; ++i) {
            const int bits = static_cast<int>(rng() % 128);
            cents v{bits > 64 ? rng() >> (128 - bits) : 0, bits >= 64  ? rng()
                                                           : bits == 0 ? 0
                                                                       : rng() >> (64 - bits)};
            if (bits == 127) v.hi &= 0x7fffffffffffffffu;
            amounts.push_back(rng() % 2 == 1 ? -v : v);
        }
        tariff::engine::money_total whole;
        for (const cents& a : amounts) whole.add(a);
        const auto split = static_cast<std::size_t>(rng() % amounts.size());
        tariff::engine::money_total first;
        tariff::engine::money_total second;
        for (std::size_t i = 0; i < amounts.size(); ++i) (i < split ? first : second).add(amounts[i]);
        second.add(first);
        ASSERT_EQ(second.sum, whole.sum);
        ASSERT_EQ(second.top, whole.top);
        whole.add(second.negated());
        ASSERT_EQ(whole.sum, cents{});
        ASSERT_EQ(whole.top, 0u);
    }
}

// The shortcuts of a check: the tie test that saves formatting each
// charge twice, and the lean reading of a text as tariff writes it, each
// against what it replaces, on random binary32 values of every magnitude
// and on every multiple of 1/16 to 2^17, where the ties lie.
TEST(Reconcile, ShortcutsAgreeWithTheFormatter) {
    const auto agrees = [](float c) {
        char even[tariff::charge_text_capacity];
        char away[tariff::charge_text_capacity];
        const std::string_view e(even, tariff::format_charge(c, even, tariff::ties::to_even));
        const std::string_view a(away, tariff::format_charge(c, away, tariff::ties::away_from_zero));
        // c * 200 is exact in binary64 (24 bits times 8): a tie makes it odd.
        const double twice_cents = static_cast<double>(c) * 200;
        EXPECT_EQ(tariff::engine::is_two_decimal_tie(c),
                  std::floor(twice_cents) == twice_cents && std::fmod(twice_cents, 2.0) != 0)
            << c;
        EXPECT_TRUE(e == a || tariff::engine::is_two_decimal_tie(c)) << c;  // the rules differ on ties alone
        EXPECT_EQ(tariff::engine::amount_written(e), amount_of(e, decimal_mark::dot)) << e;
        EXPECT_EQ(tariff::engine::amount_written(a), amount_of(a, decimal_mark::dot)) << a;
        return !::testing::Test::HasFailure();
    };
    std::mt19937 rng(8);
    for (int i = 0; i < 1000000; ++i) {
        const auto c = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (std::isfinite(c) && std::fabs(c) < 1e30f) {
            ASSERT_TRUE(agrees(c));
        }
    }
    for (std::int32_t k = -(1 << 21); k <= (1 << 21); ++k) ASSERT_TRUE(agrees(static_cast<float>(k) / 16));
    ASSERT_TRUE(agrees(0.0f));
    ASSERT_TRUE(agrees(-0.0f));
    ASSERT_TRUE(agrees(std::numeric_limits<float>::denorm_min()));
}

tariff::engine::stored_figure figure(const std::string& text) { return tariff::engine::figure_of(text); }

// Each writing of a stored figure against what tariff writes for its job.
TEST(Reconcile, ClassesOfStoredFigures) {
    struct Case {
        std::int32_t w, d;
        std::string figure;
        decimal_mark mark;
        figure_class kind;
        bool even, away;
    };
    constexpr auto dot = decimal_mark::dot;
    constexpr auto comma = decimal_mark::comma;
    constexpr auto written = figure_class::as_written;
    constexpr auto same = figure_class::same_amount;
    constexpr auto different = figure_class::different_amount;
    constexpr auto text = figure_class::not_an_amount;
    const Case cases[] = {
        {10, 230, "1372.00", dot, written, true, true},
        {10, 230, "1372", dot, same, true, true},
        {10, 230, "1,372.00", dot, same, true, true},
        {10, 230, "+1372.0", dot, same, true, true},
        {10, 230, "1372.01", dot, different, false, false},
        {10, 230, "-1372.00", dot, different, false, false},
        {10, 230, "1372.001", dot, text, false, false},
        {10, 230, "1.372,00", dot, text, false, false},
        {10, 230, "1.372,00", comma, same, true, true},
        {10, 230, "1372,00", comma, same, true, true},
        {10, 230, "1372.00", comma, written, true, true},  // as tariff writes it, whatever the mark
        {10, 230, "", dot, text, false, false},            // nothing where a charge exists
        {10, 230, "N/A", dot, text, false, false},
        {10, 230, "1372.00" + std::string(80, '0'), dot, text, false, false},  // cut: too long for an amount
        // A tie: each rule's amount agrees with that rule alone.
        {8197, 306, "1431629.13", dot, written, false, true},
        {8197, 306, "1431629.12", dot, written, true, false},
        {8197, 306, "1,431,629.13", dot, same, false, true},
        {8197, 306, "1431629.1", dot, different, false, false},
        {-8993, 321, "-1633019.62", dot, written, true, false},
        // No row: tariff writes nothing, and any amount differs.
        {10, -50, "", dot, written, true, true},
        {10, -50, "0.00", dot, different, false, false},
        {10, -50, "x", dot, text, false, false},
        // The reference's -0, written with its sign by every C run-time.
        {-10, 0, "-0.00", dot, written, true, true},
        {-10, 0, "0.00", dot, written, true, true},
        {10, 0, "-0.00", dot, same, true, true},  // +0 has no sign to write; its amount is the same
        {-15, 100, "-0.00", dot, different, false, false},
    };
    for (const Case& c : cases) {
        const tariff::engine::figure_verdict v =
            tariff::engine::judge(tariff::engine::texts_of(c.w, c.d), figure(c.figure), c.mark);
        EXPECT_EQ(v.kind, c.kind) << c.w << " " << c.d << " \"" << c.figure << '"';
        EXPECT_EQ(v.even, c.even) << c.w << " " << c.d << " \"" << c.figure << '"';
        EXPECT_EQ(v.away, c.away) << c.w << " " << c.d << " \"" << c.figure << '"';
        EXPECT_EQ(v.differs(), c.kind == different || c.kind == text);
    }
}

// The tally and its totals over a handful of figures, each class once.
TEST(Reconcile, TallyAndMoneyTotals) {
    tariff::engine::check_counts n;
    const auto add = [&](std::int32_t w, std::int32_t d, const std::string& f) {
        return n.add(tariff::engine::texts_of(w, d), figure(f), decimal_mark::dot);
    };
    add(8197, 306, "1431629.13");  // a tie, as ties away from zero writes it
    add(10, 230, "1,372");         // the same amount
    add(3, 100, "650.01");         // a different amount
    add(10, 230, "n/a");           // not an amount: nothing in the stored totals
    add(10, -50, "2.50");          // an amount where no row applies
    EXPECT_EQ(n.lines, 5u);
    EXPECT_EQ(n.as_written, 1u);
    EXPECT_EQ(n.same_amount, 1u);
    EXPECT_EQ(n.different_amount, 2u);
    EXPECT_EQ(n.not_an_amount, 1u);
    EXPECT_EQ(n.matching(tariff::ties::to_even), 1u);
    EXPECT_EQ(n.matching(tariff::ties::away_from_zero), 2u);
    EXPECT_EQ(text_of(n.stored.sum), "1433653.64");
    EXPECT_EQ(text_of(n.even.sum), "1435023.12");  // 1431629.12 + 1372.00 + 650.00 + 1372.00
    EXPECT_EQ(text_of(n.away.sum), "1435023.13");
    EXPECT_EQ(text_of(n.differing_stored.sum), "652.51");
    EXPECT_EQ(text_of(n.differing_even.sum), "2022.00");
    const std::string even = tariff::engine::check_summary(n, tariff::ties::to_even, "records");
    EXPECT_NE(
        even.find("stored total: 1433653.64\nrecomputed total, ties to even: 1435023.12\n"
                  "difference, recomputed - stored: 1369.48\n"
                  "differing figures, stored total: 652.51\ndiffering figures, recomputed total: 2022.00\n"
                  "differing figures, difference: 1369.49\n"),
        std::string::npos)
        << even;
    const std::string away = tariff::engine::check_summary(n, tariff::ties::away_from_zero, "records");
    EXPECT_NE(
        away.find(
            "recomputed total, ties away from zero: 1435023.13\ndifference, recomputed - stored: 1369.49\n"),
        std::string::npos)
        << away;

    // Figures whose sum leaves 128 bits: the totals say so rather than wrap.
    tariff::engine::check_counts big;
    (void)big.add(tariff::engine::texts_of(10, 230), figure(most_text), decimal_mark::dot);
    EXPECT_FALSE(big.stored.out_of_range());
    (void)big.add(tariff::engine::texts_of(10, 230), figure("0.01"), decimal_mark::dot);
    EXPECT_TRUE(big.stored.out_of_range());
    const std::string beyond = tariff::engine::check_summary(big, tariff::ties::to_even, "records");
    EXPECT_NE(beyond.find("stored total: beyond 128 bits of cents\n"), std::string::npos) << beyond;
    // The difference is exact in its own right: 2744.00 - 2^127 cents.
    EXPECT_NE(beyond.find("difference, recomputed - stored: -1701411834604692317316873037158838313.28\n"),
              std::string::npos)
        << beyond;
    // A record's difference too: 1372.00 + (2^127 - 1) cents is beyond.
    const auto t = tariff::engine::texts_of(10, 230);
    const auto v = tariff::engine::judge(t, figure("-" + most_text), decimal_mark::dot);
    EXPECT_EQ(tariff::engine::money_text(v.difference(t, tariff::ties::to_even)), "beyond 128 bits of cents");
    const auto w = tariff::engine::judge(t, figure(most_text), decimal_mark::dot);
    EXPECT_EQ(tariff::engine::money_text(w.difference(t, tariff::ties::to_even)),
              "-1701411834604692317316873037158839685.27");
}

}  // namespace
