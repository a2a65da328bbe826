/*
 * Prices an export's records by two paths that feed alternates between. one() reads a single
 * record through reader::next, handling the header and any record the fast path refuses. batch()
 * scans up to chunk_jobs plain records at a time, prices them with price_many and writes them with
 * write_lines. Both paths write each record's bytes as read, with the charge appended after a
 * delimiter. batch is const, so its caller counts its line ends with passed().
 */
#include "csv_price.hpp"

#include <array>
#include <cstring>

#include "charge.hpp"
#include "lines.hpp"
#include "price_many.hpp"

namespace tariff::engine::csv {

pricer::pricer(const layout& l, ties rule) : reader(l, false), rule_(rule) {}

const unsigned char* pricer::feed(const unsigned char* p, const unsigned char* limit, bool at_end,
                                  output_buffer& out) {
    // batch changes nothing in the pricer and only reports the line ends it passed, so this thread
    // adds them with passed() right after.
    return feed(p, limit, at_end, out, [&](const unsigned char* from) {
        std::uint64_t newlines = 0;
        const unsigned char* const after = batch(from, limit, at_end, out, newlines);
        passed(newlines);
        return after;
    });
}

const unsigned char* pricer::one(const unsigned char* p, const unsigned char* limit, bool at_end,
                                 output_buffer& out) {
    record r{};
    job_fields f{};
    const kind k = next(p, limit, at_end, r, f);
    // An incomplete record leaves p in place so feed stops and waits for more bytes; the trailing
    // blank lines that end the export are consumed with nothing written.
    if (k == kind::incomplete) return p;
    if (k == kind::end) return r.end;
    char text[charge_text_capacity];
    std::string_view field;
    if (k == kind::header) {
        for (const std::string& n : names_) {
            // The new column's name must differ from every header name, or the output would have
            // two columns of one name.
            if (n == layout_.charge) {
                throw bad_record{line(), "the header already has a column " + shown_field(n) +
                                             "; name the new one with --charge-column=NAME"};
            }
        }
        charge_name_ = as_field(layout_.charge, layout_.delimiter);
        field = charge_name_;
    } else {
        const std::int32_t w = number(f.w, layout_.w);
        const std::int32_t d = number(f.d, layout_.d);
        float c = 0;
        // When price fails, field stays an empty view, so the record still gets a delimiter and an
        // empty charge column.
        if (price(w, d, c)) field = {text, format_charge(c, text, rule_)};
    }
    // Room for the record's bytes as read (a byte-order mark included, since r.begin is p), one
    // delimiter, the charge and a line end.
    const std::size_t room = static_cast<std::size_t>(r.end - r.begin) + 1 + field.size() + line_end().size();
    out.commit(with_fields(out.space(room), r, layout_.delimiter, std::array{field}, line_end()));
    passed(r.newlines);
    return r.end;
}

const unsigned char* pricer::batch(const unsigned char* p, const unsigned char* limit, bool at_end,
                                   output_buffer& out, std::uint64_t& newlines) const {
    std::array<record, chunk_jobs> records{};
    std::array<std::int32_t, chunk_jobs> w{};
    std::array<std::int32_t, chunk_jobs> d{};
    std::array<float, chunk_jobs> charges{};
    std::array<unsigned char, chunk_jobs> priced{};
    std::array<char, chunk_jobs * max_line_output> texts;  // the charges, a line each
    const auto delimiter = static_cast<unsigned char>(layout_.delimiter);
    for (;;) {
        std::size_t n = 0;
        std::size_t bytes = 0;
        std::uint64_t batch_newlines = 0;
        const unsigned char* q = p;
        for (; n < chunk_jobs && q < limit; ++n) {
            record& r = records[n];
            field fw{};
            field fd{};
            const record_status s =
                scan_record(q, limit, at_end, delimiter, r, [&](std::size_t i, const field& f) {
                    if (i == w_) copy_field(fw, f);
                    if (i == d_) copy_field(fd, f);
                });
            // A record with a CR before its line end (a CR alone, which
            // one() refuses, or one between quotes), or too long, goes
            // to one().
            if (s != record_status::complete || r.fields != columns_ ||
                find_byte(q, static_cast<std::size_t>(r.content_end - q), '\r') != nullptr ||
                static_cast<std::size_t>(r.content_end - q) > record_limit ||
                read_job_number(fw, w[n]) != tariff::scan_status::ok ||
                read_job_number(fd, d[n]) != tariff::scan_status::ok) {
                break;
            }
            bytes += static_cast<std::size_t>(r.end - q);
            batch_newlines += r.newlines;
            q = r.end;
        }
        // No clean record at p: returning p makes feed read it with one(), which writes it or
        // throws.
        if (n == 0) return p;
        // The core's bulk call and the line writer take the whole batch,
        // which is faster than one record at a time.
        (void)price_many(n, w.data(), d.data(), charges.data(), priced.data());
        (void)write_lines(texts.data(), n, charges.data(), priced.data(), rule_);
        // Each record takes its bytes, one delimiter and at most max_line_output bytes of charge
        // text; one line end more is allowed for.
        char* o = out.space(bytes + n * (1 + max_line_output) + line_end().size());
        const char* text = texts.data();
        for (std::size_t i = 0; i < n; ++i) {
            // Each charge text ends with '\n' within max_line_output bytes; the text before it is
            // appended, and the next text starts just after it.
            const auto* text_end = reinterpret_cast<const char*>(
                find_byte(reinterpret_cast<const unsigned char*>(text), max_line_output, '\n'));
            o = with_fields(o, records[i], layout_.delimiter,
                            std::array{std::string_view(text, static_cast<std::size_t>(text_end - text))},
                            line_end());
            text = text_end + 1;
        }
        out.commit(o);
        newlines += batch_newlines;
        p = q;
        // A batch shorter than chunk_jobs stopped at a refused record or at limit; a full batch
        // may have more records behind it, so the loop scans again from q.
        if (n < chunk_jobs) return p;
    }
}

}  // namespace tariff::engine::csv
