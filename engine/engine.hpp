// The bulk engine of tariff: many jobs priced at once, with no I/O. It is
// what tariff-batch runs on its threads, and what the tests and fuzzers
// hold to the core; every part here is pure: bytes in memory in, bytes in
// memory (an output_buffer) out, no file, thread, clock or global state
// beyond the core's choice of kernels.
//
// Line mode (lines.hpp). A line holds one job, "w d" or "w,d", as
// grammar.hpp defines it. price_lines writes one line per job: the charge
// as the one-shot program writes it, or an empty line where no row
// applies; it stops at the first bad line and says which. The bytes are
// read 64 at a time (window.hpp, plain_line.hpp, read_wide.hpp) and priced
// by the core's bulk call; grammar.hpp's general reader alone decides what
// a line means, and the fast readers only recognise lines it accepts.
//
// Reconciling (reconcile.hpp). A stored figure against the texts of both
// tie rules for its job; the tally, the report's lines and the verdict on
// which rule the figures follow.
//
// CSV (csv.hpp, csv_reader.hpp, csv_price.hpp, csv_check.hpp). An export as
// Python's csv module reads it with its default dialect, every byte of a
// record kept. A csv::pricer writes each record as it was read with the
// charge appended; a csv::checker reconciles a column of stored figures.
// Both are fed an export's bytes from its start, in pieces as they come,
// and say how far they got: what is left (a record cut off by the end of
// a piece) starts the next piece. A record that cannot be handled throws
// csv::bad_record, with its line and the message; what came before it is
// already written. A pricer's batch is const, so that threads may price
// separate parts of the bytes; the caller checks that each part began at
// a record's start (the part before it ended exactly there).
//
// Bytes in: the scanners load whole 64-byte windows, so the bytes they are
// given lie in a padded_block (block.hpp), which has readable room before
// and after them; the scanners mask what lies past the input's end.
//
// Text out: a file name, field or figure from outside is shown in one
// style (shown.hpp), quoted and escaped so that it cannot drive a
// terminal.
//
// Limits: a record or a line may be of any length for the line mode's
// general reader; a CSV record must lie whole in one piece.
#pragma once

#include "csv_check.hpp"
#include "csv_price.hpp"
#include "lines.hpp"
#include "reconcile.hpp"
#include "shown.hpp"
