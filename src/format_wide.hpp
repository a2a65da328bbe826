// Writing the lines of many charges, eight at a time with x86-64's
// AVX-512 where the processor has it: the same text as format_charge_to.
#pragma once

#include <cstddef>

#include "format.hpp"

namespace tariff {

// Writes the lines of up to n jobs at out, in order: for each, the
// charge's text as format_charge_to writes it when priced[i] is not 0,
// then '\n'. Goes eight at a time and stops before fewer than eight are
// left or before a group with a priced charge it leaves to
// format_charge_to (infinities, NaN, values of 2^64 and more); returns how
// many it wrote (0 where wide formatting is not available), and moves out
// to their end. out needs room for 49 bytes per job.
std::size_t format_lines_wide(std::size_t n, const float* charges, const unsigned char* priced, ties rule,
                              char*& out);

}  // namespace tariff
