// Rounding of a value that is not left-aligned, for the tests: the product
// only rounds values that its own arithmetic has aligned.
#pragma once

#include <bit>

#include "rounding.hpp"

namespace tariff_test {

// Leading zero bits; 128 for zero.
constexpr int countl_zero(tariff::u128 n) {
    return n.hi != 0 ? std::countl_zero(n.hi) : 64 + std::countl_zero(n.lo);
}

// n << s for s in [0, 128].
constexpr tariff::u128 shift_left(tariff::u128 n, int s) {
    if (s == 0) return n;
    if (s >= 128) return {0, 0};
    if (s >= 64) return {n.lo << (s - 64), 0};
    return {(n.hi << s) | (n.lo >> (64 - s)), n.lo << s};
}

// round_aligned_to_bits for any sig > 0.
constexpr tariff::binary_value round_to_bits(tariff::u128 sig, int exp, int bits) {
    const int zeros = countl_zero(sig);
    return tariff::round_aligned_to_bits(shift_left(sig, zeros), exp - zeros, bits);
}

}  // namespace tariff_test
