#include "csv_check.hpp"

#include <array>

#include "shown.hpp"

namespace tariff::engine::csv {

checker::checker(const layout& l, check_counts& counts, std::string_view name)
    : reader(l, true), counts_(counts), name_(name) {}

const unsigned char* checker::feed(const unsigned char* p, const unsigned char* limit, bool at_end,
                                   output_buffer& report, output_buffer* mismatches) {
    // A record of the mismatches ends with a line end even where the
    // export's last did not, so that the next export's records start
    // their own.
    const auto write = [&](const record& r, std::string_view even, std::string_view away) {
        if (mismatches == nullptr) return;
        const std::size_t room = static_cast<std::size_t>(r.end - r.begin) + 3 + even.size() + away.size();
        mismatches->commit(
            with_fields(mismatches->space(room), r, layout_.delimiter, std::array{even, away}, "\n"));
    };
    while (p < limit) {
        record r{};
        job_fields f{};
        const kind k = next(p, limit, at_end, r, f);
        if (k == kind::incomplete) break;
        if (k == kind::header) {
            write(r, "ties_to_even", "ties_away_from_zero");
        } else {
            const std::int32_t w = number(f.w, layout_.w);
            const std::int32_t d = number(f.d, layout_.d);
            const stored_figure figure = figure_of(value_of(f.stored));
            const rule_texts t = texts_of(w, d);
            if (!counts_.add(t, figure)) {
                report_mismatch(report, name_, line(), id_ == none ? std::string() : quoted(value_of(f.id)),
                                w, d, figure, t);
                write(r, t.to_even(), t.away_from_zero());
            }
        }
        passed(r.newlines);
        p = r.end;
    }
    return p;
}

}  // namespace tariff::engine::csv
