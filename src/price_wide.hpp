// Pricing eight jobs at once with x86-64's AVX-512, where the processor has
// it: the same steps as price_bits, lane by lane, for the bulk call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tariff {

// The charges of jobs 0 to n - 1, eight at a time, each stored as the
// bits price_bits gives (a quiet NaN for no row); returns how many it
// priced: n rounded down to a multiple of eight, or 0 where wide pricing is
// not available (has_avx512). The caller prices the rest.
std::size_t price_many_wide(std::size_t n, const std::int32_t* w, const std::int32_t* d, float* charges);

}  // namespace tariff
