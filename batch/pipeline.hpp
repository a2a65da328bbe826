// Pricing files of jobs on several threads, output in input order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "format.hpp"
#include "io.hpp"
#include "output_buffer.hpp"
#include "price_lines.hpp"

namespace tariff::batch {

// The main thread reads blocks, cuts each after its last '\n' and hands the
// whole lines to the workers, or with no workers prices them itself; it
// writes their output in input order. A line longer than a block (a
// gigabyte of blanks, say) is priced by the main thread alone, streaming,
// once the lines before it are written, so memory stays bounded by the
// blocks in flight.
class pipeline {
public:
    // `threads` pricing threads: this one and threads - 1 workers.
    pipeline(unsigned threads, ties rule);
    ~pipeline();
    pipeline(const pipeline&) = delete;
    pipeline& operator=(const pipeline&) = delete;

    // Prices every line of the file and writes the output; throws stop
    // after reporting a bad line or a failed read or write.
    void price_file(const input& in);

private:
    enum class slot_state {
        free,    // nothing in it, or its output written
        queued,  // handed out, being priced or waiting to be
        priced,  // priced, its output not yet written
    };
    struct slot {
        std::vector<char> in;
        std::size_t size = 0;
        output_buffer out;
        lines_result result{0, scan_status::ok};
        slot_state state = slot_state::free;  // under the mutex
    };

    slot& slot_of(std::uint64_t k) { return slots_[static_cast<std::size_t>(k % slots_.size())]; }
    slot_state state_of(const slot& s);
    void submit(slot& s, std::size_t size);
    void price_queued(std::unique_lock<std::mutex>& lock);
    void drain_until_free(slot& s);
    void drain_all();
    void write_finished();
    void write_oldest();
    void write_result(std::uint64_t lines_before, const lines_result& r, int read_error, output_buffer& out);
    std::size_t price_long_line(slot& s, std::size_t size);
    void work();
    void start_worker();

    unsigned workers_wanted_;
    std::vector<slot> slots_;
    std::vector<char> carry_;  // a started line on its way to the next slot
    ties rule_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable to_work_;
    std::condition_variable done_;
    std::deque<slot*> queue_;
    bool closing_ = false;
    std::uint64_t submitted_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t lines_ = 0;  // of the current file, written
    const input* in_ = nullptr;
};

}  // namespace tariff::batch
