// Reconciling a CSV export's stored figures, with no I/O: each record's
// figure against both tie rules' texts for its job, as the line mode's
// --check does lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "csv_reader.hpp"
#include "output_buffer.hpp"
#include "reconcile.hpp"

namespace tariff::engine::csv {

// The mismatches file of a run: one header for every export checked into
// it, the first export's, with the columns a check appends under names
// that no column of it has (line, stored_amount, ties_to_even,
// ties_away_from_zero and difference_ties_to_even or
// difference_ties_away_from_zero; a name the export has already gets _2,
// or _3 and so on).
struct mismatches_file {
    output_buffer records;
    bool has_header = false;
    std::vector<std::string> columns;  // the first export's
};

// What checking a part of an export's bytes came to, kept apart so that
// threads may check parts at once and the parts be taken in order.
struct check_part {
    check_counts counts;
    output_buffer report;
    output_buffer mismatches;  // records for the mismatches file, when one is written
    std::uint64_t newlines = 0;
};

class checker : public reader {
public:
    // Counts into counts; name is the export's as the report shows it.
    checker(const layout& l, const check_options& how, check_counts& counts, std::string_view name);

    // Checks every whole record of [p, limit), the bytes to the end of the
    // input when at_end; returns where the first that is not whole starts.
    // Each differing figure (a different amount, or not an amount) gets a
    // line of the report unless the tally alone is asked for, and, when
    // mismatches is not null, its record goes there as it was read, with
    // its line, its amount, both rules' texts and the difference in
    // cents appended. A figure may have blanks around it, as on a line of
    // --check. Throws bad_record (also for a header that differs from the
    // one the mismatches file has); what came before it is then written.
    // Once batches() holds, records go by check_batches(from), which
    // checks whole records from `from` (with batch, on one thread or on
    // several, adding each part with take) and returns where it stopped;
    // the record that stops it is read alone.
    template <class CheckBatches>
    const unsigned char* feed(const unsigned char* p, const unsigned char* limit, bool at_end,
                              output_buffer& report, mismatches_file* mismatches,
                              CheckBatches&& check_batches) {
        while (p < limit) {
            if (batches()) {
                const unsigned char* const after = check_batches(p);
                if (after != p) {
                    p = after;
                    continue;
                }
            }
            const unsigned char* const after = one(p, limit, at_end, report, mismatches);
            if (after == p) break;
            p = after;
        }
        return p;
    }

    // The same on this thread alone.
    const unsigned char* feed(const unsigned char* p, const unsigned char* limit, bool at_end,
                              output_buffer& report, mismatches_file* mismatches);

    // Whether batch may take the records from here on.
    bool batches() const { return in_data(); }

    // Checks whole records from p, as many as read cleanly, into part, the
    // first on line first_line; returns where the first that does not
    // starts. Changes nothing in the checker, so threads may run it on
    // separate parts of the bytes at once; take() then adds a part.
    const unsigned char* batch(const unsigned char* p, const unsigned char* limit, bool at_end,
                               std::uint64_t first_line, bool to_mismatches, check_part& part) const;

    // Adds a part that batch checked: its counts and its line ends.
    void take(const check_part& part);

private:
    // One record at p: the header, or a record checked. Returns where the
    // next starts, or p when it is not whole. Throws bad_record.
    const unsigned char* one(const unsigned char* p, const unsigned char* limit, bool at_end,
                             output_buffer& report, mismatches_file* mismatches);

    // Checks a data record of line `at`, counting it.
    void check(const record& r, const job_fields& f, std::int32_t w, std::int32_t d, std::uint64_t at,
               check_counts& counts, output_buffer& report, output_buffer* mismatches) const;

    check_options how_;
    check_counts& counts_;
    std::string name_;
};

}  // namespace tariff::engine::csv
