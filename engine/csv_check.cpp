/*
 * Checks the amounts stored in a CSV export against the charges that the two tie rules give, one
 * record at a time. The batch path scans records into a check_part, and take merges that part's
 * counts and line count into the checker. feed copies the part's report and mismatch rows out
 * after each batch. batch stops at any record it must not take itself (a header, a CR, a bad field
 * count or number, an over-long record); one reads a single record through next and may throw
 * bad_record. Both paths end in check, which compares a stored figure with texts_of(w, d) and
 * writes the mismatches.
 */
#include "csv_check.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "shown.hpp"

namespace tariff::engine::csv {

checker::checker(const layout& l, const check_options& how, check_counts& counts, std::string_view name)
    : reader(l, true), how_(how), counts_(counts), name_(name) {}

namespace {

// name, or name_2, name_3 and so on: the first that is none of taken.
std::string unique_name(const std::string& name, const std::vector<std::string>& taken) {
    // For example, with "line" and "line_2" already taken, the loop tries "line" and then
    // "line_2", and returns "line_3".
    std::string candidate = name;
    for (int k = 2; std::find(taken.begin(), taken.end(), candidate) != taken.end(); ++k) {
        candidate = name + "_" + std::to_string(k);
    }
    return candidate;
}

// The line number, the stored amount, the charge under each tie rule, and the difference under the
// chosen rule.
constexpr std::size_t appended_columns = 5;

// A record as it was read with fields appended to it.
void write_record(output_buffer& out, const record& r, char delimiter,
                  const std::array<std::string_view, appended_columns>& fields, std::string_view line_end) {
    // The room covers the record's bytes, one delimiter per field, each field, and line_end for a
    // last record that has none, so it is enough whichever line end with_fields writes.
    std::size_t room = static_cast<std::size_t>(r.end - r.begin) + fields.size() + line_end.size();
    for (const std::string_view f : fields) room += f.size();
    out.commit(with_fields(out.space(room), r, delimiter, fields, line_end));
}

}  // namespace

const unsigned char* checker::feed(const unsigned char* p, const unsigned char* limit, bool at_end,
                                   output_buffer& report, mismatches_file* mismatches) {
    // The part is reused for every batch: counts and newlines are reset before each one, and
    // report and mismatches are emptied once they are appended, so each batch's output is appended
    // only once.
    check_part part;
    return feed(p, limit, at_end, report, mismatches, [&](const unsigned char* from) {
        part.counts = {};
        part.newlines = 0;
        // Lines are numbered from line(); take then moves line() past this batch's newlines before
        // the next batch starts.
        const unsigned char* const after = batch(from, limit, at_end, line(), mismatches != nullptr, part);
        take(part);
        report.append(std::string_view(part.report.data(), part.report.size()));
        part.report.clear();
        if (mismatches != nullptr) {
            mismatches->records.append(std::string_view(part.mismatches.data(), part.mismatches.size()));
            part.mismatches.clear();
        }
        return after;
    });
}

const unsigned char* checker::one(const unsigned char* p, const unsigned char* limit, bool at_end,
                                  output_buffer& report, mismatches_file* mismatches) {
    record r{};
    job_fields f{};
    const kind k = next(p, limit, at_end, r, f);
    // p comes back unchanged, so the caller reads more bytes and scans this record again from its
    // start.
    if (k == kind::incomplete) return p;
    // Consumed with no check and with no passed call.
    if (k == kind::end) return r.end;
    if (k == kind::header) {
        if (mismatches != nullptr && !mismatches->has_header) {
            // The export's own column names are taken from the start, and each new name joins
            // them, so the five appended names clash neither with the export's names nor with each
            // other.
            std::vector<std::string> taken = names_;
            std::array<std::string, appended_columns> names;
            std::array<std::string_view, appended_columns> fields;
            const std::array<const char*, appended_columns> wanted = {
                "line", "stored_amount", "ties_to_even", "ties_away_from_zero",
                how_.rule == ties::to_even ? "difference_ties_to_even" : "difference_ties_away_from_zero"};
            for (std::size_t i = 0; i < names.size(); ++i) {
                taken.push_back(unique_name(wanted[i], taken));
                names[i] = as_field(taken.back(), layout_.delimiter);
                fields[i] = names[i];
            }
            write_record(mismatches->records, r, layout_.delimiter, fields, line_end());
            mismatches->has_header = true;
            // The first export's columns are kept, so a later export with another header throws
            // instead of getting a second header.
            mismatches->columns = names_;
        } else if (mismatches != nullptr && names_ != mismatches->columns) {
            throw bad_record{
                line(), "the header differs from the first export's; the mismatches file has one header"};
        }
    } else {
        const std::int32_t w = number(f.w, layout_.w);
        const std::int32_t d = number(f.d, layout_.d);
        check(r, f, w, d, line(), counts_, report, mismatches != nullptr ? &mismatches->records : nullptr);
    }
    // Counts every line end in the record, quoted ones too, so the next record gets the right line
    // number.
    passed(r.newlines);
    return r.end;
}

void checker::check(const record& r, const job_fields& f, std::int32_t w, std::int32_t d, std::uint64_t at,
                    check_counts& counts, output_buffer& report, output_buffer* mismatches) const {
    // Most figures hold no doubled quote: read in place, with no copy.
    std::string unquoted;
    // For example, "12.50" with its quotes is read in place as 12.50. A value with a doubled
    // quote, or bytes after its closing quote, is copied by value_of instead.
    std::string_view stored = f.stored.raw();
    if (f.stored.quoted) {
        const std::string_view inside = stored.substr(1, stored.rfind('"') - 1);
        if (inside.find('"') == std::string_view::npos && stored.back() == '"') {
            stored = inside;
        } else {
            unquoted = value_of(f.stored);
            stored = unquoted;
        }
    }
    const stored_figure figure = figure_of(without_blanks(stored));
    const rule_texts t = texts_of(w, d);
    const figure_verdict v = counts.add(t, figure, how_.mark);
    // counts.add has already recorded the verdict; a matching figure needs nothing more.
    if (!v.differs()) return;
    if (how_.list) {
        // An export with no id column gets an empty id.
        report_mismatch(report, name_, at, id_ == none ? std::string() : quoted(value_of(f.id)), w, d, figure,
                        t);
    }
    if (mismatches != nullptr) {
        // Figures in the export's own convention, so that a spreadsheet set
        // for it reads them as numbers (and sums the difference): with
        // --decimal-comma a comma before the decimals, quoted when it is
        // also the delimiter.
        const auto written = [&](std::string figure) {
            // For example, 12.50 becomes 12,50, and as_field then quotes it when the delimiter is
            // a comma.
            if (how_.mark == decimal_mark::comma) std::replace(figure.begin(), figure.end(), '.', ',');
            return as_field(figure, layout_.delimiter);
        };
        const std::string line_number = std::to_string(at);
        // The amount column stays empty when the verdict holds no stored amount.
        const std::string amount = v.stored ? written(text_of(*v.stored)) : std::string();
        const std::string even = written(std::string(t.to_even()));
        const std::string away = written(std::string(t.away_from_zero()));
        const std::string difference = written(money_text(v.difference(t, how_.rule)));
        write_record(*mismatches, r, layout_.delimiter, {line_number, amount, even, away, difference},
                     line_end());
    }
}

const unsigned char* checker::batch(const unsigned char* p, const unsigned char* limit, bool at_end,
                                    std::uint64_t first_line, bool to_mismatches, check_part& part) const {
    const auto delimiter = static_cast<unsigned char>(layout_.delimiter);
    while (p < limit) {
        record r{};
        job_fields f{};
        const record_status s = scan_record(p, limit, at_end, delimiter, r,
                                            [&](std::size_t i, const field& x) { capture(i, x, f); });
        // What one() would refuse or must see (a CR before the line end,
        // a record too long, a number that is not one) stops the batch.
        std::int32_t w = 0;
        std::int32_t d = 0;
        // A record that is cut off, has the wrong field count, holds a CR, is longer than
        // record_limit, or has a w or d that is not a plain number is left, unchecked, for one.
        if (s != record_status::complete || r.fields != columns_ ||
            find_byte(p, static_cast<std::size_t>(r.content_end - p), '\r') != nullptr ||
            static_cast<std::size_t>(r.content_end - p) > record_limit ||
            read_job_number(f.w, w) != scan_status::ok || read_job_number(f.d, d) != scan_status::ok) {
            break;
        }
        // The record's line number is the batch's first line plus the line ends of the records
        // that this batch has already checked.
        check(r, f, w, d, first_line + part.newlines, part.counts, part.report,
              to_mismatches ? &part.mismatches : nullptr);
        part.newlines += r.newlines;
        p = r.end;
    }
    // Either limit or the start of the first record that batch left for one.
    return p;
}

void checker::take(const check_part& part) {
    counts_.add(part.counts);
    passed(part.newlines);
}

}  // namespace tariff::engine::csv
