// --check: reconciling stored figures, file by file, with a report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format.hpp"
#include "io.hpp"
#include "output_buffer.hpp"
#include "reconcile.hpp"

namespace tariff::batch {

// A text in double quotes, so that an empty one shows, with any byte that
// is not printable ASCII (a NUL, a byte-order mark) escaped as \xNN; cut
// marks one that was longer.
std::string quoted(std::string_view text, bool cut = false);

// One figure that neither rule writes: where it is (and its id, shown
// quoted, when there is one), the job, and the three texts.
void report_mismatch(output_buffer& out, const input& in, std::uint64_t line, std::string_view id,
                     std::int32_t w, std::int32_t d, const stored_figure& f, const rule_texts& t);

// The tally and the verdict on the tie rule, as --check ends.
std::string check_summary(const check_counts& n);

// Reads every line of the files, one thread, streaming, so that memory
// stays bounded whatever the lines; writes each figure that neither rule
// writes, then the tally. Returns the exit status: 0 if every figure
// matches `rule`, else 1. Throws stop after reporting a bad line or a
// failed read or write.
int check_files(const std::vector<std::string>& files, ties rule);

}  // namespace tariff::batch
