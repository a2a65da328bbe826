// Lines of jobs in, lines of charges out, with no I/O: the bulk engine
// shared by the batch program's threads, its tests and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "charge.hpp"
#include "format.hpp"
#include "grammar.hpp"
#include "output_buffer.hpp"
#include "plain_line.hpp"
#include "scan.hpp"
#include "tariff.h"

namespace tariff::batch {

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

// Prices every line of the bytes into out, stopping at the first bad line.
// The bytes end at a line's end: the last line may lack its '\n'. Lines
// are read a chunk at a time and priced by the library's bulk call.
inline lines_result price_lines(const unsigned char* data, std::size_t size, output_buffer& out,
                                ties rule = ties::to_even) {
    constexpr std::size_t chunk = 256;
    std::int32_t w[chunk];
    std::int32_t d[chunk];
    float charges[chunk];
    unsigned char priced[chunk];
    memory_source in(data, size);
    lines_result r{0, scan_status::ok};
    while (r.status == scan_status::ok && in.peek() != -1) {
        std::size_t n = 0;
        for (; n < chunk && in.peek() != -1; ++n) {
            const unsigned char* plain = nullptr;
            if (static_cast<std::size_t>(in.end() - in.position()) >= plain_line_reach) {
                plain = read_plain_line(in.position(), w[n], d[n]);
            }
            if (plain != nullptr) {
                in.skip_to(plain);
            } else {
                r.status = read_line(in, w[n], d[n]);
                if (r.status != scan_status::ok) break;
            }
        }
        tariff_price_many(n, w, d, charges, priced);
        char* p = out.space(n * max_line_output);  // one test of the room per chunk
        for (std::size_t i = 0; i < n; ++i) {
            if (priced[i] != 0) p = format_charge_to(charges[i], p, rule);
            *p++ = '\n';
        }
        out.commit(p);
        r.lines += n;
    }
    return r;
}

}  // namespace tariff::batch
