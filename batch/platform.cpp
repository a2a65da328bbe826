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

#include <cerrno>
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
std::optional<file_id> identity(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0) {
        // A console or a pipe has no such information: its handle is all
        // that tells it apart.
        const bool device = GetFileType(handle) == FILE_TYPE_CHAR;
        return file_id{0, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle)), device};
    }
    return file_id{info.dwVolumeSerialNumber,
                   static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow, false};
}
std::optional<file_id> identity_of(const char* path) {
    const HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    const bool device = GetFileType(handle) == FILE_TYPE_CHAR;
    CloseHandle(handle);
    if (!known) return std::nullopt;
    return file_id{info.dwVolumeSerialNumber,
                   static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow, device};
}
unsigned open_standard_descriptors() {
    unsigned closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) != -1) continue;
        closed |= 1u << fd;
        const int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (opened >= 0 && opened != fd) {
            (void)_dup2(opened, fd);
            (void)_close(opened);
        }
    }
    return closed;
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
namespace {
std::optional<file_id> id_of(const struct stat& st) {
    return file_id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   S_ISCHR(st.st_mode)};
}
}  // namespace
std::optional<file_id> identity(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return id_of(st);
}
std::optional<file_id> identity_of(const char* path) {
    struct stat st {};
    if (::stat(path, &st) != 0) return std::nullopt;
    return id_of(st);
}
unsigned open_standard_descriptors() {
    unsigned closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        closed |= 1u << fd;
        // The lowest free descriptor is this one: the ones below are open.
        (void)::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
    return closed;
}
#endif

}  // namespace tariff::batch::sys
