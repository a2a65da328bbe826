#include "csv_report.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "block.hpp"
#include "check_report.hpp"
#include "csv_check.hpp"
#include "csv_price.hpp"
#include "io.hpp"
#include "platform.hpp"
#include "workers.hpp"

namespace tariff::batch {

namespace {

namespace csv = engine::csv;

csv::layout layout_of(const options& o) {
    csv::layout l;
    l.delimiter = o.csv.delimiter;
    l.header = o.csv.header;
    l.w = o.csv.w;
    l.d = o.csv.d;
    l.charge = o.csv.charge;
    l.stored = o.csv.stored;
    l.id = o.csv.id;
    return l;
}

// Feeds one file to `handle` a block at a time: handle(p, limit, at_end)
// takes the whole records from p and returns where the first that is not
// whole starts, which goes at the front of the next block. write() then
// writes what the block came to, so that nothing is pending when a read
// waits. A bad record is reported once the output before it is written.
template <class Handle, class Write>
void feed_file(const input& in, const csv::reader& reader, Handle&& handle, Write&& write) {
    // Room for the longest record and its line end: a full buffer with no
    // record whole in it holds a record longer than that.
    constexpr std::size_t room = csv::record_limit + 2;
    engine::padded_block buffer(room);
    std::size_t size = 0;
    bool at_end = false;
    try {
        while (!at_end || size > 0) {
            if (!at_end) {
                const block_read r = read_block(in, buffer.data() + size, room - size, [] {});
                if (r.error != 0) fail_errno(in.name, r.error);
                at_end = r.at_end;
                size += r.size;
            }
            const unsigned char* const limit = buffer.data() + size;
            const unsigned char* const p = handle(buffer.data(), limit, at_end);
            write();
            const auto rest = static_cast<std::size_t>(limit - p);
            if (rest == room) {
                throw csv::bad_record{reader.line(),
                                      "a record longer than " + std::to_string(csv::record_limit) + " bytes"};
            }
            std::memmove(buffer.data(), p, rest);
            size = rest;
        }
    } catch (const csv::bad_record& bad) {
        write();
        (void)std::fprintf(stderr, "%s: %s:%llu: %s\n", program, in.name.c_str(),
                           static_cast<unsigned long long>(bad.line), bad.what.c_str());
        throw stop{};
    }
}

// Where the parts of [p, limit) start: up to `threads` of them, cut after
// line ends, none too small to be worth waking a thread; returns how many.
std::size_t cut(const unsigned char* p, const unsigned char* limit, std::size_t threads,
                std::array<const unsigned char*, most_jobs + 1>& cuts) {
    constexpr std::size_t least_part = std::size_t{1} << 16;  // less is not worth waking a thread
    std::size_t parts = std::clamp<std::size_t>(static_cast<std::size_t>(limit - p) / least_part, 1, threads);
    cuts[0] = p;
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
    return parts;
}

// Runs work(k, from, to, last) for each part of [p, limit) on the workers;
// each part but the first starts after a line end, as if outside quotes,
// and the part before it confirms that guess by ending exactly there
// (work returns where it stopped). A part whose start is not confirmed
// (it fell inside a quoted field, or the part before stopped at a record
// it could not take) is thrown away, so that the outcome is one thread's.
// Returns how many parts, from the first, hold, and where the last of
// them stopped.
template <class Work>
std::pair<std::size_t, const unsigned char*> in_parts(workers& threads, const unsigned char* p,
                                                      const unsigned char* limit, Work&& work) {
    std::array<const unsigned char*, most_jobs + 1> cuts{};
    const std::size_t parts = cut(p, limit, threads.size(), cuts);
    std::array<const unsigned char*, most_jobs> ends{};
    for (std::size_t k = 0; k < parts; ++k) {
        threads.give([&, k] { ends[k] = work(k, cuts[k], cuts[k + 1], k + 1 == parts); });
    }
    threads.take_all();
    std::size_t taken = 1;
    while (taken < parts && ends[taken - 1] == cuts[taken]) ++taken;
    return {taken, ends[taken - 1]};
}

// What each thread's part of a read came to.
struct part {
    output_buffer out;  // unused by the first part, which writes into the file's own
    std::uint64_t newlines = 0;
};

// Prices whole records from p on the workers, each taking a part of the
// bytes, and writes them into out; returns where the first record that
// does not price cleanly starts. That record is then read alone, and the
// next parts start after it.
const unsigned char* priced_in_parts(csv::pricer& pricer, workers& threads, std::vector<part>& parts_of,
                                     const unsigned char* p, const unsigned char* limit, bool at_end,
                                     output_buffer& out) {
    parts_of.resize(std::max<std::size_t>(parts_of.size(), threads.size()));
    const auto [taken, end] = in_parts(
        threads, p, limit, [&](std::size_t k, const unsigned char* from, const unsigned char* to, bool last) {
            part& r = parts_of[k];
            r.newlines = 0;
            return pricer.batch(from, to, last && at_end, k == 0 ? out : r.out, r.newlines);
        });
    for (std::size_t k = 0; k < taken; ++k) pricer.passed(parts_of[k].newlines);
    if (taken > 1) write_out(out);  // the first part's output goes before the others'
    for (std::size_t k = 1; k < parts_of.size(); ++k) {
        if (k < taken) write_out(parts_of[k].out);
        parts_of[k].out.clear();
    }
    return end;
}

// Checks whole records from p on the workers as priced_in_parts prices
// them. Each part's line numbers start from the line ends before it,
// counted first: they are in the part's report and mismatches.
const unsigned char* checked_in_parts(csv::checker& checker, workers& threads,
                                      std::vector<csv::check_part>& parts_of, const unsigned char* p,
                                      const unsigned char* limit, bool at_end, output_buffer& report,
                                      csv::mismatches_file* mismatches) {
    parts_of.resize(std::max<std::size_t>(parts_of.size(), threads.size()));
    const std::uint64_t line = checker.line();
    const auto [taken, end] = in_parts(
        threads, p, limit, [&](std::size_t k, const unsigned char* from, const unsigned char* to, bool last) {
            csv::check_part& r = parts_of[k];
            r.counts = {};
            r.newlines = 0;
            r.report.clear();
            r.mismatches.clear();
            const auto before = static_cast<std::uint64_t>(std::count(p, from, '\n'));
            return checker.batch(from, to, last && at_end, line + before, mismatches != nullptr, r);
        });
    for (std::size_t k = 0; k < taken; ++k) {
        const csv::check_part& r = parts_of[k];
        checker.take(r);
        report.append(std::string_view(r.report.data(), r.report.size()));
        if (mismatches != nullptr)
            mismatches->records.append(std::string_view(r.mismatches.data(), r.mismatches.size()));
    }
    return end;
}

}  // namespace

void csv_files(const options& o) {
    const csv::layout layout = layout_of(o);
    output_buffer out;
    workers threads(o.jobs);
    std::vector<part> parts;
    for (const std::string& name : o.files) {
        const open_input opened(name);
        csv::pricer pricer(layout, o.rule);
        feed_file(
            opened.get(), pricer,
            [&](const unsigned char* p, const unsigned char* limit, bool at_end) {
                // The batches go on the threads.
                return pricer.feed(p, limit, at_end, out, [&](const unsigned char* from) {
                    return priced_in_parts(pricer, threads, parts, from, limit, at_end, out);
                });
            },
            [&] { write_out(out); });
    }
    close_standard_output();
}

int csv_check_files(const options& o) {
    // The mismatches file is opened, emptying what it held, only once there
    // is something to write or the check is done: a run that fails before
    // (a column that is not there, a missing input) leaves it as it was.
    const bool to_file = !o.csv.mismatches.empty();
    const std::string mismatches_name = shown_name(o.csv.mismatches);
    std::FILE* mismatches = nullptr;
    const auto open_mismatches = [&] {
        if (mismatches != nullptr) return;
        mismatches = sys::open_for_writing(o.csv.mismatches.c_str());
        if (mismatches == nullptr) fail_errno(mismatches_name, errno);
    };
    const csv::layout layout = layout_of(o);
    const engine::check_options how = check_options_of(o);
    workers threads(o.jobs);
    std::vector<csv::check_part> parts;
    output_buffer report;
    csv::mismatches_file records;
    engine::check_counts counts;
    const auto write = [&] {
        write_out(report);
        const output_buffer& m = records.records;
        if (m.size() == 0) return;
        open_mismatches();
        if (std::fwrite(m.data(), 1, m.size(), mismatches) != m.size()) fail_errno(mismatches_name, errno);
        records.records.clear();
    };
    try {
        for (const std::string& name : o.files) {
            const open_input opened(name);
            csv::checker checker(layout, how, counts, opened.get().name);
            feed_file(
                opened.get(), checker,
                [&](const unsigned char* p, const unsigned char* limit, bool at_end) {
                    csv::mismatches_file* const m = to_file ? &records : nullptr;
                    // The batches go on the threads.
                    return checker.feed(p, limit, at_end, report, m, [&](const unsigned char* from) {
                        return checked_in_parts(checker, threads, parts, from, limit, at_end, report, m);
                    });
                },
                write);
        }
        if (to_file) open_mismatches();
    } catch (...) {
        if (mismatches != nullptr) (void)std::fclose(mismatches);
        throw;
    }
    if (mismatches != nullptr && std::fclose(mismatches) != 0) fail_errno(mismatches_name, errno);
    return finish_check(report, counts, o.rule, "records");
}

}  // namespace tariff::batch
