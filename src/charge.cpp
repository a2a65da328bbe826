/*
 * Prices a job as a charge rounded once to 64 bits, telling no row from a zero charge, and rounds
 * that extended charge on to binary32.
 */
#include "charge.hpp"

namespace tariff {

std::optional<extended_charge> charge_extended(std::int32_t w, std::int32_t d) {
    const detail::exact_charge x = detail::charge_exact(w, d);
    if (!x.has_row) return std::nullopt;
    // A zero charge carries the sig and exp of some other charge, so its value is built here as
    // unsigned zero.
    if (x.zero) return extended_charge{false, {0, 0}};
    return extended_charge{x.negative, round_aligned_to_bits(x.sig, x.exp, extended_bits)};
}

float to_binary32(const extended_charge& x) {
    if (x.value.sig == 0) return 0.0f;  // never -0: a zero charge has no sign
    return std::bit_cast<float>(detail::binary32_bits_of(x.negative, x.value));
}

}  // namespace tariff
