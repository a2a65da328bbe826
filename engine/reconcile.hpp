// Reconciling stored figures with both tie rules, with no I/O: how each
// figure stands against what each rule writes, in text and in amount, the
// tally with its money totals, and the texts of the report. Shared by
// both --check modes, their tests and the fuzzer.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "charge.hpp"
#include "format.hpp"
#include "grammar.hpp"
#include "money.hpp"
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

constexpr bool is_figure_byte(int c) { return c != -1 && !is_blank(c) && c != '\r' && c != '\n'; }

// Reads one line of a check: its job as read_line reads it, then
// optionally a third field, the figure (any bytes but blanks, CR and LF:
// commas too, which an amount may hold, 1,372.00 or 1372,50), after the
// same separators; an empty figure (none, or nothing after a trailing
// comma) stands for a job the legacy program wrote nothing for. On an
// error the rest of the line is left unread.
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

// What each rule writes for a job, and the amounts those texts are.
struct rule_texts {
    char even[charge_text_capacity];
    std::size_t even_size;
    char away[charge_text_capacity];
    std::size_t away_size;
    cents even_amount;  // in cents; zero when no row applies
    cents away_amount;

    bool negative_zero;  // the reference's charge is -0, which a C run-time writes -0.00

    bool has_row() const { return even_size != 0; }
    std::string_view to_even() const { return {even, even_size}; }
    std::string_view away_from_zero() const { return {away, away_size}; }
    std::string_view text(ties rule) const { return rule == ties::to_even ? to_even() : away_from_zero(); }
    cents amount(ties rule) const { return rule == ties::to_even ? even_amount : away_amount; }
    // The two rules write this job differently: its charge is an exact tie.
    bool tie() const { return to_even() != away_from_zero(); }
};

// Whether c is an exact two-decimal tie, the only charges the rules may
// write differently: c * 100 lies exactly halfway between two integers,
// c = (2k + 1) / 200, which a binary fraction is only when 25 divides
// 2k + 1: c is an odd multiple of 1/8. Saves formatting each charge
// twice; tested against both rules' texts.
constexpr bool is_two_decimal_tie(float c) {
    const auto bits = std::bit_cast<std::uint32_t>(c);
    const auto biased = static_cast<int>((bits >> 23) & 0xffu);
    if (biased == 0 || biased == 0xff) return false;  // zeros and subnormals, infinities and NaN
    const std::uint32_t sig = (bits & 0x7fffffu) | 0x800000u;
    // c = sig * 2^(biased - 150); times 8, an odd integer exactly when the
    // lowest set bit of sig lands on 2^0.
    return biased - 147 + std::countr_zero(sig) == 0;
}

// Both texts of the job and their amounts; empty when no tariff row
// applies.
inline rule_texts texts_of(std::int32_t w, std::int32_t d) {
    rule_texts t{};
    float c = 0;
    if (price(w, d, c)) {
        t.even_size = format_charge(c, t.even, ties::to_even);
        t.negative_zero = reference_charge_is_negative_zero(w, d);
        // What a rule writes is always an amount: two decimals, at most
        // 39 digits before them (tested against amount_of).
        t.even_amount = amount_written(t.to_even());
        if (is_two_decimal_tie(c)) {
            t.away_size = format_charge(c, t.away, ties::away_from_zero);
            t.away_amount = amount_written(t.away_from_zero());
        } else {
            std::copy_n(t.even, t.even_size, t.away);
            t.away_size = t.even_size;
            t.away_amount = t.even_amount;
        }
    }
    return t;
}

// How a stored figure stands against what tariff writes for its job, from
// the closest to the farthest. Where no row applies tariff writes nothing,
// and an empty figure is written as it writes it.
enum class figure_class : unsigned char {
    as_written,        // byte for byte what one of the rules writes
    same_amount,       // the amount, in cents, of one of the rules, written otherwise (1372, 1,372.00)
    different_amount,  // an amount, but neither rule's
    not_an_amount,     // text, or empty where a charge exists
};

// One figure's verdict.
struct figure_verdict {
    figure_class kind;
    bool even;                    // agrees in value with ties to even
    bool away;                    // with ties away from zero
    bool signed_zero;             // -0.00 for the reference's -0
    std::optional<cents> stored;  // the figure's amount, if it is one

    // The report lists these, and the mismatches file holds them.
    bool differs() const {
        return kind == figure_class::different_amount || kind == figure_class::not_an_amount;
    }
    // recomputed - stored under rule, exactly (a stored amount near -2^127
    // takes it past 128 bits); a figure that is not an amount counts as
    // nothing, as it does in the totals.
    money_total difference(const rule_texts& t, ties rule) const {
        money_total d;
        d.add(t.amount(rule));
        money_total s;
        s.add(stored.value_or(cents{}));
        d.add(s.negated());
        return d;
    }
};

inline figure_verdict judge(const rule_texts& t, const stored_figure& f, decimal_mark mark) {
    figure_verdict v{};
    // Every C run-time writes the sign of the reference's -0, so -0.00
    // stands for both rules' text there.
    v.signed_zero = t.negative_zero && !f.cut && f.view() == "-0.00";
    const bool written_even = v.signed_zero || (!f.cut && f.view() == t.to_even());
    const bool written_away = v.signed_zero || (!f.cut && f.view() == t.away_from_zero());
    // A figure as a rule writes it is that rule's amount, read already.
    if (!t.has_row() && f.size == 0 && !f.cut) {
        v.stored = std::nullopt;
    } else if (written_even && !v.signed_zero) {
        v.stored = t.even_amount;
    } else if (written_away && !v.signed_zero) {
        v.stored = t.away_amount;
    } else {
        v.stored = f.cut ? std::nullopt : amount_of(f.view(), mark);
    }
    if (written_even || written_away) {
        v.kind = figure_class::as_written;
        v.even = written_even || (v.stored && *v.stored == t.even_amount);
        v.away = written_away || (v.stored && *v.stored == t.away_amount);
    } else if (!v.stored) {
        v.kind = figure_class::not_an_amount;
    } else if (t.has_row()) {
        v.even = *v.stored == t.even_amount;
        v.away = *v.stored == t.away_amount;
        v.kind = v.even || v.away ? figure_class::same_amount : figure_class::different_amount;
    } else {
        v.kind = figure_class::different_amount;  // an amount where no charge exists
    }
    return v;
}

// The tally of a check, and its money totals in exact cents.
struct check_counts {
    std::uint64_t lines = 0;  // records, in a CSV export
    std::uint64_t as_written = 0;
    std::uint64_t same_amount = 0;
    std::uint64_t different_amount = 0;
    std::uint64_t not_an_amount = 0;
    std::uint64_t written_even = 0;    // byte for byte as ties to even writes them
    std::uint64_t written_away = 0;    // as ties away from zero writes them
    std::uint64_t to_even = 0;         // agreeing in value with ties to even
    std::uint64_t away_from_zero = 0;  // with ties away from zero
    std::uint64_t tie_lines = 0;       // jobs the two rules write differently
    std::uint64_t ties_to_even = 0;    // of those, agreeing with each rule
    std::uint64_t ties_away_from_zero = 0;
    std::uint64_t signed_zeros = 0;  // -0.00 for the reference's -0

    // Over every figure, then over the differing ones alone. A figure that
    // is not an amount adds nothing to the stored totals.
    money_total stored, even, away;
    money_total differing_stored, differing_even, differing_away;

    figure_verdict add(const rule_texts& t, const stored_figure& f, decimal_mark mark) {
        const figure_verdict v = judge(t, f, mark);
        ++lines;
        as_written += static_cast<std::uint64_t>(v.kind == figure_class::as_written);
        same_amount += static_cast<std::uint64_t>(v.kind == figure_class::same_amount);
        different_amount += static_cast<std::uint64_t>(v.kind == figure_class::different_amount);
        not_an_amount += static_cast<std::uint64_t>(v.kind == figure_class::not_an_amount);
        written_even += static_cast<std::uint64_t>(v.signed_zero || (!f.cut && f.view() == t.to_even()));
        written_away +=
            static_cast<std::uint64_t>(v.signed_zero || (!f.cut && f.view() == t.away_from_zero()));
        signed_zeros += static_cast<std::uint64_t>(v.signed_zero);
        to_even += static_cast<std::uint64_t>(v.even);
        away_from_zero += static_cast<std::uint64_t>(v.away);
        if (t.tie()) {
            ++tie_lines;
            ties_to_even += static_cast<std::uint64_t>(v.even);
            ties_away_from_zero += static_cast<std::uint64_t>(v.away);
        }
        const cents s = v.stored.value_or(cents{});
        stored.add(s);
        even.add(t.even_amount);
        away.add(t.away_amount);
        if (v.differs()) {
            differing_stored.add(s);
            differing_even.add(t.even_amount);
            differing_away.add(t.away_amount);
        }
        return v;
    }
    // Adds the tally of other figures, checked apart.
    void add(const check_counts& o) {
        lines += o.lines;
        as_written += o.as_written;
        same_amount += o.same_amount;
        different_amount += o.different_amount;
        not_an_amount += o.not_an_amount;
        written_even += o.written_even;
        written_away += o.written_away;
        to_even += o.to_even;
        away_from_zero += o.away_from_zero;
        tie_lines += o.tie_lines;
        ties_to_even += o.ties_to_even;
        ties_away_from_zero += o.ties_away_from_zero;
        signed_zeros += o.signed_zeros;
        stored.add(o.stored);
        even.add(o.even);
        away.add(o.away);
        differing_stored.add(o.differing_stored);
        differing_even.add(o.differing_even);
        differing_away.add(o.differing_away);
    }
    // Figures agreeing in value with rule: a check under it passes when
    // that is every one.
    std::uint64_t matching(ties rule) const { return rule == ties::to_even ? to_even : away_from_zero; }
};

// How a check reads and reports.
struct check_options {
    ties rule = ties::to_even;  // the one the totals and the verdict on each figure are under
    decimal_mark mark = decimal_mark::dot;
    bool list = true;  // a report line for each differing figure; else the tally alone
};

// The report's line for a figure that neither rule writes: where it is
// (and its id, shown quoted, when there is one), the job, and the three
// texts.
void report_mismatch(output_buffer& out, std::string_view name, std::uint64_t line, std::string_view id,
                     std::int32_t w, std::int32_t d, const stored_figure& f, const rule_texts& t);

// A total as the tally and the mismatches file write it: two decimals, or
// "beyond 128 bits of cents".
std::string money_text(const money_total& t);

// The tally as a check ends: how many units ("lines" or "records") were
// checked, each class, the money totals under rule, and the verdict on the
// tie rule the stored figures follow.
std::string check_summary(const check_counts& n, ties rule, std::string_view units);

}  // namespace tariff::engine
