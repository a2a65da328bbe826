#include "options.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "io.hpp"
#include "tariff.h"

namespace tariff::batch {

namespace {

const char help[] =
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
    "\n"
    "  -j, --jobs=N     price on N threads, 1 to 256 (default: one per\n"
    "                   processor); the output is in input order whatever N\n"
    "                   is, and memory grows with the input up to 768 KiB\n"
    "                   per thread, never more (with --csv, a read of 1 MiB\n"
    "                   and its output in all)\n"
    "      --ties=RULE  write a charge exactly halfway between two two-decimal\n"
    "                   results to the even last digit (RULE even, the default)\n"
    "                   or away from zero (away); tariff(3) tells which C\n"
    "                   run-time libraries write which\n"
    "      --check      reconcile stored figures: each line holds w, d and the\n"
    "                   figure stored for them (empty for no charge); report\n"
    "                   each figure that neither rule writes, then how many\n"
    "                   match each rule and which rule the ties follow\n"
    "      --csv        read CSV exports (RFC 4180): write each record as it\n"
    "                   was read, with the charge appended as a last column\n"
    "      --delimiter=C  with --csv, the field delimiter: one character, or\n"
    "                   tab (default ,)\n"
    "      --no-header  with --csv, the first record is data, not names\n"
    "      --w=COLUMN, --d=COLUMN  with --csv, the columns of w and d, by\n"
    "                   name in the header or by number from 1 (default w, d;\n"
    "                   1 and 2 with --no-header)\n"
    "      --charge-column=NAME  with --csv, the new column's name (charge)\n"
    "      --stored=COLUMN  with --check --csv, the column of the stored figures\n"
    "      --id=COLUMN  with --check --csv, a column that names each record in\n"
    "                   the report\n"
    "      --mismatches=FILE  with --check --csv, also write each record whose\n"
    "                   figure neither rule writes to FILE as CSV, with the two\n"
    "                   rules' figures appended\n"
    "      --help       display this help and exit\n"
    "      --version    output version information and exit\n"
    "\n"
    "A line that is not exactly one job stops the run: the lines before it are\n"
    "written, and standard error names the file, the line and what is wrong.\n"
    "\n"
    "Exit status: 0 if every line was priced and written, 1 if a line, a file\n"
    "or the output failed, 2 for a usage error. With --check: 0 if every\n"
    "figure matches the rule of --ties, 1 if any does not, 2 if a line, a file\n"
    "or the output failed, or for a usage error.\n";

void usage_error(const char* fmt, const char* arg) {
    (void)std::fprintf(stderr, "%s: ", program);
    (void)std::fprintf(stderr, fmt, arg);
    (void)std::fprintf(stderr, "\nTry '%s --help' for more information.\n", program);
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

}  // namespace

parsed parse_options(int argc, char** argv) {
    options o;
    o.jobs = std::clamp(std::thread::hardware_concurrency(), 1u, most_jobs);
    bool options_done = false;
    bool csv_numbers = false;
    bool w_given = false;
    bool d_given = false;
    const char* csv_only = nullptr;    // an option of --csv, given
    const char* check_only = nullptr;  // an option of --check --csv, given
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* jobs_text = nullptr;
        const char* ties_text = nullptr;
        if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
        } else if (arg == "--help") {
            return {std::nullopt, print(help)};
        } else if (arg == "--version") {
            return {std::nullopt, print("tariff-batch (tariff) " TARIFF_VERSION_STRING "\n")};
        } else if (arg == "--check") {
            o.check = true;
        } else if (arg == "--csv") {
            o.csv.on = true;
        } else if (arg == "--no-header") {
            csv_only = argv[i];
            o.csv.header = false;
            csv_numbers = true;
        } else if (arg.rfind("--delimiter=", 0) == 0) {
            csv_only = argv[i];
            const std::string_view c = argv[i] + 12;
            if (c == "tab" || c == "\t") {
                o.csv.delimiter = '\t';
            } else if (c.size() == 1 &&
                       std::string_view("\"\n\r+-0123456789").find(c[0]) == std::string_view::npos) {
                // not a character that a number or a quoted field holds
                o.csv.delimiter = c[0];
            } else {
                usage_error(
                    "invalid delimiter: '%s' (one character, not a quote, a line end, a sign or a digit; or "
                    "tab)",
                    argv[i] + 12);
                return {std::nullopt, 2};
            }
        } else if (arg.rfind("--w=", 0) == 0 || arg.rfind("--d=", 0) == 0) {
            csv_only = argv[i];
            (arg[2] == 'w' ? o.csv.w : o.csv.d) = argv[i] + 4;
            (arg[2] == 'w' ? w_given : d_given) = true;
            if (arg.size() == 4) {
                usage_error("option '%s' requires a column", arg.c_str());
                return {std::nullopt, 2};
            }
        } else if (arg.rfind("--stored=", 0) == 0 || arg.rfind("--id=", 0) == 0 ||
                   arg.rfind("--mismatches=", 0) == 0) {
            check_only = argv[i];
            const std::size_t eq = arg.find('=');
            std::string& value = arg[2] == 's' ? o.csv.stored : arg[2] == 'i' ? o.csv.id : o.csv.mismatches;
            value = arg.substr(eq + 1);
            if (value.empty()) {
                usage_error("option '%s' requires a value", arg.c_str());
                return {std::nullopt, 2};
            }
        } else if (arg.rfind("--charge-column=", 0) == 0) {
            csv_only = argv[i];
            o.csv.charge = argv[i] + 16;
        } else if (arg == "-j" || arg == "--jobs" || arg == "--ties") {
            if (i + 1 == argc) {
                usage_error("option '%s' requires an argument", arg.c_str());
                return {std::nullopt, 2};
            }
            (arg == "--ties" ? ties_text : jobs_text) = argv[++i];
        } else if (arg.rfind("--jobs=", 0) == 0) {
            jobs_text = argv[i] + 7;
        } else if (arg.rfind("--ties=", 0) == 0) {
            ties_text = argv[i] + 7;
        } else if (arg.rfind("-j", 0) == 0) {
            jobs_text = argv[i] + 2;
        } else {
            usage_error("unrecognized option '%s'", arg.c_str());
            return {std::nullopt, 2};
        }
        if (jobs_text != nullptr) {
            o.jobs = parse_jobs(jobs_text);
            if (o.jobs == 0) {
                usage_error("invalid number of jobs: '%s' (1 to 256)", jobs_text);
                return {std::nullopt, 2};
            }
        }
        if (ties_text != nullptr) {
            const std::string_view name = ties_text;
            const int rule = tariff_ties_named(name.data(), name.size());
            if (rule < 0) {
                usage_error("invalid tie rule: '%s' (even or away)", ties_text);
                return {std::nullopt, 2};
            }
            o.rule = static_cast<ties>(rule);
        }
    }
    if (o.files.empty()) o.files.emplace_back("-");
    if (csv_numbers) {                         // no header: columns by number
        if (!w_given) o.csv.w.assign(1, '1');  // not = "1": GCC 12 at -O3 warns falsely on it
        if (!d_given) o.csv.d.assign(1, '2');
    }
    if (o.check && o.csv.on && o.csv.stored.empty()) {
        usage_error("%s", "--check with --csv needs --stored=COLUMN, the column of the stored figures");
        return {std::nullopt, 2};
    }
    if (!(o.check && o.csv.on) && check_only != nullptr) {
        usage_error("option '%s' needs --check and --csv", check_only);
        return {std::nullopt, 2};
    }
    if (!o.csv.on && csv_only != nullptr) {  // never silently ignored
        usage_error("option '%s' needs --csv", csv_only);
        return {std::nullopt, 2};
    }
    return {o, 0};
}

}  // namespace tariff::batch
