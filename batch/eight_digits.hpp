// Decimal digits eight bytes at a time, in one 64-bit word (SWAR: SIMD
// within a register), with no branch per digit. The technique is the one
// simdjson and fast_float use to parse eight digits at once
// (parse_eight_digits_unrolled), after Wojciech Muła's and Daniel Lemire's
// write-ups; the constants below are derived where they are used.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tariff::batch::detail {

// Every byte of a word set to b.
constexpr std::uint64_t bytes_of(std::uint8_t b) { return 0x0101010101010101u * b; }

// Eight bytes with the first as the lowest, whatever the byte order.
// Compilers make the swap one instruction, and on little-endian machines
// nothing.
inline std::uint64_t load_eight(const unsigned char* p) {
    std::uint64_t x = 0;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::big) {  // std::byteswap is C++23
        x = (x & 0x00ff00ff00ff00ffu) << 8 | (x >> 8 & 0x00ff00ff00ff00ffu);
        x = (x & 0x0000ffff0000ffffu) << 16 | (x >> 16 & 0x0000ffff0000ffffu);
        x = x << 32 | x >> 32;
    }
    return x;
}

// How many of the 8 bytes in x (first byte lowest) are digits before the
// first that is not. Per byte b, ('9' + 1) = 0x3a:
// - b + (0x80 - 0x3a) = b + 0x46 reaches the top bit (0x80) exactly when
//   b > '9' (for b < 0x80; larger b have it already, or carry out);
// - b - '0' = b - 0x30 borrows, setting the top bit, exactly when b < '0'.
// A carry or a borrow only disturbs the bytes above it, which come after
// the first non-digit and do not count.
inline int leading_digits(std::uint64_t x) {
    constexpr std::uint64_t top_bits = bytes_of(0x80);
    const std::uint64_t not_digit = ((x + bytes_of(0x80 - ('9' + 1))) | (x - bytes_of('0'))) & top_bits;
    // The top bit stands in for a ninth byte, so that the count needs no
    // test for zero (which an old x86 target would make a branch).
    return (std::countr_zero(not_digit | 0x8000000000000000u) + static_cast<int>(not_digit == 0)) / 8;
}

// The value of the first n (1 to 8) digit bytes of x (first byte lowest).
// Shifted so that they fill the top n bytes, the bytes below read as
// leading zeros, and the last digit is the top byte. Then neighbours
// combine, high part first in the lower lane, three times:
// - bytes:   lane = lo + 10 * hi     with 10 * 2^8 + 1     = 2561
// - 16 bits: lane = lo + 100 * hi    with 100 * 2^16 + 1   = 6553601
// - 32 bits: lane = lo + 10^4 * hi   with 10^4 * 2^32 + 1  = 42949672960001
// Each multiply adds hi * k into the upper lane's position, the shift moves
// the sum down; every sum (at most 99, 9999, 99999999) fits its lane.
inline std::uint32_t leading_value(std::uint64_t x, int n) {
    x <<= 8 * (8 - n);
    x = ((x & bytes_of(0x0f)) * (10 * (1u << 8) + 1)) >> 8;
    x = ((x & 0x00ff00ff00ff00ffu) * (100 * (std::uint64_t{1} << 16) + 1)) >> 16;
    return static_cast<std::uint32_t>(((x & 0x0000ffff0000ffffu) * (10000 * (std::uint64_t{1} << 32) + 1)) >>
                                      32);
}

}  // namespace tariff::batch::detail
