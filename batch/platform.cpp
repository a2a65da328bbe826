#include "platform.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

#include <string>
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
namespace {
// A path as Windows names files: UTF-16. The names come from the arguments,
// which were UTF-16, and convert back as they were (but for a lone
// surrogate, which UTF-8 cannot hold: both ways it becomes U+FFFD).
std::wstring wide(const char* text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring w(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
    if (n > 0) (void)MultiByteToWideChar(CP_UTF8, 0, text, -1, w.data(), n);
    w.pop_back();  // the terminator: c_str() has its own
    return w;
}
}  // namespace
std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
    if (n > 0) (void)WideCharToMultiByte(CP_UTF8, 0, text, -1, s.data(), n, nullptr, nullptr);
    s.pop_back();
    return s;
}
int open_for_reading(const char* path) { return _wopen(wide(path).c_str(), _O_RDONLY | _O_BINARY); }
std::FILE* open_for_writing(const char* path) { return _wfopen(wide(path).c_str(), L"wb"); }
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
namespace {
// A file on disk is its volume's serial number and its index there. Other
// handles (a pipe, a console, the null device) have no such pair that
// Windows promises: none.
std::optional<file_id> disk_file(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &info) == 0)
        return std::nullopt;
    return file_id{info.dwVolumeSerialNumber,
                   static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow, false};
}
}  // namespace
std::optional<file_id> identity(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    if (const std::optional<file_id> file = disk_file(handle)) return file;
    // Then its handle is all that tells it apart, on a volume that no disk
    // has (serial numbers are 32-bit): two handles on one pipe differ, but
    // no path names the pipe that standard output or error is. A console or
    // the null device is shared.
    return file_id{std::uint64_t{1} << 32,
                   static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle)),
                   GetFileType(handle) == FILE_TYPE_CHAR};
}
std::optional<file_id> identity_of(const char* path) {
    // Any name of the file: long or 8.3, \\?\ or \\.\ forms.
    const HANDLE handle =
        CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<file_id> file = disk_file(handle);
    CloseHandle(handle);
    return file;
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
std::FILE* open_for_writing(const char* path) { return std::fopen(path, "wb"); }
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
