// Reconciling stored figures with both tie rules, with no I/O: which rule
// each figure matches, the tally, and the texts of the report. Shared by
// both --check modes, their tests and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "charge.hpp"
#include "format.hpp"
#include "grammar.hpp"
#include "output_buffer.hpp"
#include "scan.hpp"

namespace tariff::engine {

// A stored figure as it stands on its line: longer ones cannot match any
// text a rule writes (43 bytes at most) and are kept cut, for the report.
constexpr std::size_t figure_room = 64;
struct stored_figure {
    char text[figure_room];
    std::size_t size;  // bytes kept
    bool cut;          // the figure was longer

    std::string_view view() const { return {text, size}; }
};

// A figure from its text, cut to its room.
stored_figure figure_of(std::string_view text);

constexpr bool is_figure_byte(int c) { return c != -1 && !is_blank(c) && c != ',' && c != '\r' && c != '\n'; }

// Reads one line of a check: its job as read_line reads it, then
// optionally a third field, the figure (any bytes but blanks, commas, CR
// and LF), with the same separators; an empty figure (none, or nothing
// after a trailing comma) stands for a job the legacy program wrote
// nothing for. On an error the rest of the line is left unread.
template <class Source>
scan_status read_check_line(Source& in, std::int32_t& w, std::int32_t& d, stored_figure& f) {
    f.size = 0;
    f.cut = false;
    const scan_status s = read_job(in, w, d);
    if (s != scan_status::ok) return s;
    if (skip_separator(in)) {
        for (; is_figure_byte(in.peek()); in.advance()) {
            if (f.size == figure_room) {
                f.cut = true;
            } else {
                f.text[f.size++] = static_cast<char>(in.peek());
            }
        }
    }
    return read_line_end(in) ? scan_status::ok : scan_status::not_two_numbers;
}

// What each rule writes for a job, and whether a stored figure matches.
struct rule_texts {
    char even[charge_text_capacity];
    std::size_t even_size;
    char away[charge_text_capacity];
    std::size_t away_size;

    bool negative_zero;  // the reference's charge is -0, which a C run-time writes -0.00

    std::string_view to_even() const { return {even, even_size}; }
    std::string_view away_from_zero() const { return {away, away_size}; }
    // The two rules write this job differently: its charge is an exact tie.
    bool tie() const { return to_even() != away_from_zero(); }
};

// Both texts of the job; empty when no tariff row applies.
inline rule_texts texts_of(std::int32_t w, std::int32_t d) {
    rule_texts t{};
    float c = 0;
    if (price(w, d, c)) {
        t.even_size = format_charge(c, t.even, ties::to_even);
        t.away_size = format_charge(c, t.away, ties::away_from_zero);
        t.negative_zero = reference_charge_is_negative_zero(w, d);
    }
    return t;
}

// The tally of a check.
struct check_counts {
    std::uint64_t lines = 0;
    std::uint64_t to_even = 0;         // lines whose figure ties to even writes
    std::uint64_t away_from_zero = 0;  // lines whose figure ties away writes
    std::uint64_t neither = 0;
    std::uint64_t tie_lines = 0;  // lines the two rules write differently
    std::uint64_t ties_to_even = 0;
    std::uint64_t ties_away_from_zero = 0;
    std::uint64_t signed_zeros = 0;  // lines matching as -0.00, the reference's -0 written with its sign

    // Counts one line; returns whether its figure matches either rule. A
    // -0.00 for a charge that the reference forms as -0 matches both: every
    // C run-time writes that sign.
    bool add(const rule_texts& t, const stored_figure& f) {
        const bool signed_zero = t.negative_zero && !f.cut && f.view() == "-0.00";
        const bool even = signed_zero || (!f.cut && f.view() == t.to_even());
        const bool away = signed_zero || (!f.cut && f.view() == t.away_from_zero());
        ++lines;
        signed_zeros += static_cast<std::uint64_t>(signed_zero);
        to_even += static_cast<std::uint64_t>(even);
        away_from_zero += static_cast<std::uint64_t>(away);
        neither += static_cast<std::uint64_t>(!even && !away);
        if (t.tie()) {
            ++tie_lines;
            ties_to_even += static_cast<std::uint64_t>(even);
            ties_away_from_zero += static_cast<std::uint64_t>(away);
        }
        return even || away;
    }
    std::uint64_t matching(ties rule) const { return rule == ties::to_even ? to_even : away_from_zero; }
};

// The report's line for a figure that neither rule writes: where it is
// (and its id, shown quoted, when there is one), the job, and the three
// texts.
void report_mismatch(output_buffer& out, std::string_view name, std::uint64_t line, std::string_view id,
                     std::int32_t w, std::int32_t d, const stored_figure& f, const rule_texts& t);

// The tally and the verdict on the tie rule, as a check ends.
std::string check_summary(const check_counts& n);

}  // namespace tariff::engine
