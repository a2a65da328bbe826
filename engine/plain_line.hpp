// The fast path: lines of the common shape, read from a window's bits.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "eight_digits.hpp"
#include "scan.hpp"

namespace tariff::engine {

namespace detail {

// Per byte 0x0f from index 16 on: the 16 bytes from index n keep the last
// n bytes of 16 (the digits of a number n long, right-aligned), and of each
// only the low nibble, which is a digit's value.
inline constexpr unsigned char last_bytes_nibbles[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f,
};

// The value of the n (0 to 10) digits that end at end, which has 10
// readable bytes before it, with no branch on n: the last eight as one
// word, masked, and the two before them, which are all a 32-bit number
// can have there, as a 16-bit pair.
inline std::uint64_t value_ending_at(const unsigned char* end, int n) {
    const unsigned char* mask = last_bytes_nibbles + 16 - 10 + n;
    std::uint16_t pair = 0;
    std::memcpy(&pair, end - 10, 2);
    std::uint16_t pair_mask = 0;
    std::memcpy(&pair_mask, mask, 2);
    const unsigned high = static_cast<unsigned>(pair & pair_mask);
    // first byte the tens, whatever the byte order of the load
    const unsigned first = std::endian::native == std::endian::little ? high & 0x0f : high >> 8;
    const unsigned second = std::endian::native == std::endian::little ? high >> 8 : high & 0x0f;
    const std::uint64_t low = load_eight(end - 8) & load_eight(mask + 2);
    return (first * 10 + second) * std::uint64_t{100000000} + value_of_eight(low);
}

// The number of a magnitude in the 32-bit range and its sign, by a mask:
// signs are unpredictable.
inline std::int32_t signed_of(std::uint64_t magnitude, bool negative) {
    const std::uint32_t sign_mask = 0u - static_cast<std::uint32_t>(negative);
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(magnitude) ^ sign_mask) - sign_mask);
}

}  // namespace detail

// The common shape of a line: a sign or none and 1 to 10 digits, one
// blank or comma, a sign or none and 1 to 10 digits, then "\n" or "\r\n"
// with the '\n' at `newline`. digits has bit i set when p[i] is a digit,
// for every byte of the window that holds the line, and no bits past it.
// Reads from 10 bytes before p to the '\n', and, on a line that is not
// plain, up to two bytes after the window. Returns false for any other shape
// (other blanks, long numbers, out of range), which read_line then reads:
// read_line alone decides what a line means; this only recognises lines
// that it accepts, with the same numbers (the fuzzer holds the two to
// that).
//
// No branch depends on the numbers: their lengths and signs in real files
// are as random as their values, and a mispredicted branch costs more than
// the work it would skip. Everything is computed, then checked at once.
inline bool read_plain_line(const unsigned char* p, std::uint64_t digits, const unsigned char* newline,
                            std::int32_t& w, std::int32_t& d) {
    const bool w_negative = *p == '-';
    const int w_sign = static_cast<int>(w_negative || *p == '+');
    const int w_length = std::countr_one(digits >> w_sign);
    const unsigned char* const w_end = p + w_sign + w_length;
    const bool separated = *w_end == ' ' || *w_end == ',' || *w_end == '\t';
    const unsigned char* const d_start = w_end + 1;
    const bool d_negative = *d_start == '-';
    const int d_sign = static_cast<int>(d_negative || *d_start == '+');
    // A w that fills the window leaves no bits for d (and a shift by 64).
    const auto d_at = static_cast<int>(d_start - p) + d_sign;
    const std::uint64_t d_digits = d_at < 64 ? digits >> d_at : 0;
    const int d_length = std::countr_one(d_digits);
    const unsigned char* const d_end = d_start + d_sign + d_length;
    const unsigned char* const line_end = d_end + static_cast<int>(*d_end == '\r');

    // A length past 10 is refused below; clamped, it keeps the reads
    // inside the mask's table and the line.
    const std::uint64_t w_magnitude = detail::value_ending_at(w_end, std::min(w_length, 10));
    const std::uint64_t d_magnitude = detail::value_ending_at(d_end, std::min(d_length, 10));
    constexpr std::uint64_t limit = tariff::detail::int32_limit - 1;  // + 1 when negative
    const bool plain = separated & (line_end == newline) & (static_cast<unsigned>(w_length) - 1 < 10u) &
                       (static_cast<unsigned>(d_length) - 1 < 10u) & (w_magnitude <= limit + w_negative) &
                       (d_magnitude <= limit + d_negative);
    if (!plain) return false;
    w = detail::signed_of(w_magnitude, w_negative);
    d = detail::signed_of(d_magnitude, d_negative);
    return true;
}

}  // namespace tariff::engine
