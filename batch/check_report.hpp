// --check: reconciling stored figures, file by file, with a report.
#pragma once

#include <string>
#include <vector>

#include "format.hpp"
#include "io.hpp"
#include "reconcile.hpp"

namespace tariff::batch {

// Reads every line of the files, one thread, streaming, so that memory
// stays bounded whatever the lines; writes each figure that neither rule
// writes, then the tally. Returns the exit status as finish_check does.
// Throws stop after reporting a bad line or a failed read or write.
int check_files(const std::vector<std::string>& files, ties rule);

// Ends a check of either mode: writes what report holds and the tally,
// closes standard output, and returns the exit status: 0 if every figure
// matches `rule`, else 1, also when there was none (units, "lines" or
// "records", says so on standard error).
int finish_check(output_buffer& report, const engine::check_counts& counts, ties rule, const char* units);

}  // namespace tariff::batch
