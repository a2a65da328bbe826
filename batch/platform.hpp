// The few system calls tariff-batch makes, over the file descriptors of
// either platform. Paths are UTF-8, as every name inside the program is;
// Windows opens them by their UTF-16 names, which no code page holds all of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace tariff::batch::sys {

long read(int fd, char* buffer, std::size_t size);
long write(int fd, const char* data, std::size_t size);
int open_for_reading(const char* path);
// Opens a file for writing, emptied or created, as std::fopen's "wb" does:
// null, with errno set, if it cannot.
std::FILE* open_for_writing(const char* path);
int close(int fd);
// Standard input and output as bytes, with no newline translation.
void binary_standard_streams();
// Whether a read would return at once: always for a file; for a pipe, when
// bytes are waiting (or the writer is gone, or the call fails: the read
// then reports it).
bool readable_now(int fd);
// What makes a file itself, whatever names lead to it: the device and the
// inode, or on Windows the volume's serial number and the file's index.
struct file_id {
    std::uint64_t volume;
    std::uint64_t file;
    bool shared;  // a terminal or a device such as /dev/null, which many may read and write
    bool operator==(const file_id& o) const { return volume == o.volume && file == o.file; }
};
// The file open on a descriptor, or none (a closed one).
std::optional<file_id> identity(int fd);
// The file a path names, or none (no such file).
std::optional<file_id> identity_of(const char* path);

#ifdef _WIN32
// UTF-16 text from Windows (the arguments) as UTF-8.
std::string utf8(const wchar_t* text);
#endif

// Opens the null device on each of standard input, output and error that
// is closed, so that no file the program opens gets its descriptor and
// what is meant for a stream; returns which were closed (bit 0, 1, 2).
unsigned open_standard_descriptors();

}  // namespace tariff::batch::sys
