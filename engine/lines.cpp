/*
 * Prices a buffer of job lines a chunk at a time. read_lines fills w and d from the bytes,
 * price_many turns them into charges and priced flags, and write_lines turns those into text in
 * the output buffer. read_lines tries the AVX-512 reader first, then each window's plain lines,
 * then the general reader, which alone sets status.
 */
#include "lines.hpp"

#include <algorithm>
#include <bit>

#include "format_wide.hpp"
#include "grammar.hpp"
#include "kernels.hpp"
#include "plain_line.hpp"
#include "price_many.hpp"
#include "read_wide.hpp"
#include "window.hpp"

namespace tariff::engine {

std::size_t read_lines(memory_source& in, std::size_t count, std::int32_t* w, std::int32_t* d,
                       scan_status& status) {
    std::size_t n = 0;
    const unsigned char* start = in.position();
    const unsigned char* const end = in.end();
    while (n < count && start != end) {
        // Every line of the window at once, where the processor can and
        // they are all plain.
        if (active_kernels() == kernels::avx512) {
            const unsigned char* after = nullptr;
            const std::size_t lines = read_window_wide(start, end, count - n, w + n, d + n, &after);
            if (lines != 0) {
                n += lines;
                start = after;
                continue;
            }
        }
        // The window's bits, none past the input's end: what the block
        // holds there is not input.
        window_bits bits = window_of(start);
        const std::uint64_t input = first_bits(static_cast<std::size_t>(end - start));
        bits.newlines &= input;
        bits.digits &= input;
        if (bits.newlines != 0) {
            const unsigned char* const window_start = start;
            for (std::uint64_t ends = bits.newlines; ends != 0 && n < count; ends &= ends - 1, ++n) {
                const int at = std::countr_zero(ends);
                const unsigned char* const newline = window_start + at;
                // The digit bits are shifted so that bit 0 is the line's first byte; a refused
                // line is reread by the general reader from its start, which stops at the same
                // '\n'.
                if (!read_plain_line(start, bits.digits >> (start - window_start), newline, w[n], d[n])) {
                    in.skip_to(start);
                    status = read_line(in, w[n], d[n]);
                    // The lines before the bad one stay counted and kept in w and d.
                    if (status != scan_status::ok) return n;
                }
                start = newline + 1;
            }
            continue;
        }
        // A line longer than the window, or the last, with no line end.
        in.skip_to(start);
        status = read_line(in, w[n], d[n]);
        if (status != scan_status::ok) return n;
        // The general reader leaves in just after the line's end.
        start = in.position();
        ++n;
    }
    in.skip_to(start);
    return n;
}

char* write_lines(char* out, std::size_t n, const float* charges, const unsigned char* priced, ties rule) {
    for (std::size_t i = 0; i < n;) {
        i += format_lines_wide(n - i, charges + i, priced + i, rule, out);
        // The wide formatter takes what it can, possibly nothing, then up to eight more go one by
        // one, so i always advances.
        for (const std::size_t next = std::min(n, i + 8); i < next; ++i) {
            if (priced[i] != 0) out = format_charge_to(charges[i], out, rule);
            *out++ = '\n';
        }
    }
    return out;
}

lines_result price_lines(padded_view bytes, output_buffer& out, ties rule) {
    std::int32_t w[chunk_jobs];
    std::int32_t d[chunk_jobs];
    float charges[chunk_jobs];
    unsigned char priced[chunk_jobs];
    memory_source in(bytes.data(), bytes.size());
    lines_result r{0, scan_status::ok};
    // A bad line ends the loop only after its chunk's earlier lines are written, so out holds
    // exactly r.lines lines.
    while (r.status == scan_status::ok && in.peek() != -1) {
        const std::size_t n = read_lines(in, chunk_jobs, w, d, r.status);
        price_many(n, w, d, charges, priced);
        // One test of the room per chunk.
        out.commit(write_lines(out.space(n * max_line_output), n, charges, priced, rule));
        r.lines += n;
    }
    return r;
}

}  // namespace tariff::engine
