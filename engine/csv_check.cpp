#include "csv_check.hpp"

#include <algorithm>
#include <array>

#include "shown.hpp"

namespace tariff::engine::csv {

checker::checker(const layout& l, check_counts& counts, std::string_view name)
    : reader(l, true), counts_(counts), name_(name) {}

namespace {

// name, or name_2, name_3 and so on: the first that is none of taken.
std::string unique_name(const std::string& name, const std::vector<std::string>& taken) {
    std::string candidate = name;
    for (int k = 2; std::find(taken.begin(), taken.end(), candidate) != taken.end(); ++k) {
        candidate = name + "_" + std::to_string(k);
    }
    return candidate;
}

std::string_view without_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

const unsigned char* checker::feed(const unsigned char* p, const unsigned char* limit, bool at_end,
                                   output_buffer& report, mismatches_file* mismatches) {
    const auto write = [&](const record& r, std::string_view even, std::string_view away) {
        if (mismatches == nullptr) return;
        output_buffer& out = mismatches->records;
        const std::size_t room =
            static_cast<std::size_t>(r.end - r.begin) + 2 + even.size() + away.size() + line_end().size();
        out.commit(with_fields(out.space(room), r, layout_.delimiter, std::array{even, away}, line_end()));
    };
    while (p < limit) {
        record r{};
        job_fields f{};
        const kind k = next(p, limit, at_end, r, f);
        if (k == kind::incomplete) break;
        if (k == kind::end) return r.end;
        if (k == kind::header) {
            if (mismatches != nullptr && !mismatches->has_header) {
                std::vector<std::string> taken = names_;
                const std::string even = unique_name("ties_to_even", taken);
                taken.push_back(even);
                const std::string away = unique_name("ties_away_from_zero", taken);
                write(r, as_field(even, layout_.delimiter), as_field(away, layout_.delimiter));
                mismatches->has_header = true;
                mismatches->columns = names_;
            } else if (mismatches != nullptr && names_ != mismatches->columns) {
                throw bad_record{line(),
                                 "the header differs from the first export's; the mismatches file has "
                                 "one header"};
            }
        } else {
            const std::int32_t w = number(f.w, layout_.w);
            const std::int32_t d = number(f.d, layout_.d);
            const std::string stored = value_of(f.stored);
            const stored_figure figure = figure_of(without_blanks(stored));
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
