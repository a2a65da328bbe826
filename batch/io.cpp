#include "io.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform.hpp"

namespace tariff::batch {

namespace {
bool wrote_any = false;       // for the check at close
unsigned closed_streams = 0;  // standard descriptors that were closed at the start (bits 0, 1, 2)
}  // namespace

void guard_standard_streams() { closed_streams = sys::open_standard_descriptors(); }

void fail_errno(const std::string& what, int err) {
    (void)std::fprintf(stderr, "%s: %s: %s\n", program, what.c_str(), std::strerror(err));
    throw stop{};
}

void write_all(const char* data, std::size_t size) {
    wrote_any = wrote_any || size > 0;
    // A closed standard output stays an error for what is written to it,
    // though the null device stands on its descriptor.
    if ((closed_streams & 2) != 0 && size > 0) fail_errno("error writing standard output", EBADF);
    while (size > 0) {
        const long n = sys::write(1, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail_errno("error writing standard output", n < 0 ? errno : EIO);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void write_out(output_buffer& out) {
    write_all(out.data(), out.size());
    out.clear();
}

void close_standard_output() {
    if (sys::close(1) != 0 && (wrote_any || errno != EBADF))
        fail_errno("error writing standard output", errno);
}

block_read read_block(const input& in, unsigned char* at, std::size_t room,
                      const std::function<void()>& settle) {
    block_read r{0, false, 0};
    while (r.size < room) {
        if (!sys::readable_now(in.fd)) {
            if (r.size > 0) break;
            settle();
        }
        const long n = sys::read(in.fd, reinterpret_cast<char*>(at) + r.size, room - r.size);
        if (n < 0 && errno == EINTR) continue;
        // A failure after some bytes is left to the next block's first
        // read: the bytes read go first.
        if (n < 0) {
            if (r.size == 0) r.error = errno != 0 ? errno : EIO;
            break;
        }
        if (n == 0) {
            r.at_end = true;
            break;
        }
        r.size += static_cast<std::size_t>(n);
    }
    return r;
}

open_input::open_input(const std::string& name) : in_{0, "(standard input)"} {
    if (name == "-") {
        if ((closed_streams & 1) != 0) fail_errno(in_.name, EBADF);
    } else {
        in_.name = shown_name(name);
        in_.fd = sys::open_for_reading(name.c_str());
        if (in_.fd < 0) fail_errno(in_.name, errno);
    }
}

open_input::~open_input() {
    if (in_.fd != 0) (void)sys::close(in_.fd);
}

namespace {

// The file of an input as it will be read: standard input's for "-".
std::optional<sys::file_id> input_identity(const std::string& name) {
    return name == "-" ? sys::identity(0) : sys::identity_of(name.c_str());
}

[[noreturn]] void refuse(const std::string& what) {
    (void)std::fprintf(stderr, "%s: %s\n", program, what.c_str());
    throw stop{};
}

}  // namespace

void refuse_clashes(const std::vector<std::string>& files, const std::string& mismatches) {
    // A terminal or a device such as the null device is no such file: many
    // may read and write it.
    const auto same = [](const std::optional<sys::file_id>& a, const std::optional<sys::file_id>& b) {
        return a && b && !a->shared && *a == *b;
    };
    const std::optional<sys::file_id> out = sys::identity(1);
    for (const std::string& name : files) {
        // Writing onto an input would read back what was written, or empty
        // it (cat's "input file is output file").
        if (same(input_identity(name), out)) {
            refuse((name == "-" ? std::string("(standard input)") : shown_name(name)) +
                   ": input file is output file");
        }
    }
    if (mismatches.empty()) return;
    const std::string shown = shown_name(mismatches);
    if (mismatches == "-") refuse("--mismatches=-: name a file; standard output has the report");
    const std::optional<sys::file_id> file = sys::identity_of(mismatches.c_str());
    for (const std::string& name : files) {  // opening it for writing would empty the export
        if (same(file, input_identity(name)))
            refuse(shown + ": --mismatches names an input; it would be overwritten");
    }
    if (same(file, out))
        refuse(shown + ": --mismatches names standard output; each would overwrite the other");
    if (same(file, sys::identity(2)))
        refuse(shown + ": --mismatches names standard error; each would overwrite the other");
}

void fail_line(const input& in, std::uint64_t line, scan_status s, const char* expected) {
    const char* what =
        s == scan_status::out_of_range ? "number out of range (-2147483648 to 2147483647)" : expected;
    (void)std::fprintf(stderr, "%s: %s:%llu: %s\n", program, in.name.c_str(),
                       static_cast<unsigned long long>(line), what);
    throw stop{};
}

bool file_source::refill() {
    if (at_end_ || error_ != 0) return false;
    write_out(out_);
    const block_read r = read_block(in_, buffer_, capacity_, [] {});
    at_end_ = r.at_end;
    error_ = r.error;
    pos_ = 0;
    size_ = r.size;
    return size_ > 0;
}

}  // namespace tariff::batch
