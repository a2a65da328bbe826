// Decimal digits eight bytes at a time, in one 64-bit word (SWAR: SIMD
// within a register), with no branch per digit. The technique is the one
// simdjson and fast_float use to parse eight digits at once
// (parse_eight_digits_unrolled), after Wojciech Muła's and Daniel Lemire's
// write-ups; the constants below are derived where they are used.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tariff::engine::detail {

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

// The value of eight digit values (0 to 9), one per byte, the first byte
// lowest and most significant (leading zeros are zero bytes). Neighbours
// combine, high part first in the lower lane, three times:
// - bytes:   lane = lo + 10 * hi     with 10 * 2^8 + 1     = 2561
// - 16 bits: lane = lo + 100 * hi    with 100 * 2^16 + 1   = 6553601
// - 32 bits: lane = lo + 10^4 * hi   with 10^4 * 2^32 + 1  = 42949672960001
// Each multiply adds hi * k into the upper lane's position, the shift moves
// the sum down; every sum (at most 99, 9999, 99999999) fits its lane.
inline std::uint64_t value_of_eight(std::uint64_t x) {
    x = ((x * (10 * (1u << 8) + 1)) >> 8) & 0x00ff00ff00ff00ffu;
    x = ((x * (100 * (std::uint64_t{1} << 16) + 1)) >> 16) & 0x0000ffff0000ffffu;
    return (x * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
}

}  // namespace tariff::engine::detail
