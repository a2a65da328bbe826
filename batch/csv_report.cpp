#include "csv_report.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "charge.hpp"
#include "check_report.hpp"
#include "crew.hpp"
#include "csv.hpp"
#include "io.hpp"
#include "platform.hpp"
#include "price_lines.hpp"

namespace tariff::batch {

namespace {

constexpr std::string_view utf8_bom = "\xef\xbb\xbf";

// A field's text in a message: quoted, its unprintable bytes escaped, cut
// when long.
std::string shown_field(std::string_view text) {
    constexpr std::size_t most = 40;
    return quoted(text.substr(0, most), text.size() > most);
}

// A record that stops the run: reported once the records before it are
// written.
struct bad_record {
    std::uint64_t line;
    std::string what;
};
[[noreturn]] void fail_record(std::uint64_t line, const std::string& what) { throw bad_record{line, what}; }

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
        fail_record(1, "column " + wanted + " of " + option + ": the records have " +
                           std::to_string(names.size()) + " columns");
    }
    if (!by_name) fail_record(1, std::string(option) + " must be a column number with --no-header");
    std::size_t found = names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] != wanted) continue;
        if (found != names.size()) {
            fail_record(
                1, "column " + shown_field(wanted) + " appears twice in the header (" + listed(names) + ")");
        }
        found = i;
    }
    if (found == names.size()) {
        fail_record(1, "no column " + shown_field(wanted) + " in the header (" + listed(names) +
                           "); pick one with " + option + "=COLUMN");
    }
    return found;
}

// One file of CSV: records read a block at a time, each written as it was
// read with the charge appended.
class csv_file {
public:
    // Prices the records into out, on the threads of `crew` when given, or
    // with counts reconciles their stored figures: each mismatch reported
    // into out, and written as a record to mismatches when that is open.
    csv_file(const input& in, const options& o, output_buffer& out, crew* crew,
             check_counts* counts = nullptr, std::FILE* mismatches = nullptr)
        : in_(in), o_(o), out_(out), counts_(counts), mismatches_(mismatches), crew_(crew), parts_(1) {}

    void run() {
        try {
            read_all();
        } catch (const bad_record& bad) {
            write_out(out_);
            (void)std::fprintf(stderr, "%s: %s:%llu: %s\n", program, in_.name.c_str(),
                               static_cast<unsigned long long>(bad.line), bad.what.c_str());
            throw stop{};
        }
    }

private:
    void read_all() {
        std::vector<unsigned char> buffer(read_size);
        std::size_t size = 0;
        bool at_end = false;
        bool first = true;
        while (!at_end || size > 0) {
            if (!at_end) {
                write_out(out_);  // a writer waiting for answers gets them before a read waits
                // While more is there, the buffer is filled, so that the
                // threads get parts worth waking for from a pipe too.
                do {
                    const long n = read_some(in_.fd, reinterpret_cast<char*>(buffer.data()) + size,
                                             buffer.size() - size);
                    if (n < 0) fail_errno(in_.name, static_cast<int>(-n));
                    at_end = n == 0;
                    size += static_cast<std::size_t>(n);
                } while (!at_end && size < buffer.size() && sys::readable_now(in_.fd));
            }
            const unsigned char* p = buffer.data();
            const unsigned char* limit = p + size;
            if (first && !at_end && size < utf8_bom.size()) continue;  // a byte-order mark may be cut
            if (first) {  // a byte-order mark is kept in the output, and is no part of a name
                bom_ = size >= utf8_bom.size() && std::memcmp(p, utf8_bom.data(), utf8_bom.size()) == 0;
                first = false;
            }
            p = records(p, limit, at_end);
            const std::size_t rest = static_cast<std::size_t>(limit - p);
            if (rest == buffer.size()) {
                fail_record(line_, "a record longer than " + std::to_string(buffer.size()) + " bytes");
            }
            std::memmove(buffer.data(), p, rest);
            size = rest;
        }
        write_out(out_);
    }

    // Handles every whole record from p; returns where the first that is
    // not whole starts.
    const unsigned char* records(const unsigned char* p, const unsigned char* limit, bool at_end) {
        csv::field w{};
        csv::field d{};
        csv::field stored{};
        csv::field id{};
        const auto capture = [&](std::size_t i, const csv::field& f) {
            if (i == w_) csv::copy_field(w, f);
            if (i == d_) csv::copy_field(d, f);
            if (i == stored_) csv::copy_field(stored, f);
            if (i == id_) csv::copy_field(id, f);
        };
        std::vector<std::string> names;
        while (p < limit) {
            // Once the columns are known, records go in batches; the one
            // that stops a batch (cut, or not two numbers) comes here.
            if (counts_ == nullptr && columns_ != 0 && line_ > 1) {
                const unsigned char* const after = priced_in_parts(p, limit, at_end);
                if (after != p) {
                    p = after;
                    continue;
                }
            }
            csv::record r{};
            const bool header = o_.csv.header && !seen_header_;
            const bool first_record = line_ == 1;
            const unsigned char* start = p + (first_record && bom_ ? utf8_bom.size() : 0);
            names.clear();
            const csv::scan_status s =
                csv::scan_record(start, limit, at_end, static_cast<unsigned char>(o_.csv.delimiter), r,
                                 [&](std::size_t i, const csv::field& f) {
                                     if (header || (first_record && !o_.csv.header))
                                         names.push_back(csv::value_of(f));
                                     capture(i, f);
                                 });
            if (s == csv::scan_status::incomplete) return p;
            if (s == csv::scan_status::unclosed_quote) {
                fail_record(line_, "quoted field not closed before the end of the file");
            }
            if (!names.empty() && columns_ == 0) {
                start_columns(names, header);
                if (!header) {  // the first record is data: read its fields again, now that the columns are
                                // known
                    csv::record again{};
                    (void)csv::scan_record(start, limit, at_end, static_cast<unsigned char>(o_.csv.delimiter),
                                           again, capture);
                }
            }
            if (r.fields != columns_) {
                fail_record(line_, std::to_string(r.fields) + (r.fields == 1 ? " field" : " fields") +
                                       ", the " + (o_.csv.header ? "header has " : "first record has ") +
                                       std::to_string(columns_));
            }
            if (counts_ != nullptr) {
                reconcile(p, r, header, w, d, stored, id);
                line_ += r.newlines;
                p = r.end;
                continue;
            }
            char* o =
                out_.space(static_cast<std::size_t>(r.end - p) + 2 + charge_name_.size() + max_line_output);
            std::memcpy(o, p, static_cast<std::size_t>(r.content_end - p));
            o += r.content_end - p;
            *o++ = o_.csv.delimiter;
            if (header) {
                std::memcpy(o, charge_name_.data(), charge_name_.size());
                o += charge_name_.size();
                seen_header_ = true;
            } else {
                std::int32_t wv = 0;
                std::int32_t dv = 0;
                number(w, o_.csv.w, wv);
                number(d, o_.csv.d, dv);
                float c = 0;
                if (price(wv, dv, c)) o = format_charge_to(c, o, o_.rule);
            }
            std::memcpy(o, r.content_end, static_cast<std::size_t>(r.end - r.content_end));
            o += r.end - r.content_end;
            out_.commit(o);
            line_ += r.newlines;
            p = r.end;
        }
        return p;
    }

    // Prices whole records from p on the crew's threads, each taking a part
    // of the bytes, and writes them; returns where the first record that
    // does not price cleanly starts. Each part but the first starts after a
    // line end, as if outside quotes; the part before it confirms that
    // guess by ending exactly there, and a part whose start is not
    // confirmed (it fell inside a quoted field, or the part before stopped
    // at a bad record) is thrown away, so the output is what one thread
    // writes. That record is then read alone, and the next parts start
    // after it.
    const unsigned char* priced_in_parts(const unsigned char* p, const unsigned char* limit, bool at_end) {
        constexpr std::size_t least_part = std::size_t{1} << 16;  // less is not worth waking a thread
        const std::size_t most = crew_ == nullptr ? 1 : crew_->size();
        std::size_t parts =
            std::clamp<std::size_t>(static_cast<std::size_t>(limit - p) / least_part, 1, most);
        std::array<const unsigned char*, max_parts + 1> cuts{p};
        for (std::size_t k = 1; k < parts; ++k) {
            const unsigned char* const from =
                std::max(cuts[k - 1], p + static_cast<std::size_t>(limit - p) / parts * k);
            const void* const line_end = std::memchr(from, '\n', static_cast<std::size_t>(limit - from));
            if (line_end == nullptr || static_cast<const unsigned char*>(line_end) + 1 == limit) {
                parts = k;
                break;
            }
            cuts[k] = static_cast<const unsigned char*>(line_end) + 1;
        }
        cuts[parts] = limit;
        parts_.resize(std::max(parts_.size(), parts));
        const auto price_part = [&](unsigned k) {
            part& r = parts_[k];
            r.newlines = 0;
            r.end = priced_records(cuts[k], cuts[k + 1], k + 1 == parts && at_end, k == 0 ? out_ : r.out,
                                   r.texts, r.newlines);
        };
        if (parts == 1) {
            price_part(0);
        } else {
            crew_->run(static_cast<unsigned>(parts), price_part);
        }
        std::size_t taken = 1;
        while (taken < parts && parts_[taken - 1].end == cuts[taken]) ++taken;
        for (std::size_t k = 0; k < taken; ++k) line_ += parts_[k].newlines;
        if (taken > 1) write_out(out_);  // the first part's output goes before the others'
        for (std::size_t k = 1; k < parts; ++k) {
            if (k < taken) write_out(parts_[k].out);
            parts_[k].out.clear();
        }
        return parts_[taken - 1].end;
    }

    // Prices whole records from p to limit a batch at a time, as many as
    // read cleanly, and writes each with its charge into out, counting their
    // line ends into newlines; returns where the first that does not (cut
    // off, of another width, or without two numbers) starts. The library's
    // bulk call and the line writer take the whole batch, which is faster
    // than one record at a time.
    const unsigned char* priced_records(const unsigned char* p, const unsigned char* limit, bool at_end,
                                        output_buffer& out, std::vector<char>& texts,
                                        std::uint64_t& newlines) const {
        struct whole_record {
            const unsigned char* begin;
            const unsigned char* content_end;
            const unsigned char* end;
        };
        std::array<whole_record, chunk_jobs> records{};
        std::array<std::int32_t, chunk_jobs> w{};
        std::array<std::int32_t, chunk_jobs> d{};
        std::array<float, chunk_jobs> charges{};
        std::array<unsigned char, chunk_jobs> priced{};
        texts.resize(chunk_jobs * max_line_output);
        const auto delimiter = static_cast<unsigned char>(o_.csv.delimiter);
        for (;;) {
            std::size_t n = 0;
            std::size_t bytes = 0;
            std::uint64_t batch_newlines = 0;
            const unsigned char* q = p;
            for (; n < chunk_jobs && q < limit; ++n) {
                csv::record r{};
                csv::field fw{};
                csv::field fd{};
                const csv::scan_status s =
                    csv::scan_record(q, limit, at_end, delimiter, r, [&](std::size_t i, const csv::field& f) {
                        if (i == w_) csv::copy_field(fw, f);
                        if (i == d_) csv::copy_field(fd, f);
                    });
                if (s != csv::scan_status::complete || r.fields != columns_ ||
                    csv::read_job_number(fw, w[n]) != tariff::scan_status::ok ||
                    csv::read_job_number(fd, d[n]) != tariff::scan_status::ok) {
                    break;
                }
                records[n] = {q, r.content_end, r.end};
                bytes += static_cast<std::size_t>(r.end - q);
                batch_newlines += r.newlines;
                q = r.end;
            }
            if (n == 0) return p;
            tariff_price_many(n, w.data(), d.data(), charges.data(), priced.data());
            (void)write_lines(texts.data(), n, charges.data(), priced.data(), o_.rule);
            char* o = out.space(bytes + n * (1 + max_line_output));
            const char* text = texts.data();
            for (std::size_t i = 0; i < n; ++i) {
                const whole_record& r = records[i];
                std::memcpy(o, r.begin, static_cast<std::size_t>(r.content_end - r.begin));
                o += r.content_end - r.begin;
                *o++ = o_.csv.delimiter;
                const auto* text_end = static_cast<const char*>(std::memchr(text, '\n', max_line_output));
                std::memcpy(o, text, static_cast<std::size_t>(text_end - text));
                o += text_end - text;
                text = text_end + 1;
                std::memcpy(o, r.content_end, static_cast<std::size_t>(r.end - r.content_end));
                o += r.end - r.content_end;
            }
            out.commit(o);
            newlines += batch_newlines;
            p = q;
            if (n < chunk_jobs) return p;
        }
    }

    // Picks the columns from the first record: the header's names, or with
    // --no-header the record's width.
    void start_columns(const std::vector<std::string>& names, bool header) {
        columns_ = names.size();
        w_ = column_of(o_.csv.w, "--w", names, header);
        d_ = column_of(o_.csv.d, "--d", names, header);
        if (counts_ != nullptr) {
            stored_ = column_of(o_.csv.stored, "--stored", names, header);
            if (!o_.csv.id.empty()) id_ = column_of(o_.csv.id, "--id", names, header);
            return;
        }
        if (!header) return;
        for (const std::string& n : names) {
            if (n == o_.csv.charge) {
                fail_record(line_, "the header already has a column " + shown_field(n) +
                                       "; name the new one with --charge-column=NAME");
            }
        }
        charge_name_ = csv::as_field(o_.csv.charge, o_.csv.delimiter);
    }

    // --check: one record's stored figure against both rules' texts.
    void reconcile(const unsigned char* p, const csv::record& r, bool header, const csv::field& w,
                   const csv::field& d, const csv::field& stored, const csv::field& id) {
        const std::string_view line_end(reinterpret_cast<const char*>(r.content_end),
                                        static_cast<std::size_t>(r.end - r.content_end));
        const std::string_view content(reinterpret_cast<const char*>(p),
                                       static_cast<std::size_t>(r.content_end - p));
        const std::string delimiter(1, o_.csv.delimiter);
        if (header) {
            seen_header_ = true;
            write_mismatch(std::string(content) + delimiter + "ties_to_even" + delimiter +
                           "ties_away_from_zero" + std::string(line_end.empty() ? "\n" : line_end));
            return;
        }
        std::int32_t wv = 0;
        std::int32_t dv = 0;
        number(w, o_.csv.w, wv);
        number(d, o_.csv.d, dv);
        const std::string figure = csv::value_of(stored);
        stored_figure f{};
        f.cut = figure.size() > figure_room;
        f.size = std::min(figure.size(), figure_room);
        figure.copy(f.text, f.size);
        const rule_texts t = texts_of(wv, dv);
        if (counts_->add(t, f)) return;
        report_mismatch(out_, in_, line_, id_ == none ? std::string() : quoted(csv::value_of(id)), wv, dv, f,
                        t);
        write_mismatch(std::string(content) + delimiter + std::string(t.to_even()) + delimiter +
                       std::string(t.away_from_zero()) + std::string(line_end.empty() ? "\n" : line_end));
    }

    void write_mismatch(const std::string& record) {
        if (mismatches_ == nullptr) return;
        if (std::fwrite(record.data(), 1, record.size(), mismatches_) != record.size()) {
            fail_errno(shown_name(o_.csv.mismatches), errno);
        }
    }

    void number(const csv::field& f, const std::string& column, std::int32_t& v) const {
        const tariff::scan_status s = csv::read_job_number(f, v);
        if (s == tariff::scan_status::ok) return;
        const std::string where = "column " + shown_field(column) + ": ";
        if (s == tariff::scan_status::out_of_range) {
            fail_record(line_, where + "number out of range (-2147483648 to 2147483647), found " +
                                   shown_field(csv::value_of(f)));
        }
        fail_record(line_, where + "expected a whole number, found " + shown_field(csv::value_of(f)));
    }

    const input& in_;
    const options& o_;
    output_buffer& out_;
    bool bom_ = false;
    bool seen_header_ = false;
    std::uint64_t line_ = 1;  // where the next record starts
    std::size_t columns_ = 0;
    check_counts* counts_;
    std::FILE* mismatches_;
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t w_ = 0, d_ = 0, stored_ = none, id_ = none;
    std::string charge_name_;
    // What each thread's part of the records came to.
    struct part {
        output_buffer out;        // unused by the first part, which writes into out_
        std::vector<char> texts;  // a batch's charges, a line each
        std::uint64_t newlines = 0;
        const unsigned char* end = nullptr;
    };
    static constexpr std::size_t max_parts = most_jobs;
    crew* crew_;
    std::vector<part> parts_;
};

}  // namespace

int csv_check_files(const options& o) {
    std::FILE* mismatches = nullptr;
    for (const std::string& name : o.files) {  // opening it for writing would empty the export
        if (!o.csv.mismatches.empty() && name != "-" &&
            sys::same_file(name.c_str(), o.csv.mismatches.c_str())) {
            (void)std::fprintf(stderr, "%s: %s: --mismatches names an input; it would be overwritten\n",
                               program, shown_name(o.csv.mismatches).c_str());
            throw stop{};
        }
    }
    if (!o.csv.mismatches.empty()) {
        mismatches = std::fopen(o.csv.mismatches.c_str(), "wb");
        if (mismatches == nullptr) fail_errno(shown_name(o.csv.mismatches), errno);
    }
    output_buffer out;
    check_counts counts;
    try {
        for (const std::string& name : o.files) {
            const open_input opened(name);
            csv_file(opened.get(), o, out, nullptr, &counts, mismatches).run();
        }
    } catch (...) {
        if (mismatches != nullptr) (void)std::fclose(mismatches);
        throw;
    }
    if (mismatches != nullptr && std::fclose(mismatches) != 0)
        fail_errno(shown_name(o.csv.mismatches), errno);
    out.append(check_summary(counts));
    write_out(out);
    close_standard_output();
    return counts.matching(o.rule) == counts.lines ? 0 : 1;
}

void csv_files(const options& o) {
    output_buffer out;
    crew threads(o.jobs);
    for (const std::string& name : o.files) {
        const open_input opened(name);
        csv_file(opened.get(), o, out, &threads).run();
    }
    close_standard_output();
}

}  // namespace tariff::batch
