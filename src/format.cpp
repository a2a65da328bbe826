#include "format.hpp"

#include <bit>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace tariff {

std::size_t format_charge(float c, char (&out)[charge_text_capacity]) {
    // By its bits: -ffast-math lets std::isnan assume there is no NaN.
    if ((std::bit_cast<std::uint32_t>(c) & 0x7fffffffu) > 0x7f800000u) {  // to_chars keeps a NaN's sign
        std::memcpy(out, "nan", 3);
        return 3;
    }
    // to_chars with a precision is exact and locale-independent, where the
    // C libraries' printf differ on ties and on long integer parts.
    const std::to_chars_result r =
        std::to_chars(out, out + charge_text_capacity, static_cast<double>(c), std::chars_format::fixed, 2);
    assert(r.ec == std::errc{});  // the capacity holds every float
    return static_cast<std::size_t>(r.ptr - out);
}

}  // namespace tariff
