// Money in whole cents, exactly: stored figures read as decimal amounts,
// and totals of them. No floating point anywhere: a total of ten million
// charges near 10^18 is exact to the cent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tariff::engine {

// A signed 128-bit count of cents, two's complement in two halves: 32-bit
// targets have no 128-bit integer type, and totals must come out the same
// everywhere. 64 bits would not do: ten million charges near 10^18 are
// 10^27 cents.
struct cents {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;

    friend constexpr bool operator==(const cents&, const cents&) = default;
    constexpr bool negative() const { return (hi >> 63) != 0; }
};

constexpr cents operator+(cents a, cents b) {
    const std::uint64_t lo = a.lo + b.lo;
    return {a.hi + b.hi + static_cast<std::uint64_t>(lo < a.lo), lo};
}
constexpr cents operator-(cents a) { return cents{~a.hi, ~a.lo} + cents{0, 1}; }
constexpr cents operator-(cents a, cents b) { return a + -b; }

// A total of amounts, exact whatever their order: kept in 192 bits (64
// more than an amount, room for 2^64 of them), and said to be beyond 128
// bits only when the total itself is, rather than wrapped into a plausible
// wrong one. So parts added apart, on several threads or workers, give the
// total of one pass.
struct money_total {
    cents sum;              // the low 128 bits
    std::uint64_t top = 0;  // bits 128 to 191, two's complement

    void add(cents v) {
        const cents s = sum + v;
        const bool carry = s.hi < sum.hi || (s.hi == sum.hi && s.lo < sum.lo);
        top += static_cast<std::uint64_t>(carry) + (v.negative() ? ~std::uint64_t{0} : 0);
        sum = s;
    }
    void add(const money_total& other) {
        add(other.sum);
        top += other.top + (other.sum.negative() ? 1 : 0);  // other's sign extension was counted in add()
    }
    // -this, as a total.
    money_total negated() const {
        money_total n;
        n.sum = cents{~sum.hi, ~sum.lo};
        n.top = ~top;
        const cents one{0, 1};
        const cents s = n.sum + one;
        n.top += static_cast<std::uint64_t>(s.hi == 0 && s.lo == 0);
        n.sum = s;
        return n;
    }
    bool out_of_range() const { return top != (sum.negative() ? ~std::uint64_t{0} : 0); }
};

// How a stored figure marks its decimals: 1,372.00 (the default, as
// spreadsheets write it in English) or 1.372,00 (as European exports do).
enum class decimal_mark : unsigned char { dot, comma };

// The amount a stored figure writes, in cents, or none when it is not an
// amount. An amount is: blanks (spaces, tabs) allowed around it; an
// optional sign; whole digits, either plain (leading zeros allowed) or
// grouped in threes by the grouping mark (1,372 with the dot mark; the
// first group of one to three digits, not starting with 0); then optionally
// the decimal mark and one or two decimals. Nothing else is guessed at:
// three decimals, a bare mark (1372. or .50), an exponent, a currency sign,
// parentheses, the other convention's marks, or an amount of more than
// 2^127 - 1 cents either way (one range for both signs) are none.
std::optional<cents> amount_of(std::string_view text, decimal_mark mark);

// The amount of a text as tariff writes it (an optional minus, digits, a
// dot and two decimals), read without the general grammar: what each
// record of a check reads once.
cents amount_written(std::string_view text);

// The text of an amount, two decimals with the dot: "-1633019.63", "0.00".
std::string text_of(cents amount);

}  // namespace tariff::engine
