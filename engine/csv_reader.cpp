#include "csv_reader.hpp"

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
    const bool digits = !wanted.empty() && wanted.find_first_not_of("0123456789") == std::string::npos;
    if (digits) {
        const unsigned long n = std::strtoul(wanted.c_str(), nullptr, 10);
        if (n >= 1 && n <= names.size()) return n - 1;
        fail(1, "column " + wanted + " of " + option + ": the records have " + std::to_string(names.size()) +
                    " columns");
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

}  // namespace

std::string shown_field(std::string_view text) {
    constexpr std::size_t most = 40;
    return quoted(text.substr(0, most), text.size() > most);
}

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
    const auto delimiter = static_cast<unsigned char>(layout_.delimiter);
    if (naming) names_.clear();
    const record_status s =
        scan_record(start, limit, at_end, delimiter, r, [&](std::size_t i, const field& v) {
            if (naming) names_.push_back(value_of(v));
            capture(i, v, f);
        });
    if (s == record_status::incomplete) return kind::incomplete;
    if (s == record_status::unclosed_quote) fail(line_, "quoted field not closed before the end of the file");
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
    if (!reconciling_) return;
    stored_ = column_of(layout_.stored, "--stored", names_, header);
    if (!layout_.id.empty()) id_ = column_of(layout_.id, "--id", names_, header);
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
