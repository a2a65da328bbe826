// Lines of jobs in, lines of charges out, with no I/O: shared by the batch
// program's threads, its tests and the fuzzer.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "charge.hpp"
#include "format.hpp"
#include "scan.hpp"
#include "tariff.h"

namespace tariff::batch {

constexpr bool is_blank(int c) { return c == ' ' || c == '\t'; }

template <class Source>
bool skip_blanks(Source& in) {
    bool any = false;
    for (; is_blank(in.peek()); in.advance()) any = true;
    return any;
}

// Blanks, or one comma with optional blanks around it: whether either was
// there.
template <class Source>
bool skip_separator(Source& in) {
    bool separated = skip_blanks(in);
    if (in.peek() == ',') {
        in.advance();
        skip_blanks(in);
        separated = true;
    }
    return separated;
}

// Optional blanks, an optional '\r', and the '\n' or the end of the input:
// whether the line ends there.
template <class Source>
bool read_line_end(Source& in) {
    skip_blanks(in);
    if (in.peek() == '\r') in.advance();
    if (in.peek() == '\n') {
        in.advance();
        return true;
    }
    return in.peek() == -1;
}

// Reads one line: optional blanks, w, a separator, d, and the line's end.
// Numbers as "%d" reads them, in the 32-bit range. On an error the rest of
// the line is left unread.
template <class Source>
scan_status read_line(Source& in, std::int32_t& w, std::int32_t& d) {
    skip_blanks(in);
    scan_status s = detail::read_number(in, w);
    if (s != scan_status::ok) return s;
    if (!skip_separator(in)) return scan_status::not_two_numbers;
    s = detail::read_number(in, d);
    if (s != scan_status::ok) return s;
    return read_line_end(in) ? scan_status::ok : scan_status::not_two_numbers;
}

// The longest output line: a charge's text and its '\n'.
constexpr std::size_t max_line_output = charge_text_capacity + 1;

// Writes the output line of one job at out, which has room for
// max_line_output bytes: the charge as the program writes it, or nothing
// when no row applies, then '\n'. Returns the end.
inline char* write_job(char* out, std::int32_t w, std::int32_t d, ties rule = ties::to_even) {
    float c = 0;
    if (price(w, d, c)) out = format_charge_to(c, out, rule);
    *out++ = '\n';
    return out;
}

// Output lines gathered in memory, growing only when a line might not fit.
class output_buffer {
public:
    // Room for `bytes` more at the end, where writing starts.
    char* space(std::size_t bytes) {
        if (bytes_.size() - used_ < bytes) bytes_.resize(std::max(bytes_.size() * 2 + 4096, used_ + bytes));
        return bytes_.data() + used_;
    }
    char* line_space() { return space(max_line_output); }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - bytes_.data()); }
    void append(std::string_view text) {
        if (bytes_.size() - used_ < text.size())
            bytes_.resize(std::max(bytes_.size() * 2, used_ + text.size()));
        std::memcpy(bytes_.data() + used_, text.data(), text.size());
        used_ += text.size();
    }
    const char* data() const { return bytes_.data(); }
    std::size_t size() const { return used_; }
    void clear() { used_ = 0; }

private:
    std::vector<char> bytes_;
    std::size_t used_ = 0;
};

namespace detail {

// Eight digits at a time, for the fast path over plain lines: eight bytes
// with the first as the lowest, whatever the byte order. Compilers make
// the swap one instruction, and on little-endian machines nothing.
inline std::uint64_t load_eight(const unsigned char* p) {
    std::uint64_t x = 0;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::big) {
        x = (x & 0x00ff00ff00ff00ffu) << 8 | (x >> 8 & 0x00ff00ff00ff00ffu);
        x = (x & 0x0000ffff0000ffffu) << 16 | (x >> 16 & 0x0000ffff0000ffffu);
        x = x << 32 | x >> 32;
    }
    return x;
}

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

}  // namespace detail

struct lines_result {
    std::uint64_t lines;  // lines priced, in order
    scan_status status;   // not ok: line `lines + 1` is bad, and nothing after it was read
};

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

// Prices every line of the bytes into out, stopping at the first bad line.
// The bytes end at a line's end: the last line may lack its '\n'. Lines
// are read a chunk at a time and priced by the library's bulk call.
inline lines_result price_lines(const unsigned char* data, std::size_t size, output_buffer& out,
                                ties rule = ties::to_even) {
    constexpr std::size_t chunk = 256;
    std::int32_t w[chunk];
    std::int32_t d[chunk];
    float charges[chunk];
    unsigned char priced[chunk];
    memory_source in(data, size);
    lines_result r{0, scan_status::ok};
    while (r.status == scan_status::ok && in.peek() != -1) {
        std::size_t n = 0;
        for (; n < chunk && in.peek() != -1; ++n) {
            const unsigned char* plain = nullptr;
            if (static_cast<std::size_t>(in.end() - in.position()) >= plain_line_reach) {
                plain = read_plain_line(in.position(), w[n], d[n]);
            }
            if (plain != nullptr) {
                in.skip_to(plain);
            } else {
                r.status = read_line(in, w[n], d[n]);
                if (r.status != scan_status::ok) break;
            }
        }
        tariff_price_many(n, w, d, charges, priced);
        char* p = out.space(n * max_line_output);  // one test of the room per chunk
        for (std::size_t i = 0; i < n; ++i) {
            if (priced[i] != 0) p = format_charge_to(charges[i], p, rule);
            *p++ = '\n';
        }
        out.commit(p);
        r.lines += n;
    }
    return r;
}

}  // namespace tariff::batch
