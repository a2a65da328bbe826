#include "options.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "io.hpp"
#include "tariff.h"  // the version

namespace tariff::batch {

namespace {

// --help: this, a line or more for each option of the table below, then
// help_end.
const char help_start[] =
    "Usage: tariff-batch [OPTION]... [FILE]...\n"
    "  or:  tariff-batch --check [OPTION]... [FILE]...\n"
    "  or:  tariff-batch --csv [OPTION]... [FILE]...\n"
    "Price each line of each FILE as one job, exactly as tariff prices it, and\n"
    "write one line per job, in order: the charge with two decimals, or an empty\n"
    "line when no tariff row applies.\n"
    "\n"
    "With no FILE, or when FILE is -, read standard input.\n"
    "Each line holds two whole numbers, w and d, separated by blanks or by one\n"
    "comma; blanks around them and a CR before the LF are allowed.\n"
    "\n";
const char help_end[] =
    "\n"
    "A line that is not exactly one job stops the run: the lines before it are\n"
    "written, and standard error names the file, the line and what is wrong.\n"
    "\n"
    "Exit status: 0 if every line was priced and written, 1 if a line, a file\n"
    "or the output failed, 2 for a usage error. With --check: 0 if every\n"
    "figure is the amount the rule of --ties writes, 1 if any is not or there\n"
    "is none, 2 if a line, a file or the output failed, or for a usage error.\n";

// Writes a usage error; returns its exit status.
int usage_error(const char* fmt, const char* arg) {
    (void)std::fprintf(stderr, "%s: ", program);
    (void)std::fprintf(stderr, fmt, arg);
    (void)std::fprintf(stderr, "\nTry '%s --help' for more information.\n", program);
    return 2;
}

// N in 1..most_jobs, or 0 if it is not such a number.
unsigned parse_jobs(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || n < 1 || n > static_cast<long>(most_jobs)) return 0;
    return static_cast<unsigned>(n);
}

// Writes text to standard output: the exit status of --help or --version.
// A failed write is reported, as every other is.
int print(const std::string& text) {
    errno = 0;
    (void)std::fputs(text.c_str(), stdout);  // its failure shows in ferror below
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
    (void)std::fprintf(stderr, "%s: error writing standard output: %s\n", program,
                       std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

std::string help_text();

// The options as they are read, with what their defaults depend on.
struct reading {
    options o;
    bool w_given = false, d_given = false;  // --no-header numbers only the others
    const char* charge_given = nullptr;     // names a header's column, which --no-header has none of
};

// The run's exit status when it ends at an option (--help, --version, a
// usage error, each already written); none when reading goes on.
using end_status = std::optional<int>;

end_status set_column(std::string& column, bool& given, const char* value, const char* arg) {
    if (*value == '\0') return usage_error("option '%s' requires a column", arg);
    const std::string_view v = value;
    if (v.find_first_not_of('0') == std::string_view::npos)
        return usage_error("option '%s': columns are numbered from 1", arg);
    column = value;
    given = true;
    return std::nullopt;
}

end_status set_nonempty(std::string& to, const char* value, const char* arg) {
    if (*value == '\0') return usage_error("option '%s' requires a value", arg);
    to = value;
    return std::nullopt;
}

// A column of --stored or --id: named or numbered as --w's is.
end_status set_other_column(std::string& column, const char* value, const char* arg) {
    bool given = false;
    return set_column(column, given, value, arg);
}

// How an option takes its value: joined, --name=V only; joined_or_next also
// --name V, and with its short name -jN or -j N.
enum class argument : unsigned char { none, joined, joined_or_next };

// What else an option needs, so that it is never silently ignored.
enum class scope : unsigned char { any, csv, check_csv, check };
constexpr std::size_t scopes = 4;

// One option, as getopt_long's struct option, with what it does and its
// place in --help.
struct option_row {
    std::string_view name;  // without "--"
    char short_name;        // '\0' for none
    argument takes;
    std::string_view value_name;  // as --help writes it: N in --jobs=N
    scope needs;
    // Stores value (nullptr for argument::none) into the options; arg is the
    // option as written, for its usage errors.
    end_status (*set)(reading&, const char* value, const char* arg);
    std::string_view help;  // its lines; none: shown with the row before it
};

constexpr option_row option_table[] = {
    {"jobs", 'j', argument::joined_or_next, "N", scope::any,
     [](reading& r, const char* value, const char*) -> end_status {
         r.o.jobs = parse_jobs(value);
         if (r.o.jobs == 0) return usage_error("invalid number of jobs: '%s' (1 to 256)", value);
         return std::nullopt;
     },
     "price on N threads, 1 to 256 (default: one per\n"
     "processor); the output is in input order whatever N\n"
     "is, and memory grows with the input up to 768 KiB\n"
     "per thread, never more (with --csv, a read of 1 MiB\n"
     "and its output in all); --check of lines reads on\n"
     "one thread"},
    {"ties", '\0', argument::joined_or_next, "RULE", scope::any,
     [](reading& r, const char* value, const char*) -> end_status {
         const std::optional<ties> rule = tariff::ties_named(value);
         if (!rule) return usage_error("invalid tie rule: '%s' (even or away)", value);
         r.o.rule = *rule;
         return std::nullopt;
     },
     "write a charge exactly halfway between two two-decimal\n"
     "results to the even last digit (RULE even, the default)\n"
     "or away from zero (away); tariff(3) tells which C\n"
     "run-time libraries write which"},
    {"check", '\0', argument::none, "", scope::any,
     [](reading& r, const char*, const char*) -> end_status {
         r.o.check = true;
         return std::nullopt;
     },
     "reconcile stored figures: each line holds w, d and the\n"
     "figure stored for them (empty for no charge); report\n"
     "each figure of an amount that neither rule writes, or\n"
     "that is not an amount, then the tally: how many are\n"
     "written as tariff writes them, the same amount written\n"
     "otherwise (1372, 1,372.00), a different amount or not\n"
     "an amount, the money totals in cents, and which rule\n"
     "the ties follow"},
    {"decimal-comma", '\0', argument::none, "", scope::check,
     [](reading& r, const char*, const char*) -> end_status {
         r.o.decimal_comma = true;
         return std::nullopt;
     },
     "with --check, stored amounts are written 1.372,50\n"
     "(a comma before the decimals, dots grouping thousands)\n"
     "rather than 1,372.50"},
    {"tally-only", '\0', argument::none, "", scope::check,
     [](reading& r, const char*, const char*) -> end_status {
         r.o.tally_only = true;
         return std::nullopt;
     },
     "with --check, write the tally alone, no line for each\n"
     "differing figure"},
    {"csv", '\0', argument::none, "", scope::any,
     [](reading& r, const char*, const char*) -> end_status {
         r.o.csv.on = true;
         return std::nullopt;
     },
     "read CSV exports (RFC 4180): write each record as it\n"
     "was read, with the charge appended as a last column"},
    {"delimiter", '\0', argument::joined, "C", scope::csv,
     [](reading& r, const char* value, const char*) -> end_status {
         const std::string_view c = value;
         if (c == "tab" || c == "\t") {
             r.o.csv.delimiter = '\t';
         } else if (c.size() == 1 &&
                    std::string_view("\"\n\r+-.0123456789").find(c[0]) == std::string_view::npos) {
             // not a byte that a number, a charge or a quoted field holds
             r.o.csv.delimiter = c[0];
         } else {
             return usage_error(
                 "invalid delimiter: %s (one byte, not a quote, a line end, a dot, a sign or a digit; or "
                 "tab)",
                 engine::quoted(c).c_str());
         }
         return std::nullopt;
     },
     "with --csv, the field delimiter: one character, or\n"
     "tab (default ,)"},
    {"no-header", '\0', argument::none, "", scope::csv,
     [](reading& r, const char*, const char*) -> end_status {
         r.o.csv.header = false;
         return std::nullopt;
     },
     "with --csv, the first record is data, not names"},
    {"w", '\0', argument::joined, "COLUMN", scope::csv,
     [](reading& r, const char* value, const char* arg) {
         return set_column(r.o.csv.w, r.w_given, value, arg);
     },
     "with --csv, the columns of w and d, by\n"
     "name in the header or by number from 1 (default w, d;\n"
     "1 and 2 with --no-header)"},
    {"d", '\0', argument::joined, "COLUMN", scope::csv,
     [](reading& r, const char* value, const char* arg) {
         return set_column(r.o.csv.d, r.d_given, value, arg);
     },
     ""},
    {"charge-column", '\0', argument::joined, "NAME", scope::csv,
     [](reading& r, const char* value, const char* arg) -> end_status {
         r.charge_given = arg;
         return set_nonempty(r.o.csv.charge, value, arg);
     },
     "with --csv, the new column's name (charge)"},
    {"stored", '\0', argument::joined, "COLUMN", scope::check_csv,
     [](reading& r, const char* value, const char* arg) {
         return set_other_column(r.o.csv.stored, value, arg);
     },
     "with --check --csv, the column of the stored figures"},
    {"id", '\0', argument::joined, "COLUMN", scope::check_csv,
     [](reading& r, const char* value, const char* arg) { return set_other_column(r.o.csv.id, value, arg); },
     "with --check --csv, a column that names each record in\n"
     "the report"},
    {"mismatches", '\0', argument::joined, "FILE", scope::check_csv,
     [](reading& r, const char* value, const char* arg) {
         return set_nonempty(r.o.csv.mismatches, value, arg);
     },
     "with --check --csv, also write each record of a\n"
     "differing figure to FILE as CSV, with its line, its\n"
     "amount, both rules' figures and the difference in\n"
     "cents (recomputed - stored) appended"},
    {"help", '\0', argument::none, "", scope::any,
     [](reading&, const char*, const char*) -> end_status { return print(help_text()); },
     "display this help and exit"},
    {"version", '\0', argument::none, "", scope::any,
     [](reading&, const char*, const char*) -> end_status {
         return print("tariff-batch (tariff) " TARIFF_VERSION_STRING "\n");
     },
     "output version information and exit"},
};

// --jobs=N, --check: an option as --help names it.
std::string synopsis(const option_row& row) {
    std::string s = "--";
    s += row.name;
    if (row.takes != argument::none) s.append("=").append(row.value_name);
    return s;
}

std::string help_text() {
    constexpr std::size_t text_column = 19;  // unless the names reach it
    std::string text = help_start;
    for (const option_row* row = std::begin(option_table); row != std::end(option_table); ++row) {
        if (row->help.empty()) continue;
        std::string line = "  ";
        if (row->short_name != '\0') {
            line += '-';
            line += row->short_name;
            line += ", ";
        } else {
            line.append(4, ' ');
        }
        line += synopsis(*row);
        for (const option_row* next = row + 1; next != std::end(option_table) && next->help.empty(); ++next)
            line.append(", ").append(synopsis(*next));
        line.append(line.size() + 2 < text_column ? text_column - line.size() : 2, ' ');
        for (const char c : row->help) {
            line += c;
            if (c == '\n') line.append(text_column, ' ');
        }
        text.append(line).append("\n");
    }
    return text.append(help_end);
}

const option_row* long_option(std::string_view name) {
    const auto* row = std::find_if(std::begin(option_table), std::end(option_table),
                                   [name](const option_row& o) { return o.name == name; });
    return row != std::end(option_table) ? row : nullptr;
}

const option_row* short_option(char name) {
    const auto* row = std::find_if(std::begin(option_table), std::end(option_table),
                                   [name](const option_row& o) { return o.short_name == name; });
    return row != std::end(option_table) ? row : nullptr;
}

}  // namespace

parsed parse_options(int argc, char** argv) {
    reading r;
    options& o = r.o;
    o.jobs = std::clamp(std::thread::hardware_concurrency(), 1u, most_jobs);
    bool options_done = false;
    std::array<const char*, scopes> needing{};  // of each scope, the last option given
    std::array<bool, std::size(option_table)> seen{};
    for (int i = 1; i < argc; ++i) {
        const char* const arg = argv[i];
        if (options_done || arg[0] != '-' || arg[1] == '\0') {  // "-" too, and ""
            o.files.emplace_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_done = true;
            continue;
        }
        const option_row* row = nullptr;
        const char* value = nullptr;  // joined to the option's name, if it is
        if (arg[1] == '-') {
            const std::string_view name = arg + 2;
            const std::size_t eq = name.find('=');
            row = long_option(name.substr(0, eq));
            if (eq != std::string_view::npos) value = arg + 2 + eq + 1;
        } else {
            row = short_option(arg[1]);
            if (arg[2] != '\0') value = arg + 2;
        }
        if (row == nullptr ||
            (value == nullptr ? row->takes == argument::joined : row->takes == argument::none))
            return {std::nullopt, usage_error("unrecognized option '%s'", arg)};
        if (value == nullptr && row->takes == argument::joined_or_next) {
            if (i + 1 == argc) return {std::nullopt, usage_error("option '%s' requires an argument", arg)};
            value = argv[++i];
        }
        // An export's setting given twice would leave which one counts to a
        // guess (two --w, say, naming w and d).
        auto& given = seen.at(static_cast<std::size_t>(row - std::begin(option_table)));
        if (given && row->needs != scope::any)
            return {std::nullopt, usage_error("option '%s' given twice", arg)};
        given = true;
        if (const end_status status = row->set(r, value, arg)) return {std::nullopt, *status};
        needing.at(static_cast<std::size_t>(row->needs)) = arg;
    }
    if (o.files.empty()) o.files.emplace_back("-");
    if (!o.csv.header) {                         // no header: columns by number
        if (!r.w_given) o.csv.w.assign(1, '1');  // not = "1": GCC 12 at -O3 warns falsely on it
        if (!r.d_given) o.csv.d.assign(1, '2');
    }
    if (!o.csv.header && r.charge_given != nullptr)
        return {std::nullopt, usage_error("option '%s' names a header's column; --no-header has no header",
                                          r.charge_given)};
    if (o.check && o.csv.on && o.csv.stored.empty()) {
        return {std::nullopt,
                usage_error("%s",
                            "--check with --csv needs --stored=COLUMN, the column of the stored "
                            "figures")};
    }
    const char* const check_csv_option = needing.at(static_cast<std::size_t>(scope::check_csv));
    if (!(o.check && o.csv.on) && check_csv_option != nullptr)
        return {std::nullopt, usage_error("option '%s' needs --check and --csv", check_csv_option)};
    const char* const check_option = needing.at(static_cast<std::size_t>(scope::check));
    if (!o.check && check_option != nullptr)
        return {std::nullopt, usage_error("option '%s' needs --check", check_option)};
    const char* const csv_option = needing.at(static_cast<std::size_t>(scope::csv));
    if (!o.csv.on && csv_option != nullptr)  // never silently ignored
        return {std::nullopt, usage_error("option '%s' needs --csv", csv_option)};
    return {o, 0};
}

}  // namespace tariff::batch
