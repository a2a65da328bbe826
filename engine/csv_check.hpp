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
    // --check. Throws bad_record (also for a header that
    // differs from the one the mismatches file has); what came before it
    // is then written.
    const unsigned char* feed(const unsigned char* p, const unsigned char* limit, bool at_end,
                              output_buffer& report, mismatches_file* mismatches);

private:
    check_options how_;
    check_counts& counts_;
    std::string name_;
};

}  // namespace tariff::engine::csv
