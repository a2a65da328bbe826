// tariff-batch's input and output: files read in blocks, output written
// whole, and every failure reported once on standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "output_buffer.hpp"
#include "scan.hpp"
#include "shown.hpp"

namespace tariff::batch {

using engine::output_buffer;
using engine::shown_name;

constexpr const char* program = "tariff-batch";
// The pipeline's unit of work: a block's input and its output stay in a
// core's own cache (on the development machine 128 and 256 KiB ran two
// threads 10% faster than 1 MiB and one thread as fast).
constexpr std::size_t block_size = std::size_t{1} << 18;
// One read of --check's line reader.
constexpr std::size_t read_size = std::size_t{1} << 20;

// A failure that ends the run: its message is already written.
struct stop {};

// Opens the null device on whichever of the standard descriptors is
// closed, before any file is opened, so that no file lands on one and gets
// what is meant for a stream; reading or writing a stream that was closed
// stays an error. First thing in main.
void guard_standard_streams();

// Reports what failed and the system's reason, then throws stop.
[[noreturn]] void fail_errno(const std::string& what, int err);

// Writes all of the bytes to standard output, or fails.
void write_all(const char* data, std::size_t size);
// Writes what out holds and empties it.
void write_out(output_buffer& out);
// Closes standard output, failing if what was written did not arrive. A
// closed standard output is only an error if there was something to write
// to it (as gnulib's close_stdout has it).
void close_standard_output();

// One input file, by descriptor, and its name in messages (as shown_name
// shows it).
struct input {
    int fd;
    std::string name;
};

// What reading a block came to: the bytes read, and whether the input
// ended after them or a read failed (its error) before any was read.
struct block_read {
    std::size_t size;
    bool at_end;
    int error;
};

// Reads a block into [at, at + room): waits for a byte or the end, then
// reads on while more is there at once, up to room, so that a block from a
// pipe is as full as the writer keeps it. Before a read that would wait,
// settle() writes what is pending: a writer that waits for the answers to
// what it has sent gets them without closing the pipe. Every read of
// tariff-batch's input goes through here.
block_read read_block(const input& in, unsigned char* at, std::size_t room,
                      const std::function<void()>& settle);

// Refuses, before anything is read or written (each refusal reported,
// then stop thrown): an input that is standard output, and a mismatches
// file (when named) that is "-", an input, standard output or standard
// error. Files are compared as files, not by their names.
void refuse_clashes(const std::vector<std::string>& files, const std::string& mismatches);

// Opens a named input, or standard input for "-"; closes it at the end.
class open_input {
public:
    explicit open_input(const std::string& name);
    ~open_input();
    open_input(const open_input&) = delete;
    open_input& operator=(const open_input&) = delete;
    const input& get() const { return in_; }

private:
    input in_;
};

// A bad line: where it is, and what was expected of it (jobs, or a check's
// lines) unless a number was out of range. Throws stop.
[[noreturn]] void fail_line(const input& in, std::uint64_t line, scan_status s,
                            const char* expected = "expected two whole numbers");

// A Source that reads its file in blocks as the parser asks for bytes; the
// output of the lines before is written before each block is read.
class file_source {
public:
    file_source(const input& in, unsigned char* buffer, std::size_t capacity, output_buffer& out)
        : in_(in), buffer_(buffer), capacity_(capacity), out_(out) {}
    // Starts with bytes already read into the buffer.
    void preload(std::size_t size) {
        pos_ = 0;
        size_ = size;
    }
    int peek() {
        if (pos_ == size_ && !refill()) return -1;
        return buffer_[pos_];
    }
    void advance() { ++pos_; }
    bool failed() const { return error_ != 0; }
    int error() const { return error_; }
    // The bytes read but not yet consumed.
    const unsigned char* rest() const { return buffer_ + pos_; }
    std::size_t rest_size() const { return size_ - pos_; }

private:
    bool refill();

    const input& in_;
    unsigned char* buffer_;
    std::size_t capacity_;
    output_buffer& out_;
    std::size_t pos_ = 0;
    std::size_t size_ = 0;
    bool at_end_ = false;
    int error_ = 0;
};

}  // namespace tariff::batch
