// CSV records in memory, with no I/O: how --csv splits an export into
// records and fields (RFC 4180, as Python's csv module reads it with its
// default dialect), and reads w and d from their fields. Every byte of a
// record is kept, so that it can be written out exactly as it was read.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "block.hpp"
#include "grammar.hpp"
#include "scan.hpp"
#include "window.hpp"

namespace tariff::engine::csv {

// The first byte c of the n at p, or null. WebAssembly's C library
// (wasi-libc) has a memchr of plain loops behind a call, slower than these
// eight-byte words inline on the short stretches of a record; elsewhere
// the C library's own, vectorized, is the faster.
inline const unsigned char* find_byte(const unsigned char* p, std::size_t n, unsigned char c) {
#if defined(__wasm__)
    constexpr std::uint64_t low7 = detail::bytes_of(0x7f);
    constexpr std::uint64_t top = detail::bytes_of(0x80);
    for (; n >= 8; p += 8, n -= 8) {
        const std::uint64_t x = detail::load_eight(p) ^ detail::bytes_of(c);
        const std::uint64_t match = ~(((x & low7) + low7) | x) & top;  // the zero-byte test of window.hpp
        if (match != 0) return p + std::countr_zero(match) / 8;
    }
    for (; n != 0; ++p, --n) {
        if (*p == c) return p;
    }
    return nullptr;
#else
    return static_cast<const unsigned char*>(std::memchr(p, c, n));
#endif
}

// One field of a record: its bytes as they stand (with their quotes, when
// quoted) and whether it was quoted.
struct field {
    const unsigned char* begin;
    const unsigned char* end;
    bool quoted;

    std::string_view raw() const {
        return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
    }
};

// A record: its content, then its line end ("\n", "\r\n", or none for the
// last record of the input), and how many line ends it holds in all
// (quoted ones too), for the line number of the next record.
struct record {
    const unsigned char* begin;
    const unsigned char* content_end;
    const unsigned char* end;
    std::size_t fields;
    std::uint64_t newlines;
};

enum class record_status {
    complete,        // a whole record
    incomplete,      // the bytes end inside the record: read more
    unclosed_quote,  // the input ends inside a quoted field
};

// Scans the record that starts at p; the bytes run to limit, which is the
// end of the input when at_end, and lie in a padded block (padded_block). Calls on_field(index, field) for
// each field. A quoted field runs from its opening quote to the quote that is not doubled; bytes after that
// quote up to the delimiter belong to it, and so does a quote inside an unquoted field (Python's csv, not
// strict, reads both so). A field ends at the delimiter or the line end: "\n", or
// "\r\n" outside quotes.
template <class OnField>
record_status scan_record(const unsigned char* p, const unsigned char* limit, bool at_end,
                          unsigned char delimiter, record& r, OnField&& on_field) {
    r = {p, p, p, 0, 0};
    // Where fields may end (the delimiter or '\n'), 64 bytes at a time from
    // `base`, so that an unquoted stretch is crossed in one step rather
    // than byte by byte; none past limit, where the block holds no input.
    const auto stops_from = [&](const unsigned char* at) {
        return either_of(at, delimiter, '\n') & first_bits(static_cast<std::size_t>(limit - at));
    };
    const unsigned char* base = p;
    std::uint64_t stops = stops_from(p);
    for (;;) {
        const unsigned char* start = p;
        bool quoted = false;
        if (p < limit && *p == '"') {
            quoted = true;
            ++p;
            for (;;) {  // to the closing quote
                // The next quote by find_byte, and the line ends before it
                // counted apart: a count kept in the record while stepping
                // byte by byte made each byte wait on the one before.
                const unsigned char* const quote = find_byte(p, static_cast<std::size_t>(limit - p), '"');
                const unsigned char* const stop = quote != nullptr ? quote : limit;
                r.newlines += static_cast<std::uint64_t>(std::count(p, stop, '\n'));
                p = stop;
                if (p == limit) return at_end ? record_status::unclosed_quote : record_status::incomplete;
                if (p + 1 == limit && !at_end) return record_status::incomplete;  // "" or the end?
                if (p + 1 < limit && p[1] == '"') {
                    p += 2;
                    continue;
                }
                ++p;
                break;
            }
        }
        if (static_cast<std::size_t>(p - base) >= 64) {
            base = p;
            stops = stops_from(p);
        }
        const auto from_base = static_cast<std::size_t>(p - base);
        const std::uint64_t ahead = from_base < 64 ? stops >> from_base : 0;
        if (ahead != 0) {
            p += std::countr_zero(ahead);
        } else {
            while (p < limit && *p != delimiter && *p != '\n') ++p;
        }
        if (p == limit && !at_end) return record_status::incomplete;
        const unsigned char* end = p;
        if (p < limit && *p == '\n' && end > start && end[-1] == '\r')
            --end;  // outside quotes: the scan above ended them
        on_field(r.fields++, field{start, end, quoted});
        if (p == limit) {  // the last record, with no line end
            r.content_end = r.end = p;
            return record_status::complete;
        }
        if (*p == '\n') {
            r.content_end = end;
            r.end = p + 1;
            ++r.newlines;
            return record_status::complete;
        }
        ++p;  // the delimiter
    }
}

// Writes a record as it was read with fields appended: its content, each
// field after the delimiter, then its line end, or `no_line_end` for a
// last record that has none. out has room for it all. Returns the end.
template <std::size_t n>
char* with_fields(char* out, const record& r, char delimiter, const std::array<std::string_view, n>& fields,
                  std::string_view no_line_end = {}) {
    std::memcpy(out, r.begin, static_cast<std::size_t>(r.content_end - r.begin));
    out += r.content_end - r.begin;
    for (const std::string_view f : fields) {
        *out++ = delimiter;
        if (!f.empty()) std::memcpy(out, f.data(), f.size());  // an empty view's data may be null
        out += f.size();
    }
    if (r.end == r.content_end) {
        if (!no_line_end.empty()) std::memcpy(out, no_line_end.data(), no_line_end.size());
        return out + no_line_end.size();
    }
    std::memcpy(out, r.content_end, static_cast<std::size_t>(r.end - r.content_end));
    return out + (r.end - r.content_end);
}

// Copies a field member by member: a whole copy reads it in wider pieces
// than it was written in, which stalls the processor on every record.
inline void copy_field(field& to, const field& from) {
    to.begin = from.begin;
    to.end = from.end;
    to.quoted = from.quoted;
}

// The value of a field: what lies between its quotes, with doubled quotes
// single, or the field as it is.
inline std::string value_of(const field& f) {
    std::string_view s = f.raw();
    if (!f.quoted) return std::string(s);
    const std::size_t close = s.rfind('"');
    std::string v;
    for (std::size_t i = 1; i < close; ++i) {
        v += s[i];
        if (s[i] == '"') ++i;  // the second of a doubled quote
    }
    v.append(s.substr(close + 1));
    return v;
}

// w or d from its field: optional blanks, a number as a plain line holds
// it (optional sign, digits, the 32-bit range), optional blanks; quoted or
// not (blanks may then stand inside the quotes and after them).
inline tariff::scan_status read_job_number(const field& f, std::int32_t& out) {
    const unsigned char* b = f.begin;
    const unsigned char* e = f.end;
    if (f.quoted) {  // between the quotes, if only blanks follow the closing one, as they may an unquoted
                     // number
        while (e - b > 2 && is_blank(e[-1])) --e;
        if (e - b < 2 || e[-1] != '"') return tariff::scan_status::not_two_numbers;
        ++b;
        --e;
    }
    memory_source in(b, static_cast<std::size_t>(e - b));
    skip_blanks(in);
    const tariff::scan_status s = tariff::detail::read_number(in, out);
    if (s != tariff::scan_status::ok) return s;
    skip_blanks(in);
    return in.peek() == -1 ? tariff::scan_status::ok : tariff::scan_status::not_two_numbers;
}

// A value written as a field: quoted, with its quotes doubled, when it
// holds the delimiter, a quote or a line end.
inline std::string as_field(std::string_view value, char delimiter) {
    if (value.find_first_of(std::string{delimiter, '"', '\r', '\n'}) == std::string_view::npos) {
        return std::string(value);
    }
    std::string q = "\"";
    for (const char c : value) {
        q += c;
        if (c == '"') q += '"';
    }
    return q + "\"";
}

}  // namespace tariff::engine::csv
