#include "io.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.hpp"

namespace tariff::batch {

namespace {
bool wrote_any = false;  // for the check at close
}

void fail_errno(const std::string& what, int err) {
    (void)std::fprintf(stderr, "%s: %s: %s\n", program, what.c_str(), std::strerror(err));
    throw stop{};
}

void write_all(const char* data, std::size_t size) {
    wrote_any = wrote_any || size > 0;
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
    if (name == "-") return;
    in_.name = engine::shown_name(name);
    in_.fd = sys::open_for_reading(name.c_str());
    if (in_.fd < 0) fail_errno(in_.name, errno);
}

open_input::~open_input() {
    if (in_.fd != 0) (void)sys::close(in_.fd);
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
