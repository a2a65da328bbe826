// Pricing files of jobs on several threads, output in input order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "block.hpp"
#include "format.hpp"
#include "io.hpp"
#include "lines.hpp"
#include "output_buffer.hpp"
#include "workers.hpp"

namespace tariff::batch {

// The main thread reads blocks, cuts each after its last '\n' and gives
// the whole lines to the workers as tasks; it writes their output in input
// order. A line longer than a block (a gigabyte of blanks, say) is priced
// by the main thread alone, streaming, once the lines before it are
// written, so memory stays bounded by the blocks in flight.
class pipeline {
public:
    // `threads` pricing threads, this one included.
    pipeline(unsigned threads, ties rule);
    pipeline(const pipeline&) = delete;
    pipeline& operator=(const pipeline&) = delete;

    // Prices every line of the file and writes the output; throws stop
    // after reporting a bad line or a failed read or write.
    void price_file(const input& in);

private:
    struct slot {
        engine::padded_block in;  // made when first used
        std::size_t size = 0;
        output_buffer out;
        engine::lines_result result{0, scan_status::ok};
        bool in_flight = false;  // given to the workers, its output not yet written
    };

    slot& slot_of(std::uint64_t k) { return slots_[static_cast<std::size_t>(k % slots_.size())]; }
    void submit(slot& s, std::size_t size);
    void drain_until_free(slot& s);
    void drain_all();
    void write_finished();
    void write_oldest();
    void write_result(const engine::lines_result& r, int read_error, output_buffer& out);
    std::size_t price_long_line(slot& s, std::size_t size);

    std::vector<slot> slots_;
    engine::padded_block carry_;  // a started line on its way to the next slot
    ties rule_;
    std::uint64_t submitted_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t lines_ = 0;  // of the current file, written
    const input* in_ = nullptr;
    workers workers_;  // last: its tasks use the slots, so it goes first
};

}  // namespace tariff::batch
