// The CSV streams of the npm package (priceCsv, checkCsv): the engine's
// pricer and checker, fed as tariff-batch's feed_file feeds them, in a
// WebAssembly module of their own. An instance serves one stream, so its
// memory is the stream's and goes with it.
//
// A bad record: the engine throws csv::bad_record, but this module has no
// exception handling (Debian's wasm libc++abi has none). Its __cxa_throw
// below keeps the record's line and message and traps; the JavaScript then
// reads them, with the output written before the record, and drops the
// instance, whose stack the trap left as it was.
//
// The module's imports are WASI's fd_write, fd_seek and fd_close, which
// libc++ links for a message before it aborts, a path nothing here takes;
// the JavaScript gives it functions that throw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <typeinfo>

#include "block.hpp"
#include "csv_check.hpp"
#include "csv_price.hpp"
#include "reconcile.hpp"

namespace csv = tariff::engine::csv;
namespace engine = tariff::engine;

namespace {

// Room for the longest record and its line end, as tariff-batch's: a full
// buffer with no record whole in it holds a record longer than that.
constexpr std::size_t room = csv::record_limit + 2;

struct stream {
    csv::layout layout;
    engine::check_options how;
    std::optional<csv::pricer> pricer;
    std::optional<csv::checker> checker;
    engine::check_counts counts;
    csv::mismatches_file mismatches;
    engine::output_buffer out;     // the priced export
    engine::output_buffer report;  // unused: the tally alone is asked for
    engine::padded_block buffer;
    std::size_t size = 0;
    std::string summary;
    std::uint64_t error_line = 0;
    std::string error;
    char option[4096];  // an option's text, passed in by the JavaScript
} s;

const engine::money_total* total(int which) {
    const engine::check_counts& n = s.counts;
    const engine::money_total* totals[] = {&n.stored,           &n.even,           &n.away,
                                           &n.differing_stored, &n.differing_even, &n.differing_away};
    return which >= 0 && which < 6 ? totals[which] : nullptr;
}

}  // namespace

extern "C" {

// The exception's memory is never freed: the instance ends with it.
void* __cxa_allocate_exception(std::size_t size) noexcept { return std::malloc(size); }

[[noreturn]] void __cxa_throw(void* thrown, std::type_info* type, void (*)(void*)) {
    if (*type == typeid(csv::bad_record)) {
        const auto* bad = static_cast<const csv::bad_record*>(thrown);
        s.error_line = bad->line;
        s.error = bad->what;
    } else {
        s.error_line = 0;  // nothing else is thrown, but it must not pass for a record
        s.error = "an internal error";
    }
    __builtin_trap();
}

char* tariff_csv_option() { return s.option; }
std::size_t tariff_csv_option_size() { return sizeof s.option; }

// Sets a column or name from the option text: 0 w, 1 d, 2 charge, 3
// stored, 4 id.
void tariff_csv_set(int which, std::size_t size) {
    std::string* const to[] = {&s.layout.w, &s.layout.d, &s.layout.charge, &s.layout.stored, &s.layout.id};
    to[which]->assign(s.option, size);
}

// Starts the stream: pricing (check 0) or reconciling.
void tariff_csv_start(int check, int delimiter, int header, int rule, int decimal_comma) {
    s.layout.delimiter = static_cast<char>(delimiter);
    s.layout.header = header != 0;
    const auto r = rule == 0 ? tariff::ties::to_even : tariff::ties::away_from_zero;
    s.buffer.reserve(room);
    if (check != 0) {
        s.how.rule = r;
        s.how.mark = decimal_comma != 0 ? engine::decimal_mark::comma : engine::decimal_mark::dot;
        s.how.list = false;  // the tally and the mismatches file say it all
        s.checker.emplace(s.layout, s.how, s.counts, "-");
    } else {
        s.pricer.emplace(s.layout, r);
    }
}

// Where the next bytes of the input go, and how many fit.
unsigned char* tariff_csv_input() { return s.buffer.data() + s.size; }
std::size_t tariff_csv_room() { return room - s.size; }

// Takes `size` more bytes at tariff_csv_input() (at_end: the input ends
// with them), handles the whole records among them into the output and
// keeps the rest for the next call. At the end, call again with no bytes
// while tariff_csv_left() is not zero, taking the output each time.
void tariff_csv_feed(std::size_t size, int at_end) {
    s.size += size;
    const unsigned char* const p = s.buffer.data();
    const unsigned char* const limit = p + s.size;
    const unsigned char* const rest_at =
        s.pricer ? s.pricer->feed(p, limit, at_end != 0, s.out)
                 : s.checker->feed(p, limit, at_end != 0, s.report, &s.mismatches);
    const auto rest = static_cast<std::size_t>(limit - rest_at);
    if (rest == room) {
        throw csv::bad_record{s.pricer ? s.pricer->line() : s.checker->line(),
                              "a record longer than " + std::to_string(csv::record_limit) + " bytes"};
    }
    std::memmove(s.buffer.data(), rest_at, rest);
    s.size = rest;
}
std::size_t tariff_csv_left() { return s.size; }
std::uint64_t tariff_csv_line() { return s.pricer ? s.pricer->line() : s.checker->line(); }

// The bytes written so far: the priced export, or the mismatches file.
const char* tariff_csv_output() { return s.pricer ? s.out.data() : s.mismatches.records.data(); }
std::size_t tariff_csv_output_size() { return s.pricer ? s.out.size() : s.mismatches.records.size(); }
void tariff_csv_output_clear() {
    s.out.clear();
    s.mismatches.records.clear();
}

// The bad record's line and message.
std::uint64_t tariff_csv_error_line() { return s.error_line; }
const char* tariff_csv_error() { return s.error.data(); }
std::size_t tariff_csv_error_size() { return s.error.size(); }

// The tally, once the input has ended: its text as tariff-batch writes it,
// the counts in check_counts' order, and the totals.
const char* tariff_csv_summary() {
    s.summary = engine::check_summary(s.counts, s.how.rule, "records");
    return s.summary.data();
}
std::size_t tariff_csv_summary_size() { return s.summary.size(); }
std::uint64_t tariff_csv_count(int which) {
    const engine::check_counts& n = s.counts;
    const std::uint64_t counts[] = {
        n.lines,        n.as_written,          n.same_amount,  n.different_amount,    n.not_an_amount,
        n.written_even, n.written_away,        n.to_even,      n.away_from_zero,      n.tie_lines,
        n.ties_to_even, n.ties_away_from_zero, n.signed_zeros, n.matching(s.how.rule)};
    return which >= 0 && which < 14 ? counts[which] : 0;
}
// Total `which` (stored, even, away, then the same over differing
// figures): its text, and its 192 bits in three words, low first.
const char* tariff_csv_total_text(int which) {
    s.summary = engine::money_text(*total(which));
    return s.summary.data();
}
std::uint64_t tariff_csv_total_word(int which, int word) {
    const engine::money_total& t = *total(which);
    return word == 0 ? t.sum.lo : word == 1 ? t.sum.hi : t.top;
}

}  // extern "C"
