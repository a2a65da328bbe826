// Threads that run the parts of one task together and wait for the next.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tariff::batch {

// The caller's thread runs a task's first share of the work, and threads
// kept between tasks run the others: a task of a millisecond would pay a
// tenth of that again for starting threads. A thread is started when a
// task first has a share for it, so that a small input costs no threads; a
// share the system would not start a thread for runs on the caller's
// thread after its own.
class crew {
public:
    // Up to `threads` in all, the caller's included.
    explicit crew(unsigned threads) : wanted_(threads) {}
    ~crew();
    crew(const crew&) = delete;
    crew& operator=(const crew&) = delete;

    unsigned size() const { return wanted_; }

    // Runs part(k) for every k below parts (at most size()) and returns when
    // all have; then rethrows what the first that failed threw.
    void run(unsigned parts, const std::function<void(unsigned)>& part);

private:
    void work(unsigned k, std::uint64_t seen);

    unsigned wanted_;
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    std::uint64_t task_ = 0;  // counts tasks, so that each thread sees each once
    unsigned parts_ = 0;
    unsigned running_ = 0;  // parts on the kept threads not yet done
    const std::function<void(unsigned)>* part_ = nullptr;
    std::exception_ptr failed_;
    bool closing_ = false;
    bool refused_ = false;  // the system would not start another thread
    std::vector<std::thread> threads_;
};

}  // namespace tariff::batch
