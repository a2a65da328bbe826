#include "pipeline.hpp"

#include <cstring>
#include <string_view>
#include <system_error>

#include "platform.hpp"

namespace tariff::batch {

namespace {

// A block's buffer, made when first used, so that memory follows the input.
char* block_of(std::vector<char>& buffer) {
    if (buffer.empty()) buffer.resize(block_size);
    return buffer.data();
}

}  // namespace

// Three blocks per thread: one being priced, one priced and waiting to be
// written, one being read. A slot's block and a worker are made when the
// input first needs them, so that memory follows the work in flight: a
// small file costs one block whatever the number of threads.
pipeline::pipeline(unsigned threads, ties rule)
    : workers_wanted_(threads - 1), slots_(threads == 1 ? 1 : 3 * threads), rule_(rule) {}

void pipeline::start_worker() {
    // Fewer threads if the system gives fewer: the main thread prices too.
    try {
        threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        workers_wanted_ = static_cast<unsigned>(threads_.size());
    }
}

pipeline::~pipeline() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    to_work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void pipeline::price_file(const input& in) {
    lines_ = 0;
    in_ = &in;
    std::size_t carried = 0;  // bytes of a started line, at the front of the next slot
    for (;;) {
        slot& s = slot_of(submitted_);
        drain_until_free(s);
        block_of(s.in);
        // A writer that waits for answers before it writes more gets the
        // lines it has sent: whatever is in flight is written before a read
        // that would wait. While input keeps coming, nothing waits.
        if (written_ < submitted_ && !sys::readable_now(in.fd)) drain_all();
        const long n = read_some(in.fd, s.in.data() + carried, s.in.size() - carried);
        const std::size_t filled = carried + static_cast<std::size_t>(n > 0 ? n : 0);
        if (n <= 0) {  // the end, or a failed read: the lines before go first
            if (n == 0 && filled > 0) submit(s, filled);
            drain_all();
            if (n < 0) fail_errno(in.name, static_cast<int>(-n));
            return;
        }
        const std::size_t last_newline = std::string_view(s.in.data(), filled).rfind('\n');
        if (last_newline == std::string_view::npos) {
            if (filled < s.in.size()) {
                carried = filled;  // read on into the same slot
                continue;
            }
            carried = price_long_line(s, filled);
            continue;
        }
        // Hand out the whole lines; the started one moves to the next slot
        // (through carry_, as that slot may still be in flight).
        const std::size_t chunk = last_newline + 1;
        carried = filled - chunk;
        if (carried > 0) {
            std::memcpy(block_of(carry_), s.in.data() + chunk, carried);
        }
        submit(s, chunk);
        slot& following = slot_of(submitted_);
        drain_until_free(following);
        if (carried > 0) {
            std::memcpy(block_of(following.in), carry_.data(), carried);
        }
        write_finished();
    }
}

pipeline::slot_state pipeline::state_of(const slot& s) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return s.state;
}

// Slots are handed out in turn: the k-th block handed out goes in slot k
// modulo their number, so the oldest one in flight is slot_of(written_).
void pipeline::submit(slot& s, std::size_t size) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        s.size = size;
        s.state = slot_state::queued;
        queue_.push_back(&s);
        ++submitted_;
    }
    // One more worker while more blocks wait than the running workers and
    // this thread can take, and fewer are running than asked for.
    if (threads_.size() < workers_wanted_ && submitted_ - written_ > threads_.size() + 1) start_worker();
    to_work_.notify_one();
}

// Takes the first queued slot and prices it, the lock released meanwhile.
void pipeline::price_queued(std::unique_lock<std::mutex>& lock) {
    slot* s = queue_.front();
    queue_.pop_front();
    lock.unlock();
    s->out.clear();
    s->result = price_lines(reinterpret_cast<const unsigned char*>(s->in.data()), s->size, s->out, rule_);
    lock.lock();
    s->state = slot_state::priced;
}

// Writes, in order, every slot handed out before s, then s itself.
void pipeline::drain_until_free(slot& s) {
    while (state_of(s) != slot_state::free) write_oldest();
}

void pipeline::drain_all() {
    while (written_ < submitted_) write_oldest();
}

// Writes the slots that are priced, in order, without waiting for more.
void pipeline::write_finished() {
    while (written_ < submitted_ && state_of(slot_of(written_)) == slot_state::priced) write_oldest();
}

// Writes the oldest slot once it is priced. Until then the main thread
// prices queued slots itself rather than wait: it is one of the pricing
// threads, so -jN runs N threads on N cores, not N + 1 (and with -j1 it is
// the only one).
void pipeline::write_oldest() {
    slot& oldest = slot_of(written_);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (oldest.state != slot_state::priced) {
            if (queue_.empty()) {
                done_.wait(lock, [&] { return oldest.state == slot_state::priced || !queue_.empty(); });
            } else {
                price_queued(lock);
            }
        }
        oldest.state = slot_state::free;
    }
    ++written_;
    write_result(lines_, oldest.result, 0, oldest.out);
    lines_ += oldest.result.lines;
}

// Writes the output of a run of lines, then reports what ended it early,
// if anything did: a failed read, or a bad line.
void pipeline::write_result(std::uint64_t lines_before, const lines_result& r, int read_error,
                            output_buffer& out) {
    write_out(out);
    if (read_error != 0) fail_errno(in_->name, read_error);
    if (r.status != scan_status::ok) fail_line(*in_, lines_before + r.lines + 1, r.status);
}

// Prices the line that fills slot s (no '\n' in its `size` bytes)
// streaming from the file, after the lines before it are written. Moves
// the bytes read after that line to the front of s; returns how many there
// are.
std::size_t pipeline::price_long_line(slot& s, std::size_t size) {
    drain_all();
    output_buffer out;
    file_source source(*in_, s.in.data(), s.in.size(), out);
    source.preload(size);
    std::int32_t w = 0;
    std::int32_t d = 0;
    const scan_status status = read_line(source, w, d);
    lines_result r{0, status};
    if (status == scan_status::ok && !source.failed()) {
        out.commit(write_job(out.space(max_line_output), w, d, rule_));
        r.lines = 1;
    }
    write_result(lines_, r, source.error(), out);
    lines_ += 1;
    std::memmove(s.in.data(), source.rest(), source.rest_size());
    return source.rest_size();
}

void pipeline::work() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            to_work_.wait(lock, [&] { return closing_ || !queue_.empty(); });
            if (queue_.empty()) return;
            price_queued(lock);
        }
        done_.notify_all();
    }
}

}  // namespace tariff::batch
