#include "pipeline.hpp"

#include <cstring>
#include <string_view>

#include "grammar.hpp"
#include "platform.hpp"

namespace tariff::batch {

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
        s.in.reserve(block_size);
        // Whatever is in flight is written before a read that would wait.
        // While input keeps coming, nothing waits.
        const block_read r =
            read_block(in, s.in.data() + carried, block_size - carried, [&] { drain_all(); });
        const std::size_t filled = carried + r.size;
        if (r.size == 0) {  // the end, or a failed read: the lines before go first
            if (r.error == 0 && filled > 0) submit(s, filled);
            drain_all();
            if (r.error != 0) fail_errno(in.name, r.error);
            return;
        }
        const std::string_view bytes(reinterpret_cast<const char*>(s.in.data()), filled);
        const std::size_t last_newline = bytes.rfind('\n');
        if (last_newline == std::string_view::npos) {
            if (filled < block_size) {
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
            carry_.reserve(block_size);
            std::memcpy(carry_.data(), s.in.data() + chunk, carried);
        }
        submit(s, chunk);
        slot& following = slot_of(submitted_);
        drain_until_free(following);
        if (carried > 0) {
            following.in.reserve(block_size);
            std::memcpy(following.in.data(), carry_.data(), carried);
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
        s.result = engine::price_lines(s.in.view(s.size), s.out, rule);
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
    file_source source(*in_, s.in.data(), block_size, out);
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
