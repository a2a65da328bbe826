// Pricing many jobs at once: the bulk call behind every interface that
// prices arrays (the C library, tariff-batch, Python, WebAssembly).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tariff {

// Prices jobs 0 to n - 1 into charges, each as price prices it, and
// returns how many have a row. Where no row applies the charge is a quiet
// NaN (its bits no_row_bits); priced, when not null, gets 1 for each job
// with a row and 0 for the rest. Eight at a time where the kernels allow.
std::size_t price_many(std::size_t n, const std::int32_t* w, const std::int32_t* d, float* charges,
                       unsigned char* priced);

// The AVX-512 part of price_many: jobs 0 to n - 1, eight at a time, each
// stored as the bits price_bits gives; returns how many it priced: n
// rounded down to a multiple of eight, or 0 where that tier is not active
// (active_kernels). The caller prices the rest. Tested apart.
std::size_t price_many_wide(std::size_t n, const std::int32_t* w, const std::int32_t* d, float* charges);

}  // namespace tariff
