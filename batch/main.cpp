// tariff-batch: prices each line of its input as one job, as tariff would,
// and writes one line per job, in order.
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "check.hpp"
#include "line.hpp"
#include "tariff.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace {

using tariff::scan_status;
using tariff::ties;
using tariff::batch::lines_result;
using tariff::batch::output_buffer;

// The few system calls used, over the file descriptors of either platform.
namespace sys {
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
// Whether a read would return at once: always for a file; for a pipe, when
// bytes are waiting (or the writer is gone).
bool readable_now(int fd) {
    struct _stat64 st {};
    if (_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFREG) != 0) return true;
    DWORD waiting = 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr) == 0 || waiting > 0;
}
#else
long read(int fd, char* buffer, std::size_t size) { return ::read(fd, buffer, size); }
long write(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
int open_for_reading(const char* path) { return ::open(path, O_RDONLY | O_CLOEXEC); }
int close(int fd) { return ::close(fd); }
void binary_standard_streams() {}
bool readable_now(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) != 0;  // an error too: the read will report it
}
#endif
}  // namespace sys

constexpr const char* program = "tariff-batch";
constexpr std::size_t block_size = std::size_t{1} << 20;  // one read; measured as fast as larger ones

// A failure that ends the run: its message is already written.
struct stop {};

[[noreturn]] void fail_errno(const std::string& what, int err) {
    (void)std::fprintf(stderr, "%s: %s: %s\n", program, what.c_str(), std::strerror(err));
    throw stop{};
}

bool wrote_any = false;  // for the check at close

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

// One read: its length (0 at the end), or minus the error.
long read_some(int fd, char* at, std::size_t room) {
    for (;;) {
        const long n = sys::read(fd, at, room);
        if (n >= 0) return n;
        if (errno != EINTR) return -(errno != 0 ? errno : EIO);
    }
}

void write_out(output_buffer& out) {
    write_all(out.data(), out.size());
    out.clear();
}

// One input file, by descriptor, and its name in messages.
struct input {
    int fd;
    std::string name;
};

// A Source that reads its file in blocks as the parser asks for bytes; the
// output gathered so far is written before each read, so that a writer
// that waits for answers gets them without closing the pipe.
class file_source {
public:
    file_source(const input& in, char* buffer, std::size_t capacity, output_buffer& out)
        : in_(in), buffer_(buffer), capacity_(capacity), out_(out) {}
    // Starts with bytes already read into the buffer.
    void preload(std::size_t size) {
        pos_ = 0;
        size_ = size;
    }
    int peek() {
        if (pos_ == size_ && !refill()) return -1;
        return static_cast<unsigned char>(buffer_[pos_]);
    }
    void advance() { ++pos_; }
    bool failed() const { return error_ != 0; }
    int error() const { return error_; }
    // The bytes read but not yet consumed.
    const char* rest() const { return buffer_ + pos_; }
    std::size_t rest_size() const { return size_ - pos_; }

private:
    bool refill() {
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

    const input& in_;
    char* buffer_;
    std::size_t capacity_;
    output_buffer& out_;
    std::size_t pos_ = 0;
    std::size_t size_ = 0;
    bool at_end_ = false;
    int error_ = 0;
};

// A bad line: `expected` says what a line holds (jobs, or a check's lines).
[[noreturn]] void fail_line(const input& in, std::uint64_t line, scan_status s,
                            const char* expected = "expected two whole numbers") {
    const char* what =
        s == scan_status::out_of_range ? "number out of range (-2147483648 to 2147483647)" : expected;
    (void)std::fprintf(stderr, "%s: %s:%llu: %s\n", program, in.name.c_str(),
                       static_cast<unsigned long long>(line), what);
    throw stop{};
}

// What a run of lines ended with: written out, then any error reported.
void finish(const input& in, std::uint64_t lines_before, const lines_result& r, int read_error,
            output_buffer& out) {
    write_out(out);
    if (read_error != 0) fail_errno(in.name, read_error);
    if (r.status != scan_status::ok) fail_line(in, lines_before + r.lines + 1, r.status);
}

// The main thread reads blocks, cuts each after its last '\n' and hands the
// whole lines to the workers, or with no workers prices them itself; it
// writes their output in input order. A line longer than a block (a
// gigabyte of blanks, say) is priced by the main thread alone, streaming,
// once the lines before it are written, so memory stays bounded by the
// blocks in flight.
class pipeline {
public:
    // `threads` pricing threads: this one and threads - 1 workers. Three
    // blocks per thread: one being priced, one priced and waiting to be
    // written, one being read.
    pipeline(unsigned threads, ties rule)
        : slots_(threads == 1 ? 1 : 3 * threads), carry_(block_size), rule_(rule) {
        const unsigned workers = threads - 1;
        for (slot& s : slots_) s.in.resize(block_size);
        // Fewer threads if the system gives fewer: the main thread prices too.
        try {
            for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
        }
    }
    ~pipeline() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        to_work_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    pipeline(const pipeline&) = delete;
    pipeline& operator=(const pipeline&) = delete;

    void price_file(const input& in) {
        lines_ = 0;
        in_ = &in;
        std::size_t carried = 0;  // bytes of a started line, at the front of the next slot
        for (;;) {
            slot& s = slot_of(submitted_);
            drain_until_free(s);
            // A writer that waits for answers before it writes more gets the
            // lines it has sent: whatever is in flight is written before a
            // read that would wait. While input keeps coming, nothing waits.
            if (written_ < submitted_ && !sys::readable_now(in.fd)) drain_all();
            const long n = read_some(in.fd, s.in.data() + carried, s.in.size() - carried);
            const std::size_t filled = carried + static_cast<std::size_t>(n > 0 ? n : 0);
            if (n <= 0) {  // the end, or a failed read: the lines before go first
                if (n == 0 && filled > 0) submit(s, filled);
                drain_all();
                if (n < 0) fail_errno(in.name, static_cast<int>(-n));
                return;
            }
            const std::size_t last_newline = std::string_view(s.in.data(), filled).rfind('\n');
            if (last_newline == std::string_view::npos) {
                if (filled < s.in.size()) {
                    carried = filled;  // read on into the same slot
                    continue;
                }
                carried = price_long_line(in, s, filled);
                continue;
            }
            // Hand out the whole lines; the started one moves to the next slot
            // (through carry_, as that slot may still be in flight).
            const std::size_t chunk = last_newline + 1;
            carried = filled - chunk;
            std::memcpy(carry_.data(), s.in.data() + chunk, carried);
            submit(s, chunk);
            slot& following = slot_of(submitted_);
            drain_until_free(following);
            std::memcpy(following.in.data(), carry_.data(), carried);
            write_finished();
        }
    }

private:
    struct slot {
        std::vector<char> in;
        std::size_t size = 0;
        output_buffer out;
        lines_result result{0, scan_status::ok};
        bool busy = false;  // handed out, not yet written
        bool done = false;  // priced, output not yet written
    };

    // Slots are handed out in turn: the k-th block handed out goes in slot
    // k modulo their number, so the oldest one in flight is slot_of(written_).
    slot& slot_of(std::uint64_t k) { return slots_[static_cast<std::size_t>(k % slots_.size())]; }

    void price_slot(slot& s) const {
        s.out.clear();
        s.result = tariff::batch::price_lines(reinterpret_cast<const unsigned char*>(s.in.data()), s.size,
                                              s.out, rule_);
    }

    void submit(slot& s, std::size_t size) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            s.size = size;
            s.busy = true;
            s.done = false;
            queue_.push_back(&s);
            ++submitted_;
        }
        to_work_.notify_one();
    }

    // Takes the first queued slot and prices it, the lock released meanwhile.
    void price_queued(std::unique_lock<std::mutex>& lock) {
        slot* s = queue_.front();
        queue_.pop_front();
        lock.unlock();
        price_slot(*s);
        lock.lock();
        s->done = true;
    }

    // Writes, in order, every slot handed out before s, then s itself.
    void drain_until_free(slot& s) {
        while (s.busy) write_oldest();
    }
    void drain_all() {
        while (written_ < submitted_) write_oldest();
    }

    // Writes the slots that are done, in order, without waiting for more.
    void write_finished() {
        while (written_ < submitted_) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (!slot_of(written_).done) return;
            }
            write_oldest();
        }
    }

    // Writes the oldest slot once it is priced. Until then the main thread
    // prices queued slots itself rather than wait: it is one of the
    // pricing threads, so -jN runs N threads on N cores, not N + 1 (and
    // with -j1 it is the only one).
    void write_oldest() {
        slot& oldest = slot_of(written_);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            while (!oldest.done) {
                if (queue_.empty()) {
                    done_.wait(lock, [&] { return oldest.done || !queue_.empty(); });
                } else {
                    price_queued(lock);
                }
            }
        }
        ++written_;
        oldest.busy = false;
        finish(*in_, lines_, oldest.result, 0, oldest.out);
        lines_ += oldest.result.lines;
    }

    // Prices the line that fills slot s (no '\n' in its `size` bytes)
    // streaming from the file, after the lines before it are written.
    // Moves the bytes read after that line to the front of s; returns how
    // many there are.
    std::size_t price_long_line(const input& in, slot& s, std::size_t size) {
        drain_all();
        output_buffer out;
        file_source source(in, s.in.data(), s.in.size(), out);
        source.preload(size);
        std::int32_t w = 0;
        std::int32_t d = 0;
        const scan_status status = tariff::batch::read_line(source, w, d);
        lines_result r{0, status};
        if (status == scan_status::ok && !source.failed()) {
            out.commit(tariff::batch::write_job(out.line_space(), w, d, rule_));
            r.lines = 1;
        }
        finish(in, lines_, r, source.error(), out);
        lines_ += 1;
        std::memmove(s.in.data(), source.rest(), source.rest_size());
        return source.rest_size();
    }

    void work() {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                to_work_.wait(lock, [&] { return closing_ || !queue_.empty(); });
                if (queue_.empty()) return;
                price_queued(lock);
            }
            done_.notify_all();
        }
    }

    std::vector<slot> slots_;
    std::vector<char> carry_;  // a started line on its way to the next slot
    ties rule_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable to_work_;
    std::condition_variable done_;
    std::deque<slot*> queue_;
    bool closing_ = false;
    std::uint64_t submitted_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t lines_ = 0;  // of the current file, written
    const input* in_ = nullptr;
};

void usage_error(const char* fmt, const char* arg) {
    (void)std::fprintf(stderr, "%s: ", program);
    (void)std::fprintf(stderr, fmt, arg);
    (void)std::fprintf(stderr, "\nTry '%s --help' for more information.\n", program);
}

const char help[] =
    "Usage: tariff-batch [OPTION]... [FILE]...\n"
    "  or:  tariff-batch --check [OPTION]... [FILE]...\n"
    "Price each line of each FILE as one job, exactly as tariff prices it, and\n"
    "write one line per job, in order: the charge with two decimals, or an empty\n"
    "line when no tariff row applies.\n"
    "\n"
    "With no FILE, or when FILE is -, read standard input.\n"
    "Each line holds two whole numbers, w and d, separated by blanks or by one\n"
    "comma; blanks around them and a CR before the LF are allowed.\n"
    "\n"
    "  -j, --jobs=N     price on N threads (default: one per processor);\n"
    "                   the output is in input order whatever N is\n"
    "      --ties=RULE  write a charge exactly halfway between two two-decimal\n"
    "                   results to the even last digit (RULE even, the default,\n"
    "                   as conforming C libraries do) or away from zero (away,\n"
    "                   as Microsoft's C run-time did before Windows 10 2004)\n"
    "      --check      reconcile stored figures: each line holds w, d and the\n"
    "                   figure stored for them (empty for no charge); report\n"
    "                   each figure that neither rule writes, then how many\n"
    "                   match each rule and which rule the ties follow\n"
    "      --help       display this help and exit\n"
    "      --version    output version information and exit\n"
    "\n"
    "A line that is not exactly one job stops the run: the lines before it are\n"
    "written, and standard error names the file, the line and what is wrong.\n"
    "\n"
    "Exit status: 0 if every line was priced and written, 1 if a line, a file\n"
    "or the output failed, 2 for a usage error. With --check: 0 if every\n"
    "figure matches the rule of --ties, 1 if any does not, 2 if a line, a file\n"
    "or the output failed, or for a usage error.\n";

// N in 1..256, or 0 if it is not such a number.
unsigned parse_jobs(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || n < 1 || n > 256) return 0;
    return static_cast<unsigned>(n);
}

// Opens a named input, or standard input for "-"; closes it at the end.
class open_input {
public:
    explicit open_input(const std::string& name) : in_{0, "(standard input)"} {
        if (name == "-") return;
        in_.name = name;
        in_.fd = sys::open_for_reading(name.c_str());
        if (in_.fd < 0) fail_errno(name, errno);
    }
    ~open_input() {
        if (in_.fd != 0) (void)sys::close(in_.fd);
    }
    open_input(const open_input&) = delete;
    open_input& operator=(const open_input&) = delete;
    const input& get() const { return in_; }

private:
    input in_;
};

// A closed standard output is only an error if there was something to
// write to it (as gnulib's close_stdout has it).
void close_standard_output() {
    if (sys::close(1) != 0 && (wrote_any || errno != EBADF))
        fail_errno("error writing standard output", errno);
}

void price_files(const std::vector<std::string>& files, unsigned jobs, ties rule) {
    pipeline lines(jobs, rule);
    for (const std::string& name : files) {
        const open_input in(name);
        lines.price_file(in.get());
    }
    close_standard_output();
}

// A text in quotes, so that an empty one shows, with any byte that is not
// printable ASCII (a NUL, a byte-order mark) escaped as \xNN.
std::string quoted(std::string_view text, bool cut = false) {
    std::string q = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
            static constexpr char hex[] = "0123456789abcdef";
            q += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
        } else {
            q += c;
        }
    }
    return q + (cut ? "...\"" : "\"");
}

// One figure that neither rule writes: where it is, the job, and the
// three texts.
void report_mismatch(output_buffer& out, const input& in, std::uint64_t line, std::int32_t w, std::int32_t d,
                     const tariff::batch::stored_figure& f, const tariff::batch::rule_texts& t) {
    out.append(in.name + ":" + std::to_string(line) + ": " + std::to_string(w) + " " + std::to_string(d) +
               ": stored " + quoted(f.view(), f.cut) + ", ties to even " + quoted(t.to_even()) +
               ", ties away from zero " + quoted(t.away_from_zero()) + "\n");
}

std::string summary(const tariff::batch::check_counts& n) {
    const auto text = [](std::uint64_t v) { return std::to_string(v); };
    std::string s = "lines checked: " + text(n.lines) + "\nmatching ties to even: " + text(n.to_even) +
                    "\nmatching ties away from zero: " + text(n.away_from_zero) +
                    "\nmatching neither: " + text(n.neither) +
                    "\nexact two-decimal ties, written differently by the two rules: " + text(n.tie_lines) +
                    " (" + text(n.ties_to_even) + " matching ties to even, " + text(n.ties_away_from_zero) +
                    " matching ties away from zero)\n";
    if (n.tie_lines == 0) {
        s += "no line is a tie, so the figures do not tell the rules apart\n";
    } else if (n.ties_to_even > 0 && n.ties_away_from_zero == 0) {
        s += "the stored ties follow ties to even (--ties=even)\n";
    } else if (n.ties_away_from_zero > 0 && n.ties_to_even == 0) {
        s += "the stored ties follow ties away from zero (--ties=away)\n";
    } else if (n.ties_to_even > 0) {
        s += "the stored ties follow both rules: the figures are mixed\n";
    } else {
        s += "no stored tie matches either rule\n";
    }
    return s;
}

// --check: every line is read, one thread, streaming, so that memory stays
// bounded whatever the lines. Returns the exit status.
int check_files(const std::vector<std::string>& files, ties rule) {
    output_buffer out;
    std::vector<char> buffer(block_size);
    tariff::batch::check_counts counts;
    for (const std::string& name : files) {
        const open_input opened(name);
        const input& in = opened.get();
        file_source source(in, buffer.data(), buffer.size(), out);
        for (std::uint64_t line = 1; source.peek() != -1; ++line) {
            std::int32_t w = 0;
            std::int32_t d = 0;
            tariff::batch::stored_figure f{};
            const scan_status s = tariff::batch::read_check_line(source, w, d, f);
            if (source.failed()) break;
            if (s != scan_status::ok) {
                write_out(out);
                fail_line(in, line, s, "expected two whole numbers and a figure");
            }
            const tariff::batch::rule_texts t = tariff::batch::texts_of(w, d);
            if (!counts.add(t, f)) report_mismatch(out, in, line, w, d, f, t);
        }
        if (source.failed()) {
            write_out(out);
            fail_errno(in.name, source.error());
        }
    }
    out.append(summary(counts));
    write_out(out);
    close_standard_output();
    return counts.matching(rule) == counts.lines ? 0 : 1;
}

int run(int argc, char** argv) {
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    ties rule = ties::to_even;
    bool check = false;
    std::vector<std::string> files;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* jobs_text = nullptr;
        const char* ties_text = nullptr;
        if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
        } else if (arg == "--help") {
            (void)std::fputs(help, stdout);  // its failure shows in ferror below
            return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
        } else if (arg == "--version") {
            std::printf("tariff-batch (tariff) %s\n", TARIFF_VERSION_STRING);
            return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
        } else if (arg == "--check") {
            check = true;
        } else if (arg == "-j" || arg == "--jobs" || arg == "--ties") {
            if (i + 1 == argc) {
                usage_error("option '%s' requires an argument", arg.c_str());
                return 2;
            }
            (arg == "--ties" ? ties_text : jobs_text) = argv[++i];
        } else if (arg.rfind("--jobs=", 0) == 0) {
            jobs_text = argv[i] + 7;
        } else if (arg.rfind("--ties=", 0) == 0) {
            ties_text = argv[i] + 7;
        } else if (arg.rfind("-j", 0) == 0) {
            jobs_text = argv[i] + 2;
        } else {
            usage_error("unrecognized option '%s'", arg.c_str());
            return 2;
        }
        if (jobs_text != nullptr) {
            jobs = parse_jobs(jobs_text);
            if (jobs == 0) {
                usage_error("invalid number of jobs: '%s' (1 to 256)", jobs_text);
                return 2;
            }
        }
        if (ties_text != nullptr) {
            const std::string_view t = ties_text;
            if (t != "even" && t != "away") {
                usage_error("invalid tie rule: '%s' (even or away)", ties_text);
                return 2;
            }
            rule = t == "even" ? ties::to_even : ties::away_from_zero;
        }
    }
    if (files.empty()) files.emplace_back("-");

    sys::binary_standard_streams();
    try {
        if (check) return check_files(files, rule);
        price_files(files, jobs, rule);
    } catch (const stop&) {
        return check ? 2 : 1;
    } catch (const std::bad_alloc&) {
        (void)std::fprintf(stderr, "%s: out of memory\n", program);
        return check ? 2 : 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
