// Lines of jobs in, lines of charges out, with no I/O: the bulk engine's
// line mode, shared by tariff-batch's threads, its tests and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "block.hpp"
#include "charge.hpp"
#include "format.hpp"
#include "output_buffer.hpp"
#include "scan.hpp"

namespace tariff::engine {

// The longest output line: a charge's text and its '\n'.
constexpr std::size_t max_line_output = charge_text_capacity + 1;

// Writes the output line of one job at out, which has room for
// max_line_output bytes: the charge as the program writes it, or nothing
// when no row applies, then '\n'. Returns the end.
inline char* write_job(char* out, std::int32_t w, std::int32_t d, ties rule = ties::to_even) {
    float c = 0;
    if (price(w, d, c)) out = format_charge_to(c, out, rule);
    *out++ = '\n';
    return out;
}

struct lines_result {
    std::uint64_t lines;  // lines priced, in order
    scan_status status;   // not ok: line `lines + 1` is bad, and nothing after it was read
};

// The jobs priced together: their numbers, charges and text fit in the
// first-level cache.
constexpr std::size_t chunk_jobs = 256;

// Reads up to `count` lines from in into w and d, stopping at the first bad
// line: returns how many were read, and status says what stopped it. in's
// bytes lie in a padded block (padded_block): the readers load whole
// windows around them.
//
// The bytes are classified 64 at a time (window_of); every line that ends
// in a window is read from its bits, so the next line's start never waits
// on this line's numbers. The fast path takes plain lines; any other line,
// a line longer than a window, and a last line with no line end go to the
// general reader.
std::size_t read_lines(memory_source& in, std::size_t count, std::int32_t* w, std::int32_t* d,
                       scan_status& status);

// Writes the output lines of n priced jobs at out, which has room for
// n * max_line_output bytes; returns the end. Eight at a time where the
// processor can; the rest, and any group the wide path leaves, one by one.
char* write_lines(char* out, std::size_t n, const float* charges, const unsigned char* priced, ties rule);

// Prices every line of the bytes into out, stopping at the first bad line.
// The bytes end at a line's end: the last line may lack its '\n'. Lines
// are read a chunk at a time and priced by the core's bulk call.
lines_result price_lines(padded_view bytes, output_buffer& out, ties rule = ties::to_even);

}  // namespace tariff::engine
