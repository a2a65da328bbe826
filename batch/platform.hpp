// The few system calls tariff-batch makes, over the file descriptors of
// either platform.
#pragma once

#include <cstddef>

namespace tariff::batch::sys {

long read(int fd, char* buffer, std::size_t size);
long write(int fd, const char* data, std::size_t size);
int open_for_reading(const char* path);
int close(int fd);
// Standard input and output as bytes, with no newline translation.
void binary_standard_streams();
// Whether a read would return at once: always for a file; for a pipe, when
// bytes are waiting (or the writer is gone, or the call fails: the read
// then reports it).
bool readable_now(int fd);
// Whether two existing paths name the same file (false when either does
// not exist).
bool same_file(const char* a, const char* b);

}  // namespace tariff::batch::sys
