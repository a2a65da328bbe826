#include "csv_reader.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "shown.hpp"

namespace tariff::engine::csv {

namespace {

constexpr std::string_view utf8_bom = "\xef\xbb\xbf";

[[noreturn]] void fail(std::uint64_t line, const std::string& what) { throw bad_record{line, what}; }

// The header's names, for messages: "a, b, c".
std::string listed(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + shown_field(n);
    return s;
}

// The 0-based index of a column named by the user: a number from 1, or a
// name that the header holds exactly once.
std::size_t column_of(const std::string& wanted, const char* option, const std::vector<std::string>& names,
                      bool by_name) {
    // Digits are a column's number; a header's column of that name
    // elsewhere makes them ambiguous, and is used where no column has that
    // number.
    const bool digits = !wanted.empty() && wanted.find_first_not_of("0123456789") == std::string::npos;
    if (digits) {
        const unsigned long n = wanted.size() <= 9 ? std::strtoul(wanted.c_str(), nullptr, 10) : 0;
        const auto named = std::find(names.begin(), names.end(), wanted);
        const bool has_name = by_name && named != names.end();
        if (n >= 1 && n <= names.size()) {
            const auto at = static_cast<std::size_t>(named - names.begin());
            if (has_name && at != n - 1) {
                fail(1, std::string(option) + "=" + wanted + " is ambiguous: column " + wanted +
                            " by number, or the column named " + shown_field(wanted) + " (column " +
                            std::to_string(at + 1) + ")");
            }
            return n - 1;
        }
        if (!has_name) {
            fail(1, "column " + wanted + " of " + option + ": the records have " +
                        std::to_string(names.size()) + " columns");
        }
    }
    if (!by_name) fail(1, std::string(option) + " must be a column number with --no-header");
    std::size_t found = names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] != wanted) continue;
        if (found != names.size()) {
            fail(1, "column " + shown_field(wanted) + " appears twice in the header (" + listed(names) + ")");
        }
        found = i;
    }
    if (found == names.size()) {
        fail(1, "no column " + shown_field(wanted) + " in the header (" + listed(names) +
                    "); pick one with " + option + "=COLUMN");
    }
    return found;
}

void refuse_unreadable(const unsigned char* start, const unsigned char* limit) {
    const auto size = static_cast<std::size_t>(limit - start);
    if (size >= 2 && ((start[0] == 0xff && start[1] == 0xfe) || (start[0] == 0xfe && start[1] == 0xff))) {
        fail(1, "the export is UTF-16: save it as UTF-8");
    }
    // A CR with neither an LF after it nor the end of what was read, and no
    // LF before it: every line of the export ends so.
    const void* const lf = std::memchr(start, '\n', size);
    const auto* const first = static_cast<const unsigned char*>(lf != nullptr ? lf : limit);
    bool quoted = false;  // a CR between quotes is a field's
    for (const unsigned char* c = start; c + 1 < first; ++c) {
        quoted = quoted != (*c == '"');
        if (!quoted && *c == '\r' && c[1] != '\n') {
            fail(1, "lines end with CR alone: save the export with LF or CRLF line ends");
        }
    }
}

// Whether a field holds a CR outside its quotes: a CSV reader such as
// Python's ends the record there, so the record read here would not be
// the one that a reader of the output sees.
bool has_bare_cr(const field& f) {
    const unsigned char* from = f.begin;
    if (f.quoted) {
        const std::string_view raw = f.raw();
        from += raw.rfind('"') + 1;
    }
    return std::memchr(from, '\r', static_cast<std::size_t>(f.end - from)) != nullptr;
}

}  // namespace

reader::kind reader::next(const unsigned char* p, const unsigned char* limit, bool at_end, record& r,
                          job_fields& f) {
    const bool first_record = line_ == 1;
    if (first_record && !bom_known_) {  // a byte-order mark is kept in the output, and is no part of a name
        if (!at_end && static_cast<std::size_t>(limit - p) < utf8_bom.size()) return kind::incomplete;
        bom_ = static_cast<std::size_t>(limit - p) >= utf8_bom.size() &&
               std::memcmp(p, utf8_bom.data(), utf8_bom.size()) == 0;
        bom_known_ = true;
    }
    const bool header = layout_.header && !seen_header_;
    const bool naming = columns_ == 0 && (header || (first_record && !layout_.header));
    const unsigned char* const start = p + (first_record && bom_ ? utf8_bom.size() : 0);
    if (first_record) refuse_unreadable(start, limit);
    const auto delimiter = static_cast<unsigned char>(layout_.delimiter);
    if (naming) names_.clear();
    bool bare_cr = false;
    const record_status s =
        scan_record(start, limit, at_end, delimiter, r, [&](std::size_t i, const field& v) {
            if (naming) names_.push_back(value_of(v));
            capture(i, v, f);
            bare_cr = bare_cr || has_bare_cr(v);
        });
    if (s == record_status::incomplete) return kind::incomplete;
    if (s == record_status::unclosed_quote) fail(line_, "quoted field not closed before the end of the file");
    // A blank line followed by nothing but blank lines is the export's end,
    // as Python's csv module and pandas read it; before a record it is a
    // record of one empty field.
    if (r.fields == 1 && r.content_end == start &&
        std::all_of(start, limit, [](unsigned char c) { return c == '\r' || c == '\n'; })) {
        if (!at_end) return kind::incomplete;
        r.begin = p;
        r.end = limit;
        return kind::end;
    }
    if (r.fields == 1 && r.content_end == start && columns_ != 1)
        fail(line_, "a blank line, which is no record");
    if (static_cast<std::size_t>(r.content_end - start) > record_limit) {
        fail(line_, "a record longer than " + std::to_string(record_limit) + " bytes");
    }
    if (bare_cr) fail(line_, "a CR alone outside quotes, which a CSV reader takes for a line end");
    if (first_record && r.end != r.content_end) {
        line_end_.assign(reinterpret_cast<const char*>(r.content_end),
                         static_cast<std::size_t>(r.end - r.content_end));
    }
    if (naming) {
        pick_columns(header);
        if (!header) {  // the first record is data: its fields again, now that the columns are known
            record again{};
            (void)scan_record(start, limit, at_end, delimiter, again,
                              [&](std::size_t i, const field& v) { capture(i, v, f); });
        }
    }
    if (r.fields != columns_) {
        fail(line_, std::to_string(r.fields) + (r.fields == 1 ? " field" : " fields") + ", the " +
                        (layout_.header ? "header has " : "first record has ") + std::to_string(columns_));
    }
    r.begin = p;
    if (header) seen_header_ = true;
    return header ? kind::header : kind::data;
}

void reader::pick_columns(bool header) {
    columns_ = names_.size();
    w_ = column_of(layout_.w, "--w", names_, header);
    d_ = column_of(layout_.d, "--d", names_, header);
    if (reconciling_) {
        stored_ = column_of(layout_.stored, "--stored", names_, header);
        if (!layout_.id.empty()) id_ = column_of(layout_.id, "--id", names_, header);
    }
    // One column per role: w read as d too, or a figure read from w, would
    // price or reconcile the wrong numbers without a word.
    const std::pair<const char*, std::size_t> roles[] = {
        {"--w", w_}, {"--d", d_}, {"--stored", stored_}, {"--id", id_}};
    for (std::size_t a = 0; a < std::size(roles); ++a) {
        for (std::size_t b = a + 1; b < std::size(roles); ++b) {
            if (roles[a].second == none || roles[a].second != roles[b].second) continue;
            fail(1, std::string(roles[a].first) + " and " + roles[b].first + " both name column " +
                        std::to_string(roles[a].second + 1) + " (" + shown_field(names_[roles[a].second]) +
                        "); each needs a column of its own");
        }
    }
}

std::int32_t reader::number(const field& f, const std::string& column) const {
    std::int32_t v = 0;
    const tariff::scan_status s = read_job_number(f, v);
    if (s == tariff::scan_status::ok) return v;
    const std::string where = "column " + shown_field(column) + ": ";
    if (s == tariff::scan_status::out_of_range) {
        fail(line_,
             where + "number out of range (-2147483648 to 2147483647), found " + shown_field(value_of(f)));
    }
    fail(line_, where + "expected a whole number, found " + shown_field(value_of(f)));
}

}  // namespace tariff::engine::csv
