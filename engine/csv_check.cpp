#include "csv_check.hpp"

#include <algorithm>
#include <array>

#include "shown.hpp"

namespace tariff::engine::csv {

checker::checker(const layout& l, const check_options& how, check_counts& counts, std::string_view name)
    : reader(l, true), how_(how), counts_(counts), name_(name) {}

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
    using appended = std::array<std::string_view, 5>;
    const auto write = [&](const record& r, const appended& fields) {
        if (mismatches == nullptr) return;
        output_buffer& out = mismatches->records;
        std::size_t room = static_cast<std::size_t>(r.end - r.begin) + fields.size() + line_end().size();
        for (const std::string_view f : fields) room += f.size();
        out.commit(with_fields(out.space(room), r, layout_.delimiter, fields, line_end()));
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
                appended fields;
                std::array<std::string, 5> names;
                const std::array<const char*, 5> wanted = {
                    "line", "stored_amount", "ties_to_even", "ties_away_from_zero",
                    how_.rule == ties::to_even ? "difference_ties_to_even" : "difference_ties_away_from_zero"};
                for (std::size_t i = 0; i < names.size(); ++i) {
                    taken.push_back(unique_name(wanted[i], taken));
                    names[i] = as_field(taken.back(), layout_.delimiter);
                    fields[i] = names[i];
                }
                write(r, fields);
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
            const figure_verdict v = counts_.add(t, figure, how_.mark);
            if (v.differs()) {
                if (how_.list) {
                    report_mismatch(report, name_, line(),
                                    id_ == none ? std::string() : quoted(value_of(f.id)), w, d, figure, t);
                }
                if (mismatches != nullptr) {
                    const std::string at = std::to_string(line());
                    const std::string amount = v.stored ? text_of(*v.stored) : std::string();
                    const std::string difference = text_of(v.difference(t, how_.rule));
                    write(r, appended{at, amount, t.to_even(), t.away_from_zero(), difference});
                }
            }
        }
        passed(r.newlines);
        p = r.end;
    }
    return p;
}

}  // namespace tariff::engine::csv
