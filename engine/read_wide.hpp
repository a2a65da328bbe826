// Reading every line of a 64-byte window at once with x86-64's AVX-512
// where the processor has it: the lines' shape checked for all of them by
// masks, their numbers converted four at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tariff::engine {

// Reads the first four lines of the 64 bytes at p, which begin at a line's
// start in a padded block (padded_block) whose input ends at limit, and
// the four after them too, when all of them are plain (as read_plain_line
// recognises) and there is room: their numbers into w and d; returns how
// many lines (4 or 8), with *end set after the last one's '\n'. Returns 0,
// with w and d in any state, for anything else (a line of another shape, a
// number of more than 10 digits or out of range, fewer line ends, room for
// fewer than four, kernels below AVX-512), which the one-line readers then
// read.
std::size_t read_window_wide(const unsigned char* p, const unsigned char* limit, std::size_t room,
                             std::int32_t* w, std::int32_t* d, const unsigned char** end);

}  // namespace tariff::engine
