// Reading w and d the way "%d%d" does in the C locale, in constant memory.
//
// Hand-written because scanf keeps every digit of a number in memory and has
// undefined behaviour when a number does not fit.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tariff {

enum class scan_status {
    ok,
    not_two_numbers,  // the input does not begin with two integers
    out_of_range,     // a number does not fit in a signed 32-bit integer
};

struct scanned {
    scan_status status;
    std::int32_t w;
    std::int32_t d;
};

namespace detail {

constexpr bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

constexpr std::uint64_t int32_limit = 0x80000000u;  // |INT32_MIN|

// Eight digits at a time, for a fast path over bytes in memory (the batch
// program's plain lines). The loads take the first byte as the lowest.
constexpr bool eight_at_a_time = std::endian::native == std::endian::little;

// How many of the 8 bytes in x (first byte lowest) are digits before the
// first that is not. A byte below '0' borrows and one above '9' carries into
// its top bit; either only disturbs the bytes above it, which do not count.
inline int leading_digits(std::uint64_t x) {
    const std::uint64_t not_digit =
        ((x + 0x4646464646464646u) | (x - 0x3030303030303030u)) & 0x8080808080808080u;
    // The top bit stands in for a ninth byte, so that the count needs no
    // test for zero (which an old x86 target would make a branch).
    return (std::countr_zero(not_digit | 0x8000000000000000u) + static_cast<int>(not_digit == 0)) / 8;
}

// The value of the first n (1 to 8) digit bytes of x (first byte lowest),
// moved up so that the bytes below read as zeros, then combined into 2, 4
// and 8 digits with three multiplications.
inline std::uint32_t leading_value(std::uint64_t x, int n) {
    x <<= 8 * (8 - n);
    x = ((x & 0x0f0f0f0f0f0f0f0fu) * 2561) >> 8;
    x = ((x & 0x00ff00ff00ff00ffu) * 6553601) >> 16;
    return static_cast<std::uint32_t>(((x & 0x0000ffff0000ffffu) * 42949672960001u) >> 32);
}

// Reads one optionally signed decimal integer that starts at the next byte.
// The byte after its last digit is left unread.
template <class Source>
scan_status read_number(Source& in, std::int32_t& out) {
    bool negative = false;
    if (in.peek() == '+' || in.peek() == '-') {
        negative = in.peek() == '-';
        in.advance();
    }
    if (!is_digit(in.peek())) return scan_status::not_two_numbers;

    // Saturate instead of storing digits: leading zeros cost nothing and a
    // number of any length takes constant memory. Past the limit the value
    // sticks at limit + 1, which 64 bits hold after one more digit.
    std::uint64_t magnitude = 0;
    for (int c = in.peek(); is_digit(c); c = in.peek()) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > int32_limit) magnitude = int32_limit + 1;
        in.advance();
    }
    if (magnitude > (negative ? int32_limit : int32_limit - 1)) return scan_status::out_of_range;
    const auto m32 = static_cast<std::uint32_t>(magnitude);
    out = negative ? static_cast<std::int32_t>(0u - m32) : static_cast<std::int32_t>(m32);
    return scan_status::ok;
}

// The same after optional white space, as "%d" reads.
template <class Source>
scan_status read_int(Source& in, std::int32_t& out) {
    while (is_space(in.peek())) in.advance();
    return read_number(in, out);
}

}  // namespace detail

// Source: int peek() gives the next byte (0..255) or -1 at the end without
// consuming it; void advance() consumes it.
template <class Source>
scanned scan_two(Source& in) {
    scanned s{scan_status::ok, 0, 0};
    s.status = detail::read_int(in, s.w);
    if (s.status == scan_status::ok) s.status = detail::read_int(in, s.d);
    return s;
}

// A Source over bytes in memory.
class memory_source {
public:
    memory_source(const unsigned char* data, std::size_t size) : pos_(data), end_(data + size) {}
    int peek() const { return pos_ == end_ ? -1 : *pos_; }
    void advance() { ++pos_; }
    static bool failed() { return false; }  // memory is always read whole
    const unsigned char* position() const { return pos_; }
    const unsigned char* end() const { return end_; }
    void skip_to(const unsigned char* p) { pos_ = p; }

private:
    const unsigned char* pos_;
    const unsigned char* end_;
};

}  // namespace tariff
