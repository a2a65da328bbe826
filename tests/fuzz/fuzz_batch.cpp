// libFuzzer target: arbitrary bytes as a batch of jobs. The run must price
// every line, or stop at some line k with exactly lines 1 to k - 1 priced;
// each priced line must be the core's price of the numbers that the general
// reader finds on that line alone (so the plain-line fast path may never
// read a line differently), and on x86 the x87 product; the one-line
// readers on the portable classifier must give the same run. Each line is also
// read as --check reads one, from a copy of exactly its bytes (so that the
// sanitizer sees a read past it): the figure comes from the line, and a
// line that is a job is a check line of the same numbers with no figure.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kernels.hpp"
#include "lines.hpp"
#include "reconcile.hpp"
#include "x87_reference.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::uint64_t line) {
    (void)std::fprintf(stderr, "fuzz check failed at line %llu: %s\n", static_cast<unsigned long long>(line),
                       what);
    std::abort();
}

// The line as --check reads it.
void check_line(const std::uint8_t* data, std::size_t size, std::uint64_t line, tariff::scan_status as_job,
                std::int32_t job_w, std::int32_t job_d) {
    const std::vector<std::uint8_t> alone(data, data + size);
    tariff::memory_source in(alone.data(), alone.size());
    std::int32_t w = 0;
    std::int32_t d = 0;
    tariff::engine::stored_figure f{};
    const tariff::scan_status s = tariff::engine::read_check_line(in, w, d, f);
    if (f.size > tariff::engine::figure_room) fail("a figure larger than its room", line);
    if (as_job == tariff::scan_status::ok &&
        (s != tariff::scan_status::ok || w != job_w || d != job_d || f.size != 0 || f.cut)) {
        fail("a job's line reads otherwise as a check line", line);
    }
    if (s != tariff::scan_status::ok) return;
    if (in.peek() != -1) fail("the check reader left part of the line", line);
    const std::string_view text(reinterpret_cast<const char*>(alone.data()), alone.size());
    if (text.find(f.view()) == std::string_view::npos) fail("a figure that is not on its line", line);
    tariff::engine::check_counts counts;
    for (const auto mark : {tariff::engine::decimal_mark::dot, tariff::engine::decimal_mark::comma}) {
        const tariff::engine::figure_verdict v = counts.add(tariff::engine::texts_of(w, d), f, mark);
        // An amount's canonical text is that amount again.
        if (v.stored && tariff::engine::amount_of(tariff::engine::text_of(*v.stored),
                                                  tariff::engine::decimal_mark::dot) != v.stored) {
            fail("an amount whose text reads otherwise", line);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tariff::engine::output_buffer out;
    // The bytes in a block of their size: a read past its room is the
    // sanitizer's to see.
    const auto block = tariff::engine::padded_block::copy_of(data, size);
    const tariff::engine::lines_result r = tariff::engine::price_lines(block.view(size), out);
    const std::string text(out.data(), out.size());
    // The one-line readers on the portable tier read the bytes as the
    // whole-window reader and the vector unit do.
    (void)tariff::force_kernels(tariff::kernels::portable);
    tariff::engine::output_buffer portable_out;
    const tariff::engine::lines_result portable = tariff::engine::price_lines(block.view(size), portable_out);
    (void)tariff::force_kernels(tariff::best_kernels());
    if (portable.lines != r.lines || portable.status != r.status ||
        std::string_view(portable_out.data(), portable_out.size()) != text) {
        fail("the portable classifier reads otherwise", portable.lines);
    }

    std::size_t start = 0;      // of the line in the input
    std::size_t out_start = 0;  // of its output line
    std::uint64_t line = 0;
    while (start < size) {
        ++line;
        const auto* newline = static_cast<const std::uint8_t*>(std::memchr(data + start, '\n', size - start));
        const std::size_t end = newline != nullptr ? static_cast<std::size_t>(newline - data) + 1 : size;
        tariff::memory_source alone(data + start, end - start);
        std::int32_t w = 0;
        std::int32_t d = 0;
        tariff::scan_status s = tariff::engine::read_line(alone, w, d);
        if (s == tariff::scan_status::ok && alone.peek() != -1)
            fail("the reader left part of the line", line);
        check_line(data + start, end - start, line, s, w, d);
        if (s != tariff::scan_status::ok) {
            if (r.status != s || r.lines != line - 1) fail("stopped elsewhere, or for another reason", line);
            if (out_start != text.size()) fail("wrote past the bad line", line);
            return 0;
        }
        if (line > r.lines) fail("stopped at a good line", line);
        const std::size_t out_end = text.find('\n', out_start);
        if (out_end == std::string::npos) fail("an output line is missing", line);
        char want[tariff::engine::max_line_output];
        const std::size_t want_size = static_cast<std::size_t>(tariff::engine::write_job(want, w, d) - want);
        if (text.compare(out_start, out_end + 1 - out_start, want, want_size) != 0)
            fail("priced differently", line);
#if TARIFF_HAVE_X87
        const tariff_test::x87_extended_mode mode;
        const tariff_test::x87_result x = tariff_test::x87_price(w, d);
        float c = 0;
        if (tariff::price(w, d, c) != x.has_row || (x.has_row && c != x.c))
            fail("differs from the x87", line);
#endif
        out_start = out_end + 1;
        start = end;
    }
    if (r.status != tariff::scan_status::ok || r.lines != line || out_start != text.size()) {
        fail("the lines and the run disagree at the end", line);
    }
    return 0;
}
