// The core's two roundings one at a time, for the tests that check each
// against its reference (the x87, the golden table); the product computes
// both at once.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>

#include "charge.hpp"

namespace tariff_test {

// The charge held at extended precision, before it is stored as binary32:
// (negative ? -1 : 1) * sig * 2^exp, with bit 63 of sig set, or sig zero for
// a zero charge.
struct extended_charge {
    bool negative;
    tariff::binary_value value;
};

// The charge after its one rounding to a 64-bit significand; empty when the
// adjusted d is negative and no tariff row applies.
inline std::optional<extended_charge> charge_extended(std::int32_t w, std::int32_t d) {
    const tariff::detail::exact_charge x = tariff::detail::charge_exact(w, d);
    if (!x.has_row) return std::nullopt;
    if (x.zero) return extended_charge{false, {0, 0}};
    return extended_charge{x.negative, tariff::round_aligned_to_bits(x.sig, x.exp, tariff::extended_bits)};
}

// The extended charge rounded to binary32, ties to even. A zero charge is +0.
inline float to_binary32(const extended_charge& x) {
    if (x.value.sig == 0) return 0.0f;  // never -0: a zero charge has no sign
    return std::bit_cast<float>(tariff::detail::binary32_bits_of(x.negative, x.value));
}

}  // namespace tariff_test
