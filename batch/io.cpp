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

long read_some(int fd, char* at, std::size_t room) {
    for (;;) {
        const long n = sys::read(fd, at, room);
        if (n >= 0) return n;
        if (errno != EINTR) return -(errno != 0 ? errno : EIO);
    }
}

open_input::open_input(const std::string& name) : in_{0, "(standard input)"} {
    if (name == "-") return;
    in_.name = name;
    in_.fd = sys::open_for_reading(name.c_str());
    if (in_.fd < 0) fail_errno(name, errno);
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
    const long n = read_some(in_.fd, buffer_, capacity_);
    if (n <= 0) {
        at_end_ = n == 0;
        error_ = static_cast<int>(-n);
        return false;
    }
    pos_ = 0;
    size_ = static_cast<std::size_t>(n);
    return true;
}

}  // namespace tariff::batch
