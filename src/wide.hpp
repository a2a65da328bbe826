// Unsigned 128-bit integers, just wide enough for the exact charge.
//
// Hand-written rather than unsigned __int128 because 32-bit targets have no
// 128-bit integer type, and the charge must be computed the same way there.
#pragma once

#include <cstdint>

namespace tariff {

struct u128 {
    std::uint64_t hi;
    std::uint64_t lo;
};

// The exact product of a < 2^63 and b < 2^53 (a charge's magnitude and a
// factor's significand), schoolbook on 32-bit halves. At these widths no
// partial sum reaches 2^64: with a = ah * 2^32 + al and b = bh * 2^32 + bl,
// ah < 2^31 and bh < 2^21, so mid < 2^63 + 2^53 + 2^32. No carry is
// tracked, which makes it cheaper than a full 64 x 64 product.
constexpr u128 mul_63x53_portable(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t mask = 0xffffffffu;
    const std::uint64_t ah = a >> 32, al = a & mask;
    const std::uint64_t bh = b >> 32, bl = b & mask;
    const std::uint64_t ll = al * bl;
    const std::uint64_t mid = ah * bl + al * bh + (ll >> 32);
    return {ah * bh + (mid >> 32), (mid << 32) | (ll & mask)};
}

// The exact product a * b of a left-aligned charge magnitude a (even: the
// magnitude is below 2^63) and a factor's left-aligned significand b (a
// multiple of 2^11: it has 53 bits). One instruction where the compiler has
// a 128-bit type and the machine a wide multiply; elsewhere (32-bit targets
// and WebAssembly, where the 128-bit type is a call into the compiler's
// run-time) (a / 2) * (b / 2^11) * 2^12 with the product above, which needs
// no carries. The portable form is tested against the native one.
constexpr u128 mul_aligned(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__) && !defined(__wasm__)
    __extension__ using native = unsigned __int128;
    const native p = static_cast<native>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    const u128 p = mul_63x53_portable(a >> 1, b >> 11);
    return {p.hi << 12 | p.lo >> 52, p.lo << 12};
#endif
}

}  // namespace tariff
