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

namespace {

// The length of the UTF-8 character at the start of s that a terminal shows
// as text, or 0: a control character (C0, DEL, C1) or a byte that starts no
// well-formed character.
std::size_t printable_character(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto continuation = [&](std::size_t i) { return i < s.size() && (b(i) & 0xc0) == 0x80; };
    const unsigned char c = b(0);
    if (c < 0x80) return c >= 0x20 && c != 0x7f ? 1 : 0;
    std::size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (!continuation(i)) return 0;
    }
    if (n == 2 && c == 0xc2 && b(1) < 0xa0) return 0;  // C1 controls, U+0080 to U+009F
    if (n == 3 && ((c == 0xe0 && b(1) < 0xa0) || (c == 0xed && b(1) >= 0xa0)))
        return 0;  // overlong, surrogates
    if (n == 4 && ((c == 0xf0 && b(1) < 0x90) || (c == 0xf4 && b(1) >= 0x90)))
        return 0;  // overlong, past U+10FFFF
    return n;
}

}  // namespace

std::string shown_name(std::string_view name) {
    bool plain = !name.empty();
    for (std::size_t i = 0, n = 0; plain && i < name.size(); i += n) {
        n = printable_character(name.substr(i));
        plain = n != 0 && name[i] != '\'';  // a backslash alone is plain: Windows paths hold them
    }
    if (plain) return std::string(name);
    std::string q = "'";
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t n = printable_character(name.substr(i));
        if (n == 0) {
            const auto byte = static_cast<unsigned char>(name[i]);
            q += {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + (byte >> 3 & 7)),
                  static_cast<char>('0' + (byte & 7))};
            i += 1;
        } else {
            if (name[i] == '\'' || name[i] == '\\') q += '\\';
            q.append(name.substr(i, n));
            i += n;
        }
    }
    return q + "'";
}

open_input::open_input(const std::string& name) : in_{0, "(standard input)"} {
    if (name == "-") return;
    in_.name = shown_name(name);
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
