// Reading every line of a 64-byte window at once with x86-64's AVX-512
// where the processor has it: the lines' shape checked for all of them by
// masks, their numbers converted four at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tariff::batch {

// Bytes read_window_wide reads before the window: a number's digits are
// loaded as the 16 bytes that end with its last digit.
constexpr std::size_t read_wide_lookbehind = 16;

// Whether read_lines uses read_window_wide (where has_avx512()); tests
// turn it off to prove the two readers agree. Set only while no other
// thread prices.
inline bool read_wide_enabled = true;

// Reads the lines that end in the 64 bytes at p, which begin at a line's
// start and have read_wide_lookbehind readable bytes before them, when
// every one of them is plain (as read_plain_line recognises) and there are
// at most `room`: their numbers into w and d, and returns how many lines,
// with *end set after the last one's '\n'. Returns 0, reading nothing, for
// anything else (a line of another shape, a number of more than 10 digits
// or out of range, no line end, more lines than room, no AVX-512), which
// the one-line readers then read.
std::size_t read_window_wide(const unsigned char* p, std::size_t room, std::int32_t* w, std::int32_t* d,
                             const unsigned char** end);

}  // namespace tariff::batch
