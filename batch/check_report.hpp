// --check: reconciling stored figures, file by file, with a report.
#pragma once

#include <string>
#include <vector>

#include "format.hpp"

namespace tariff::batch {

// Reads every line of the files, one thread, streaming, so that memory
// stays bounded whatever the lines; writes each figure that neither rule
// writes, then the tally. Returns the exit status: 0 if every figure
// matches `rule`, else 1. Throws stop after reporting a bad line or a
// failed read or write.
int check_files(const std::vector<std::string>& files, ties rule);

}  // namespace tariff::batch
