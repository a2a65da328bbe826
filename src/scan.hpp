// Reading w and d the way "%d%d" does in the C locale, in constant memory.
//
// Hand-written because scanf keeps every digit of a number in memory and has
// undefined behaviour when a number does not fit.
#pragma once

#include <cstddef>
#include <cstdint>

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
    const unsigned char* position() const { return pos_; }
    const unsigned char* end() const { return end_; }
    void skip_to(const unsigned char* p) { pos_ = p; }

private:
    const unsigned char* pos_;
    const unsigned char* end_;
};

}  // namespace tariff
