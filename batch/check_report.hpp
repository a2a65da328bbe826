// --check: reconciling stored figures, file by file, with a report.
#pragma once

#include <string>
#include <vector>

#include "format.hpp"
#include "io.hpp"
#include "options.hpp"
#include "reconcile.hpp"

namespace tariff::batch {

// How the options ask for a check.
engine::check_options check_options_of(const options& o);

// Reads every line of the files, one thread, streaming, so that memory
// stays bounded whatever the lines; writes each differing figure (unless
// the tally alone is asked for), then the tally. Returns the exit status
// as finish_check does. Throws stop after reporting a bad line or a
// failed read or write.
int check_files(const options& o);

// Ends a check of either mode: writes what report holds and the tally,
// closes standard output, and returns the exit status: 0 if every figure
// is the amount the rule writes, else 1, also when there was none (units,
// "lines" or "records", says so on standard error).
int finish_check(output_buffer& report, const engine::check_counts& counts, ties rule, const char* units);

}  // namespace tariff::batch
