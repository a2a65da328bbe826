// The working of a job, for showing it (the pricing page): what a person
// checks by hand. The charge itself is price's.
#pragma once

#include <bit>
#include <cstdint>

#include "charge.hpp"

namespace tariff {

// w and d adjusted, and the row that applies, where it starts and ends in
// adjusted d, and its factor.
struct working {
    std::int64_t w, d;
    int row;               // 0 to 4, or -1 when no row applies
    std::int64_t first_d;  // the row's first adjusted d
    std::int64_t last_d;   // its last, or -1 for the last row, which has no end
    double factor;         // the row's factor, the binary64 the tariff gives
};

constexpr working working_of(std::int32_t w, std::int32_t d) {
    const std::int64_t aw = adjust<10>(w);
    const std::int64_t ad = adjust<50>(d);
    if (ad < 0) return {aw, ad, -1, 0, 0, 0.0};
    const std::size_t row = detail::row_of(ad);
    const std::int64_t last = row + 1 < detail::row_starts.size() ? detail::row_starts[row + 1] - 1 : -1;
    return {aw,
            ad,
            static_cast<int>(row),
            detail::row_starts[row],
            last,
            std::bit_cast<double>(detail::row_factor_bits[row])};
}

}  // namespace tariff
