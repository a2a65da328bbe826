// The fast path: lines of the common shape read straight from memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "eight_digits.hpp"
#include "scan.hpp"

namespace tariff::batch {

// A number as read_line reads it, in the shape plain lines have: a sign or
// none and 1 to 15 digits, from two 8-byte loads. Returns the end, or
// nullptr for anything else (no digits, 16 or more, out of range). Reads 17
// bytes from p.
inline const unsigned char* read_plain_number(const unsigned char* p, std::int32_t& out) {
    const bool negative = *p == '-';
    p += static_cast<int>(negative || *p == '+');  // without a branch: signs are unpredictable
    std::uint64_t eight = detail::load_eight(p);
    const int n = detail::leading_digits(eight);
    if (n == 0) return nullptr;
    std::uint64_t magnitude = detail::leading_value(eight, n);
    p += n;
    if (n == 8) {  // more digits may follow, and only from 10 can it be out of range
        static constexpr std::uint64_t powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
        eight = detail::load_eight(p);
        const int more = detail::leading_digits(eight);
        if (more == 8) return nullptr;
        if (more != 0) magnitude = magnitude * powers[more] + detail::leading_value(eight, more);
        p += more;
        if (magnitude > tariff::detail::int32_limit - 1 + static_cast<std::uint64_t>(negative))
            return nullptr;
    }
    const auto m32 = static_cast<std::uint32_t>(magnitude);
    const std::uint32_t sign_mask = 0u - static_cast<std::uint32_t>(negative);
    out = static_cast<std::int32_t>((m32 ^ sign_mask) - sign_mask);
    return p;
}

// The bytes a plain line may need: two numbers and their separator, CR, LF.
constexpr std::size_t plain_line_reach = 2 * 17 + 3;

// The common shape of a line, straight from memory: two plain numbers, one
// blank or comma between them, then "\n" or "\r\n". Returns the end of the
// line, or nullptr for any other shape (other blanks, long numbers, errors),
// which read_line then reads. read_line alone decides what a line means;
// this only recognises lines that it accepts, with the same numbers (the
// fuzzer holds the two to that). Reads up to plain_line_reach bytes from p.
inline const unsigned char* read_plain_line(const unsigned char* p, std::int32_t& w, std::int32_t& d) {
    p = read_plain_number(p, w);
    if (p == nullptr || !(*p == ' ' || *p == ',' || *p == '\t')) return nullptr;
    p = read_plain_number(p + 1, d);
    if (p == nullptr) return nullptr;
    p += static_cast<int>(*p == '\r');
    return *p == '\n' ? p + 1 : nullptr;
}

}  // namespace tariff::batch
