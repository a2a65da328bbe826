// Writing the charge with two decimals.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tariff {

// Room for any binary32 value: FLT_MAX has 39 integer digits, so the
// longest text is a sign, 39 digits, the point and two decimals (43).
constexpr std::size_t charge_text_capacity = 48;

// How a value exactly halfway between two two-decimal results is written:
// the C run-time library's own rule, which differs between libraries
// (tariff.h tells which writes which).
enum class ties : unsigned char {
    to_even,         // the even last digit: 0.125 writes 0.12
    away_from_zero,  // the larger magnitude: 0.125 writes 0.13, -0.125 writes -0.13
};

// The rule of a name as every interface spells it: "even" or "away";
// nothing for any other text.
std::optional<ties> ties_named(std::string_view name);

// Writes c as printf("%.2f", (double)c) does in the C locale: the exact
// value rounded to two decimals, exact ties by `rule`, except that zero of
// either sign writes 0.00. Defined for every float; infinities and NaN
// write inf, -inf and nan. Returns the length; no terminator is written.
std::size_t format_charge(float c, char (&out)[charge_text_capacity], ties rule = ties::to_even);

// The same into a buffer with room for charge_text_capacity bytes, such as
// a line of a larger output; returns the end of the text.
char* format_charge_to(float c, char* out, ties rule = ties::to_even);

}  // namespace tariff
