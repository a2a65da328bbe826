/*
 * Builds the texts a reconciliation check writes: one report line per mismatching figure, money
 * totals as text, and the summary at the end of a check. It also turns a figure's text into a
 * fixed-size stored_figure. check_summary picks the recomputed totals for the chosen tie rule and
 * subtracts the stored totals exactly through money_total.
 */
#include "reconcile.hpp"

#include <algorithm>
#include <string>

#include "shown.hpp"

namespace tariff::engine {

void report_mismatch(output_buffer& out, std::string_view name, std::uint64_t line, std::string_view id,
                     std::int32_t w, std::int32_t d, const stored_figure& f, const rule_texts& t) {
    // The id part is left out when id is empty, and the stored figure and both rule texts go
    // through quoted, so control bytes show as \xNN.
    out.append(std::string(name) + ":" + std::to_string(line) + ": " +
               (id.empty() ? "" : "id " + std::string(id) + ": ") + std::to_string(w) + " " +
               std::to_string(d) + ": stored " + quoted(f.view(), f.cut) + ", ties to even " +
               quoted(t.to_even()) + ", ties away from zero " + quoted(t.away_from_zero()) + "\n");
}

namespace {

std::string difference(const money_total& recomputed, const money_total& stored) {
    // Recomputed minus stored is formed by adding the negation; for example, 1372.50 recomputed
    // against 1372.00 stored gives 0.50.
    money_total d = recomputed;
    d.add(stored.negated());
    return money_text(d);
}

}  // namespace

std::string money_text(const money_total& t) {
    // The range is checked before sum is read, so a total past 128 bits prints the fixed words
    // rather than digits.
    return t.out_of_range() ? "beyond 128 bits of cents" : text_of(t.sum);
}

std::string check_summary(const check_counts& n, ties rule, std::string_view units) {
    const auto text = [](std::uint64_t v) { return std::to_string(v); };
    const std::string rule_name = rule == ties::to_even ? "ties to even" : "ties away from zero";
    // Only the recomputed totals depend on the rule; the stored totals are the same under both.
    const money_total& recomputed = rule == ties::to_even ? n.even : n.away;
    const money_total& differing = rule == ties::to_even ? n.differing_even : n.differing_away;
    std::string s = std::string(units) + " checked: " + text(n.lines) +
                    "\nwritten as tariff writes them: " + text(n.as_written) + " (" + text(n.written_even) +
                    " as ties to even writes, " + text(n.written_away) + " as ties away from zero writes)" +
                    "\nthe same amount, written differently: " + text(n.same_amount) +
                    "\na different amount: " + text(n.different_amount) +
                    "\nnot an amount: " + text(n.not_an_amount) +
                    "\nagreeing in amount with ties to even: " + text(n.to_even) +
                    "\nagreeing in amount with ties away from zero: " + text(n.away_from_zero) + "\n";
    if (n.signed_zeros > 0) s += "zero written with its sign: " + text(n.signed_zeros) + "\n";
    s += "stored total: " + money_text(n.stored) + "\nrecomputed total, " + rule_name + ": " +
         money_text(recomputed) + "\ndifference, recomputed - stored: " + difference(recomputed, n.stored) +
         "\ndiffering figures, stored total: " + money_text(n.differing_stored) +
         "\ndiffering figures, recomputed total: " + money_text(differing) +
         "\ndiffering figures, difference: " + difference(differing, n.differing_stored) + "\n";
    s += "exact two-decimal ties, written differently by the two rules: " + text(n.tie_lines) + " (" +
         text(n.ties_to_even) + " agreeing with ties to even, " + text(n.ties_away_from_zero) +
         " with ties away from zero)\n";
    // For example, with ties_to_even 3 and ties_away_from_zero 0, the figures follow ties to even;
    // ties that agree with neither rule fall to the last branch.
    if (n.tie_lines == 0) {
        s += "no figure is a tie, so the figures do not tell the rules apart\n";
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
    // A 70-byte text gives size 64 and cut true; f{} zeroes the unused bytes.
    f.cut = text.size() > figure_room;
    f.size = std::min(text.size(), figure_room);
    text.copy(f.text, f.size);
    return f;
}

}  // namespace tariff::engine
