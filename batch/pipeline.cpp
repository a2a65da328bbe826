#include "pipeline.hpp"

#include <cstring>
#include <string_view>

#include "grammar.hpp"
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
// written, one being read. A slot's block is made when the input first
// needs it, so that memory follows the work in flight: a small file costs
// one block whatever the number of threads.
pipeline::pipeline(unsigned threads, ties rule)
    : slots_(threads == 1 ? 1 : 3 * threads), rule_(rule), workers_(threads) {}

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

// Slots are given in turn: the k-th block given goes in slot k modulo
// their number, so the oldest one in flight is slot_of(written_), and the
// workers' oldest task is its.
void pipeline::submit(slot& s, std::size_t size) {
    s.size = size;
    s.in_flight = true;
    ++submitted_;
    workers_.give([&s, rule = rule_] {
        s.out.clear();
        s.result =
            engine::price_lines(reinterpret_cast<const unsigned char*>(s.in.data()), s.size, s.out, rule);
    });
}

// Writes, in order, every slot given before s, then s itself.
void pipeline::drain_until_free(slot& s) {
    while (s.in_flight) write_oldest();
}

void pipeline::drain_all() {
    while (written_ < submitted_) write_oldest();
}

// Writes the slots that are priced, in order, without waiting for more.
void pipeline::write_finished() {
    while (written_ < submitted_ && workers_.oldest_done()) write_oldest();
}

// Writes the oldest slot once it is priced.
void pipeline::write_oldest() {
    workers_.take();
    slot& oldest = slot_of(written_);
    oldest.in_flight = false;
    ++written_;
    write_result(oldest.result, 0, oldest.out);
    lines_ += oldest.result.lines;
}

// Writes the output of a run of lines, then reports what ended it early,
// if anything did: a failed read, or a bad line.
void pipeline::write_result(const engine::lines_result& r, int read_error, output_buffer& out) {
    write_out(out);
    if (read_error != 0) fail_errno(in_->name, read_error);
    if (r.status != scan_status::ok) fail_line(*in_, lines_ + r.lines + 1, r.status);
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
    const scan_status status = engine::read_line(source, w, d);
    engine::lines_result r{0, status};
    if (status == scan_status::ok && !source.failed()) {
        out.commit(engine::write_job(out.space(engine::max_line_output), w, d, rule_));
        r.lines = 1;
    }
    write_result(r, source.error(), out);
    lines_ += 1;
    std::memmove(s.in.data(), source.rest(), source.rest_size());
    return source.rest_size();
}

}  // namespace tariff::batch
