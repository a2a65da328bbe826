/*
 * Runs the program under test as a child process on Windows or POSIX, with standard input from a
 * file or a pipe and standard output and error sent to files, then reads those files back with the
 * exit code and peak memory. write_temp_file puts every file in one scratch folder per test
 * process, created on first use. Each run writes files named "stdout" and "stderr" there, so a run
 * replaces the output of the run before it. Paths and arguments stay UTF-8 bytes and are converted
 * to UTF-16 only at Windows calls.
 */
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <process.h>
#include <psapi.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tariff_test {

namespace {

#ifdef _WIN32
// Paths and arguments are UTF-8 here, as the program takes them; Windows
// takes them as UTF-16, which no ANSI code page holds all of.
std::wstring wide(const std::string& text) {
    // A length of zero makes MultiByteToWideChar fail with 0, which the check below would report
    // as invalid UTF-8, so empty text returns early.
    if (text.empty()) return {};
    // The first call, with no buffer, only measures the UTF-16 length; MB_ERR_INVALID_CHARS makes
    // malformed bytes fail with 0 instead of being replaced.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                      static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) throw std::runtime_error("not UTF-8: " + text);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    (void)MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
    return w;
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    // Sized in two passes as in wide: the first call measures, the second fills.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    (void)WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), s.data(), n, nullptr,
                              nullptr);
    return s;
}
#endif

// std::fopen of a UTF-8 path, by its UTF-16 name on Windows.
std::FILE* open_file(const std::string& path, const char* mode) {
#ifdef _WIN32
    // _wfopen takes the mode as UTF-16 too, so both strings are converted.
    return _wfopen(wide(path).c_str(), wide(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace

std::string read_file(const std::string& path) {
    std::string data;
    std::FILE* f = open_file(path, "rb");
    // A file that is missing or cannot be opened yields an empty string, the same as an empty
    // file.
    if (f == nullptr) return data;
    char chunk[4096];
    // Reads 4096-byte chunks until fread returns 0, at end of file or on error.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) data.append(chunk, n);
    (void)std::fclose(f);
    return data;
}

#ifdef _WIN32
std::string short_path(const std::string& path) {
    const std::wstring long_path = wide(path);
    std::wstring short_one(MAX_PATH, L'\0');
    // When the buffer is too small, GetShortPathNameW returns the size it needs, so n >= MAX_PATH
    // means the short form did not fit.
    const DWORD n = GetShortPathNameW(long_path.c_str(), short_one.data(), MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return "";
    short_one.resize(n);
    // An empty result means there is no distinct short form, whether the call failed or the name
    // came back unchanged.
    return short_one == long_path ? "" : utf8(short_one);
}
#endif

namespace {

#ifndef _WIN32
// posix_spawn functions return an error number instead of setting errno, so any nonzero result
// throws with the step's name.
void check(int rc, const char* what) {
    if (rc != 0) throw std::runtime_error(what);
}

// The words that start exe: under the wrapper command named by
// TARIFF_TEST_WRAPPER (valgrind, say), if set, and the cross emulator, if any.
std::vector<std::string> command_words(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<std::string> words;
    if (const char* wrapper = std::getenv("TARIFF_TEST_WRAPPER")) {
        std::istringstream split(wrapper);
        // Split on whitespace: "valgrind --error-exitcode=1" becomes two words before exe, so a
        // wrapper word cannot contain a space.
        for (std::string word; split >> word;) words.push_back(word);
    }
#ifdef TARIFF_EMULATOR
    // The emulator comes after the wrapper words, so the wrapper runs the emulator, which runs
    // exe.
    words.emplace_back(TARIFF_EMULATOR);
#endif
    words.push_back(exe);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// posix_spawnp of words, which must outlive the call.
pid_t spawn(std::vector<std::string>& words, const posix_spawn_file_actions_t& actions) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    // argv points into each word's own buffer, which is why words is taken by non-const reference
    // and must outlive the spawn.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for a first word without a slash, such as a wrapper's name; the
    // child gets this process's environment.
    check(posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ), "spawn");
    return pid;
}
#endif

}  // namespace

// Peak memory is the program's own only when no wrapper process stands in between, and on Windows
// not under Wine, recognized by ntdll exporting wine_get_version.
bool peak_is_the_programs() {
    const bool wrapped = std::getenv("TARIFF_TEST_WRAPPER") != nullptr;
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    const bool wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    return !wrapped && !wine;
#else
    return !wrapped;
#endif
}

std::string write_temp_file(const std::string& name, const std::string& data) {
    return write_temp_file(name, data, "", 0, "");
}

namespace {

// This process's scratch folder in the test's temporary folder, removed
// with everything in it when the process ends, whether its tests passed or
// failed, so that runs leave nothing behind.
class scratch_folder {
public:
    scratch_folder() {
#ifdef _WIN32
        const int pid = _getpid();
#else
        const int pid = ::getpid();
#endif
        path_ = std::filesystem::path(::testing::TempDir()) / ("tariff_" + std::to_string(pid));
        // The process id in the folder name keeps test processes running at the same time from
        // sharing files; create_directories throws if the folder cannot be made.
        std::filesystem::create_directories(path_);
    }
    ~scratch_folder() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing during static destruction.
        std::filesystem::remove_all(path_, ignored);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

std::string write_temp_file(const std::string& name, const std::string& head, const std::string& chunk,
                            int repeat, const std::string& tail) {
    // A function-local static: made on the first call and removed when the process exits normally
    // after main returns.
    static const scratch_folder folder;
    // Joined as bytes: the path is UTF-8, as the program's arguments are.
    std::string path = folder.path().string();
    path += static_cast<char>(std::filesystem::path::preferred_separator);
    path += name;
    std::FILE* f = open_file(path, "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + path);
    // Head, then chunk written repeat times, then tail, so large inputs need not be built in
    // memory: chunk "1\n" with repeat 1000000 writes 2000000 bytes. After one failed write,
    // written stays false and the remaining writes are skipped.
    bool written = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    for (int i = 0; i < repeat; ++i)
        written = written && std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
    written = written && std::fwrite(tail.data(), 1, tail.size(), f) == tail.size();
    // fclose is checked because buffered bytes are only written, and can only fail, when the file
    // is flushed.
    if (std::fclose(f) != 0 || !written) throw std::runtime_error("cannot write " + path);
    return path;
}

#ifdef _WIN32

namespace {

HANDLE open_inheritable(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    // The handle is inheritable, so the child receives it; shared read and write access lets this
    // process read the output file while the child still has it open, and CREATE_ALWAYS truncates.
    HANDLE h = CreateFileW(wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, write ? CREATE_ALWAYS : OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
    return h;
}

// An argument in double quotes, as the C runtime of the program reads it
// back: backslashes are plain but before a double quote, where they and
// the quote are escaped (a folder's trailing backslash included).
std::string quoted(const std::string& arg) {
    std::string q = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes stay as they are unless a quote follows: for a, backslash, quote, b this
        // emits a, three backslashes, quote, b, so the runtime reads back one backslash and a
        // literal quote.
        q.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        q += c;
        backslashes = 0;
    }
    q.append(2 * backslashes, '\\');
    return q + '"';
}

// Starts `command` (UTF-8) with the given standard handles (inherited).
PROCESS_INFORMATION start(const std::string& command, HANDLE in, HANDLE out, HANDLE err) {
    std::wstring line = wide(command);  // CreateProcessW may write to it
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    // With no application name, the first token of the line names the program; inheritance TRUE
    // passes every inheritable handle, not only the three standard ones.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        throw std::runtime_error("cannot start " + command);
    }
    return pi;
}

DWORD exit_code_of(const PROCESS_INFORMATION& pi) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return code;
}

void close(const PROCESS_INFORMATION& pi) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

}  // namespace

std::string run_console_pipe(const std::string& exe, const std::string& text) {
    char full[MAX_PATH];
    if (GetFullPathNameA(exe.c_str(), MAX_PATH, full, nullptr) == 0) throw std::runtime_error("path");
    const std::string out_path = write_temp_file("stdout", "");
    HANDLE out = open_inheritable(out_path, true);
    // Nothing stands between text and the pipe sign, so cmd's echo adds no trailing space; it
    // writes text and a line end into a pipe read by the program.
    const PROCESS_INFORMATION pi = start("cmd.exe /c echo " + text + "| \"" + full + "\"",
                                         GetStdHandle(STD_INPUT_HANDLE), out, GetStdHandle(STD_ERROR_HANDLE));
    // Only the child keeps the output file open after this; the exit code is then awaited and
    // dropped, and only the output is returned.
    CloseHandle(out);
    exit_code_of(pi);
    close(pi);
    return read_file(out_path);
}

open_pipe_result run_with_open_input(const std::string& exe, const std::string& text, int seconds,
                                     const std::string& answer) {
    const std::string out_path = write_temp_file("stdout", "");
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &sa, 0)) throw std::runtime_error("pipe");
    // The write end is not inherited, so this process holds the only writer and the child cannot
    // see end of input until it is closed.
    SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE out = open_inheritable(out_path, true);
    const PROCESS_INFORMATION pi = start(quoted(exe), read_end, out, GetStdHandle(STD_ERROR_HANDLE));
    CloseHandle(read_end);
    CloseHandle(out);
    DWORD written = 0;
    WriteFile(write_end, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    bool exited = false;
    // Each wait blocks for up to 10 ms, so seconds = 2 allows at most 200 polls.
    for (int waited_ms = 0; waited_ms < seconds * 1000 && !exited; waited_ms += 10) {
        exited = WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0;
        // Stopping on a matching answer leaves exited false, so the child is then terminated even
        // though it answered.
        if (!answer.empty() && read_file(out_path) == answer) break;
    }
    // The 99 given here is the exit code read next.
    if (!exited) TerminateProcess(pi.hProcess, 99);
    const DWORD code = exit_code_of(pi);
    // Closed only after the child is gone, so the child never sees end of input while it runs.
    CloseHandle(write_end);
    close(pi);
    return {exited, static_cast<int>(code), read_file(out_path)};
}

run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& input_path, output_to out) {
    const std::string out_path = write_temp_file("stdout", "");
    const std::string err_path = write_temp_file("stderr", "");
    HANDLE in = open_inheritable(input_path, false);
    HANDLE err = open_inheritable(err_path, true);
    HANDLE child_out = nullptr;
    HANDLE pipe_read = nullptr;
    switch (out) {
        case output_to::file:
            child_out = open_inheritable(out_path, true);
            break;
        case output_to::full_device: {
            // Windows has no full device: a pipe whose reader is gone fails
            // every write in the same way.
            SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
            // The read end is closed at once, so the child's writes to this pipe fail.
            if (!CreatePipe(&pipe_read, &child_out, &sa, 0)) throw std::runtime_error("pipe");
            CloseHandle(pipe_read);
            break;
        }
        case output_to::closed:
            // A null handle under STARTF_USESTDHANDLES starts the child without standard output.
            child_out = nullptr;
            break;
    }

    std::string command = quoted(exe);
    for (const std::string& a : args) command += ' ' + quoted(a);
    const PROCESS_INFORMATION pi = start(command, in, child_out, err);
    CloseHandle(in);
    CloseHandle(err);
    if (child_out != nullptr) CloseHandle(child_out);

    const DWORD code = exit_code_of(pi);
    PROCESS_MEMORY_COUNTERS counters{};
    long peak_kib = 0;
    // Queried before the process handle is closed, as the handle is needed; 0 KiB is reported if
    // the query fails.
    if (GetProcessMemoryInfo(pi.hProcess, &counters, sizeof counters)) {
        peak_kib = static_cast<long>(counters.PeakWorkingSetSize / 1024);
    }
    close(pi);
    return {static_cast<int>(code), read_file(out_path), read_file(err_path), peak_kib};
}

#else

run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& input_path, output_to out) {
    const std::string out_path = write_temp_file("stdout", "");
    const std::string err_path = write_temp_file("stderr", "");

    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions), "file actions");
    check(posix_spawn_file_actions_addopen(&actions, 0, input_path.c_str(), O_RDONLY, 0), "stdin");
    switch (out) {
        case output_to::file:
            // No O_CREAT is needed: write_temp_file has already created the file, and O_TRUNC
            // empties it.
            check(posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_TRUNC, 0),
                  "stdout");
            break;
        case output_to::full_device:
            // Every write to /dev/full fails with ENOSPC.
            check(posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0), "stdout");
            break;
        case output_to::closed:
            // With descriptor 1 closed in the child, its writes to standard output fail with
            // EBADF.
            check(posix_spawn_file_actions_addclose(&actions, 1), "stdout");
            break;
    }
    check(posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_TRUNC, 0), "stderr");

    std::vector<std::string> words = command_words(exe, args);
    const pid_t pid = spawn(words, actions);
    posix_spawn_file_actions_destroy(&actions);

    int status = 0;
    rusage usage{};
    // wait4 blocks until the child ends and fills its resource usage; on Linux ru_maxrss is in
    // KiB.
    if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4");
    // A child ended by a signal reports -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out_path), read_file(err_path),
            usage.ru_maxrss};
}

open_pipe_result run_with_open_input(const std::string& exe, const std::string& text, int seconds,
                                     const std::string& answer) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    const std::string out_path = write_temp_file("stdout", "");
    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions), "file actions");
    check(posix_spawn_file_actions_adddup2(&actions, fds[0], 0), "stdin");
    // The child closes its copy of the write end, so this process holds the only writer.
    check(posix_spawn_file_actions_addclose(&actions, fds[1]), "pipe");
    check(posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_TRUNC, 0), "stdout");
    std::vector<std::string> words = command_words(exe, {});
    const pid_t pid = spawn(words, actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    // A single write; a short write throws before the child is waited for.
    if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("write");
    }

    int status = 0;
    bool exited = false;
    for (int waited_ms = 0; waited_ms < seconds * 1000; waited_ms += 10) {
        // WNOHANG only polls; the usleep below spaces polls 10 ms apart.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        if (!answer.empty() && read_file(out_path) == answer) break;
        usleep(10000);
    }
    if (!exited) {
        kill(pid, SIGKILL);
        // Reaps the killed child, whose status then maps to -1 below.
        waitpid(pid, &status, 0);
    }
    close(fds[1]);
    return {exited, WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out_path)};
}

#endif

}  // namespace tariff_test
