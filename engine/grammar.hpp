// What a line of jobs is: optional blanks, w, a separator (blanks, or one
// comma with optional blanks around it), d, optional blanks, an optional CR
// and the LF or the end of the input. This general reader alone decides
// what a line means; the fast path in plain_line.hpp only recognises lines
// that it accepts.
#pragma once

#include <cstdint>
#include <string_view>

#include "scan.hpp"

namespace tariff::engine {

constexpr bool is_blank(int c) { return c == ' ' || c == '\t'; }

// A field's text without the blanks around it, as a figure is read.
constexpr std::string_view without_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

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

// Reads a line's job: optional blanks, w, a separator and d. Numbers as
// "%d" reads them, in the 32-bit range. On an error the rest of the line
// is left unread.
template <class Source>
scan_status read_job(Source& in, std::int32_t& w, std::int32_t& d) {
    skip_blanks(in);
    const scan_status s = tariff::detail::read_number(in, w);
    if (s != scan_status::ok) return s;
    if (!skip_separator(in)) return scan_status::not_two_numbers;
    return tariff::detail::read_number(in, d);
}

// Reads one line: its job and the line's end.
template <class Source>
scan_status read_line(Source& in, std::int32_t& w, std::int32_t& d) {
    const scan_status s = read_job(in, w, d);
    if (s != scan_status::ok) return s;
    return read_line_end(in) ? scan_status::ok : scan_status::not_two_numbers;
}

}  // namespace tariff::engine
