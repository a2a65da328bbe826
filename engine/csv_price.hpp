// Pricing a CSV export, with no I/O: each record written as it was read,
// byte for byte, with the charge appended as a last column.
#pragma once

#include <cstdint>
#include <string>

#include "csv_reader.hpp"
#include "format.hpp"
#include "output_buffer.hpp"

namespace tariff::engine::csv {

class pricer : public reader {
public:
    pricer(const layout& l, ties rule);

    // Prices every whole record of [p, limit), the bytes to the end of the
    // input when at_end, into out; returns where the first that is not
    // whole starts (feed it again with more bytes after it). Throws
    // bad_record; the records before it are then in out. Once batches()
    // holds, records go by price_batches(from), which prices whole records
    // from `from` (with batch, on one thread or on several) and returns
    // where it stopped; the record that stops it is read alone (one).
    template <class PriceBatches>
    const unsigned char* feed(const unsigned char* p, const unsigned char* limit, bool at_end,
                              output_buffer& out, PriceBatches&& price_batches) {
        while (p < limit) {
            if (batches()) {
                const unsigned char* const after = price_batches(p);
                if (after != p) {
                    p = after;
                    continue;
                }
            }
            const unsigned char* const after = one(p, limit, at_end, out);
            if (after == p) break;
            p = after;
        }
        return p;
    }

    // The same on this thread alone.
    const unsigned char* feed(const unsigned char* p, const unsigned char* limit, bool at_end,
                              output_buffer& out);

    // One record at p into out: the header with the new column's name, or
    // a record with its charge. Returns where the next starts, or p when
    // it is not whole. Throws bad_record.
    const unsigned char* one(const unsigned char* p, const unsigned char* limit, bool at_end,
                             output_buffer& out);

    // Whether batch may take the records from here on: the columns are
    // known and the header is past.
    bool batches() const { return in_data(); }

    // Prices whole records from p a batch at a time, as many as read
    // cleanly (whole, of the width, with two numbers), into out, and adds
    // their line ends to newlines; returns where the first that does not
    // starts, which one() then reads. Changes nothing in the pricer, so
    // threads may run it on separate parts of the bytes at once; passed()
    // then counts their line ends.
    const unsigned char* batch(const unsigned char* p, const unsigned char* limit, bool at_end,
                               output_buffer& out, std::uint64_t& newlines) const;

    using reader::passed;

private:
    ties rule_;
    std::string charge_name_;  // as a field
};

}  // namespace tariff::engine::csv
