// --csv: pricing CSV exports, each record written as it was read with the
// charge appended.
#pragma once

#include "options.hpp"

namespace tariff::batch {

// Prices the records of each file in turn, streaming, on the threads of
// -j; throws stop after reporting a bad record, a failed read or a failed
// write.
void csv_files(const options& o);

// --check --csv: reconciles the stored figures of each file's column
// --stored, as check_files does lines; returns the exit status.
int csv_check_files(const options& o);

}  // namespace tariff::batch
