#include "reconcile.hpp"

#include <algorithm>
#include <string>

#include "shown.hpp"

namespace tariff::engine {

void report_mismatch(output_buffer& out, std::string_view name, std::uint64_t line, std::string_view id,
                     std::int32_t w, std::int32_t d, const stored_figure& f, const rule_texts& t) {
    out.append(std::string(name) + ":" + std::to_string(line) + ": " +
               (id.empty() ? "" : "id " + std::string(id) + ": ") + std::to_string(w) + " " +
               std::to_string(d) + ": stored " + quoted(f.view(), f.cut) + ", ties to even " +
               quoted(t.to_even()) + ", ties away from zero " + quoted(t.away_from_zero()) + "\n");
}

std::string check_summary(const check_counts& n) {
    const auto text = [](std::uint64_t v) { return std::to_string(v); };
    std::string s = "lines checked: " + text(n.lines) + "\nmatching ties to even: " + text(n.to_even) +
                    "\nmatching ties away from zero: " + text(n.away_from_zero) +
                    "\nmatching neither: " + text(n.neither) +
                    "\nexact two-decimal ties, written differently by the two rules: " + text(n.tie_lines) +
                    " (" + text(n.ties_to_even) + " matching ties to even, " + text(n.ties_away_from_zero) +
                    " matching ties away from zero)\n";
    if (n.signed_zeros > 0) s += "zero written with its sign: " + text(n.signed_zeros) + "\n";
    if (n.tie_lines == 0) {
        s += "no line is a tie, so the figures do not tell the rules apart\n";
    } else if (n.ties_to_even > 0 && n.ties_away_from_zero == 0) {
        s += "the stored ties follow ties to even (--ties=even)\n";
    } else if (n.ties_away_from_zero > 0 && n.ties_to_even == 0) {
        s += "the stored ties follow ties away from zero (--ties=away)\n";
    } else if (n.ties_to_even > 0) {
        s += "the stored ties follow both rules: the figures are mixed\n";
    } else {
        s += "no stored tie matches either rule\n";
    }
    return s;
}

stored_figure figure_of(std::string_view text) {
    stored_figure f{};
    f.cut = text.size() > figure_room;
    f.size = std::min(text.size(), figure_room);
    text.copy(f.text, f.size);
    return f;
}

}  // namespace tariff::engine
