#include "platform.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tariff::batch::sys {

#ifdef _WIN32
long read(int fd, char* buffer, std::size_t size) { return _read(fd, buffer, static_cast<unsigned>(size)); }
long write(int fd, const char* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(size));
}
int open_for_reading(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }
int close(int fd) { return _close(fd); }
void binary_standard_streams() {
    (void)_setmode(0, _O_BINARY);
    (void)_setmode(1, _O_BINARY);
}
bool readable_now(int fd) {
    struct _stat64 st {};
    if (_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFREG) != 0) return true;
    DWORD waiting = 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr) == 0 || waiting > 0;
}
bool same_file(const char* a, const char* b) {
    // No inode numbers here: the full paths, as Windows compares names.
    struct _stat64 sa {};
    struct _stat64 sb {};
    char fa[_MAX_PATH];
    char fb[_MAX_PATH];
    return _stat64(a, &sa) == 0 && _stat64(b, &sb) == 0 && _fullpath(fa, a, sizeof fa) != nullptr &&
           _fullpath(fb, b, sizeof fb) != nullptr && _stricmp(fa, fb) == 0;
}
#else
long read(int fd, char* buffer, std::size_t size) { return ::read(fd, buffer, size); }
long write(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
int open_for_reading(const char* path) { return ::open(path, O_RDONLY | O_CLOEXEC); }
int close(int fd) { return ::close(fd); }
void binary_standard_streams() {}
bool readable_now(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) != 0;
}
bool same_file(const char* a, const char* b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
#endif

}  // namespace tariff::batch::sys
