// Writing the charge with two decimals.
#pragma once

#include <cstddef>

namespace tariff {

// Room for any binary32 value: FLT_MAX has 39 integer digits, so the
// longest text is a sign, 39 digits, the point and two decimals (43).
constexpr std::size_t charge_text_capacity = 48;

// Writes c as printf("%.2f", (double)c) does on a conforming C library in
// the C locale: the exact value rounded to two decimals, exact ties to even,
// except that zero of either sign writes 0.00. Defined for every float;
// infinities and NaN write inf, -inf and nan.
// Returns the length; no terminator is written.
std::size_t format_charge(float c, char (&out)[charge_text_capacity]);

// The same into a buffer with room for charge_text_capacity bytes, such as
// a line of a larger output; returns the end of the text.
char* format_charge_to(float c, char* out);

}  // namespace tariff
