// A CSV export read record by record, with no I/O: what pricing and
// reconciling an export share. The byte-order mark, the header and the
// columns it names, every record's width and the line where each starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "csv.hpp"
#include "shown.hpp"

namespace tariff::engine::csv {

// The most bytes a record may hold, its line end not counted: a reader
// keeps a whole record in memory.
constexpr std::size_t record_limit = std::size_t{1} << 20;

// How an export is read and written (tariff-batch's --csv options).
struct layout {
    char delimiter = ',';
    bool header = true;
    std::string w = "w", d = "d";   // a header's name, or a 1-based number
    std::string charge = "charge";  // the appended column's name, when pricing
    std::string stored, id;         // when reconciling: the figures' column, and one that names a record
};

// A record that cannot be handled, and why, as a message tells it: thrown
// once the records before it are written.
struct bad_record {
    std::uint64_t line;
    std::string what;
};

// The fields a record's job needs, as the scan captures them.
struct job_fields {
    field w, d, stored, id;
};

// The record reader that pricing and reconciling build on. It is fed the
// bytes of one export from its start, in pieces as they come; a record
// must lie whole in one piece.
class reader {
public:
    // Where the next record starts: its line, from 1.
    std::uint64_t line() const { return line_; }

protected:
    reader(const layout& l, bool reconciling) : layout_(l), reconciling_(reconciling) {}

    // What the record at p was.
    enum class kind {
        incomplete,  // not whole before limit: feed more
        header,      // the header, with the columns picked from it
        data,        // a record of data, its fields captured
        end,         // blank lines that end the export: no record, nothing to write
    };

    // Reads the record at p, of the bytes to limit (the end of the input
    // when at_end). r.begin is p, so that a byte-order mark before the
    // first record goes with it. Throws bad_record for an unclosed quote,
    // a record of another width, columns that the first record does not
    // have or that two roles share, a blank line before a record, a CR
    // alone outside quotes (which a CSV reader takes for a line end), a
    // record longer than record_limit, and an export in UTF-16 or with
    // lines that end with CR alone.
    kind next(const unsigned char* p, const unsigned char* limit, bool at_end, record& r, job_fields& f);

    // The line end of the export's first record, which its last gets when
    // it has none, so that the next export's records start their own.
    std::string_view line_end() const { return line_end_; }

    // Counts the line ends of records handled elsewhere.
    void passed(std::uint64_t newlines) { line_ += newlines; }

    // The number in a job's field, or bad_record naming the column.
    std::int32_t number(const field& f, const std::string& column) const;

    // Whether the columns are picked and the header, if any, is read:
    // from here every record is data.
    bool in_data() const { return columns_ != 0 && (!layout_.header || seen_header_); }

    // Captures the job's fields of field i of a record.
    void capture(std::size_t i, const field& f, job_fields& into) const {
        if (i == w_) copy_field(into.w, f);
        if (i == d_) copy_field(into.d, f);
        if (i == stored_) copy_field(into.stored, f);
        if (i == id_) copy_field(into.id, f);
    }

    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    const layout layout_;
    std::size_t columns_ = 0;
    std::size_t w_ = 0, d_ = 0, stored_ = none, id_ = none;
    std::vector<std::string> names_;  // the header's, or with no header the first record's

private:
    void pick_columns(bool header);

    bool reconciling_;
    bool bom_ = false;
    bool bom_known_ = false;
    bool seen_header_ = false;
    std::string line_end_ = "\n";
    std::uint64_t line_ = 1;
};

}  // namespace tariff::engine::csv
