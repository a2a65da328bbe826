/*
 * Reconciles stored figures with the amount the rule writes for each line's two whole numbers,
 * reading every file line by line through one reused buffer. check_options_of turns the options
 * into engine settings, check_files counts each line into check_counts and lists the differing
 * ones unless only the tally is wanted, and finish_check writes the tally and sets the exit
 * status. Output already gathered is written before a bad line or a failed read is reported.
 */
#include "check_report.hpp"

#include <cstdint>
#include <cstdio>

#include "io.hpp"

namespace tariff::batch {

engine::check_options check_options_of(const options& o) {
    engine::check_options how;
    how.rule = o.rule;
    how.mark = o.decimal_comma ? engine::decimal_mark::comma : engine::decimal_mark::dot;
    how.list = !o.tally_only;
    return how;
}

int check_files(const options& o) {
    const engine::check_options how = check_options_of(o);
    output_buffer out;
    std::vector<unsigned char> buffer(read_size);
    engine::check_counts counts;
    for (const std::string& name : o.files) {
        const open_input opened(name);
        const input& in = opened.get();
        file_source source(in, buffer.data(), buffer.size(), out);
        for (std::uint64_t line = 1; source.peek() != -1; ++line) {
            std::int32_t w = 0;
            std::int32_t d = 0;
            engine::stored_figure f{};
            const scan_status s = engine::read_check_line(source, w, d, f);
            // peek also returns -1 after a failed refill, so a read error is separated from a bad
            // line here.
            if (source.failed()) break;
            if (s != scan_status::ok) {
                // Written first so the lines before the bad one reach standard output ahead of the
                // message.
                write_out(out);
                fail_line(in, line, s, "expected two whole numbers and a figure");
            }
            const engine::rule_texts t = engine::texts_of(w, d);
            if (counts.add(t, f, how.mark).differs() && how.list) {
                engine::report_mismatch(out, in.name, line, {}, w, d, f, t);
            }
        }
        if (source.failed()) {
            write_out(out);
            fail_errno(in.name, source.error());
        }
    }
    return finish_check(out, counts, o.rule, "lines");
}

int finish_check(output_buffer& report, const engine::check_counts& counts, ties rule, const char* units) {
    report.append(engine::check_summary(counts, rule, units));
    write_out(report);
    close_standard_output();
    // Reconciling nothing (an empty export, a header alone) is no
    // successful reconciliation.
    if (counts.lines == 0) {
        (void)std::fprintf(stderr, "%s: no %s to check\n", program, units);
        return 1;
    }
    // For example, 10 lines with 9 matching gives 1.
    return counts.matching(rule) == counts.lines ? 0 : 1;
}

}  // namespace tariff::batch
