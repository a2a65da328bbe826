#include "check_report.hpp"

#include <cstdint>
#include <string_view>

#include "io.hpp"
#include "reconcile.hpp"

namespace tariff::batch {

// A text in quotes, so that an empty one shows, with any byte that is not
// printable ASCII (a NUL, a byte-order mark) escaped as \xNN.
std::string quoted(std::string_view text, bool cut) {
    std::string q = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
            static constexpr char hex[] = "0123456789abcdef";
            q += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
        } else {
            q += c;
        }
    }
    return q + (cut ? "...\"" : "\"");
}

// One figure that neither rule writes: where it is, the job, and the three
// texts.
void report_mismatch(output_buffer& out, const input& in, std::uint64_t line, std::string_view id,
                     std::int32_t w, std::int32_t d, const stored_figure& f, const rule_texts& t) {
    out.append(in.name + ":" + std::to_string(line) + ": " +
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

int check_files(const std::vector<std::string>& files, ties rule) {
    output_buffer out;
    std::vector<char> buffer(read_size);
    check_counts counts;
    for (const std::string& name : files) {
        const open_input opened(name);
        const input& in = opened.get();
        file_source source(in, buffer.data(), buffer.size(), out);
        for (std::uint64_t line = 1; source.peek() != -1; ++line) {
            std::int32_t w = 0;
            std::int32_t d = 0;
            stored_figure f{};
            const scan_status s = read_check_line(source, w, d, f);
            if (source.failed()) break;
            if (s != scan_status::ok) {
                write_out(out);
                fail_line(in, line, s, "expected two whole numbers and a figure");
            }
            const rule_texts t = texts_of(w, d);
            if (!counts.add(t, f)) report_mismatch(out, in, line, {}, w, d, f, t);
        }
        if (source.failed()) {
            write_out(out);
            fail_errno(in.name, source.error());
        }
    }
    out.append(check_summary(counts));
    write_out(out);
    close_standard_output();
    return counts.matching(rule) == counts.lines ? 0 : 1;
}

}  // namespace tariff::batch
