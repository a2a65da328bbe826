// tariff-batch's one thread model: tasks given in order, run on up to N
// threads at once, and taken back in the order they were given.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tariff::batch {

// The caller's thread is one of the N: while it waits for the oldest task
// it runs queued ones itself, so -jN runs N threads on N cores, not N + 1,
// and -j1 starts none. A worker is started when more tasks wait than the
// threads running can take, so that a small input costs no threads, and
// kept for later tasks: a task of a millisecond would pay a tenth of that
// again for starting a thread. Where the system will not start another,
// the threads there are do the work.
class workers {
public:
    // Up to `threads` in all, the caller's included.
    explicit workers(unsigned threads) : wanted_(threads) {}
    ~workers();
    workers(const workers&) = delete;
    workers& operator=(const workers&) = delete;

    unsigned size() const { return wanted_; }

    // Queues a task.
    void give(std::function<void()> task);
    // Tasks given and not yet taken.
    std::size_t pending();
    // Whether the oldest task not yet taken is done (false if there is none).
    bool oldest_done();
    // Waits until the oldest task not yet taken is done and takes it;
    // rethrows what it threw.
    void take();
    // Takes every task given, then rethrows what the first that failed
    // threw: no task is left running on what the caller may then free.
    void take_all();

private:
    struct task {
        std::function<void()> run;
        bool done = false;
        std::exception_ptr failed;
    };
    void run_next(std::unique_lock<std::mutex>& lock);
    void work();

    unsigned wanted_;
    std::mutex mutex_;
    std::condition_variable to_work_;
    std::condition_variable done_;
    std::deque<task> tasks_;   // given and not taken, oldest first
    std::size_t started_ = 0;  // of tasks_, those a thread has begun
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tariff::batch
