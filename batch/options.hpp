// tariff-batch's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "format.hpp"

namespace tariff::batch {

// --csv: how exports are read and written.
struct csv_options {
    bool on = false;
    char delimiter = ',';
    bool header = true;
    std::string w = "w", d = "d";   // a header's name, or a 1-based number
    std::string charge = "charge";  // the appended column's name
    // With --check: the stored figure's column, an id's, and where the
    // mismatching records go as CSV (none when empty).
    std::string stored, id, mismatches;
};

constexpr unsigned most_jobs = 256;  // threads -j may ask for

struct options {
    unsigned jobs = 1;  // pricing threads, 1 to most_jobs
    ties rule = ties::to_even;
    bool check = false;
    bool decimal_comma = false;  // --check: 1.372,50
    bool tally_only = false;     // --check: no line per differing figure
    csv_options csv;
    std::vector<std::string> files;  // at least one; "-" is standard input
};

// The options of argv, or, when the run ends here (--help, --version, a
// usage error, each already written), its exit status.
struct parsed {
    std::optional<options> run;
    int status = 0;
};
parsed parse_options(int argc, char** argv);

}  // namespace tariff::batch
