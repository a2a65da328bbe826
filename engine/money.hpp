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

// A sum that says when it left the 128-bit range, rather than wrapping into
// a plausible wrong total; once out, it stays out.
struct money_total {
    cents sum;
    bool out_of_range = false;

    void add(cents v) {
        const cents s = sum + v;
        // Two addends of one sign overflow exactly when the sum has the other.
        out_of_range = out_of_range || (v.negative() == sum.negative() && s.negative() != v.negative());
        sum = s;
    }
    void add(const money_total& other) {
        add(other.sum);
        out_of_range = out_of_range || other.out_of_range;
    }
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
// parentheses, the other convention's marks, or an amount beyond 128 bits
// of cents are none.
std::optional<cents> amount_of(std::string_view text, decimal_mark mark);

// The amount of a text as tariff writes it (an optional minus, digits, a
// dot and two decimals), read without the general grammar: what each
// record of a check reads once.
cents amount_written(std::string_view text);

// The text of an amount, two decimals with the dot: "-1633019.63", "0.00".
std::string text_of(cents amount);

}  // namespace tariff::engine
