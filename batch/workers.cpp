/*
 * Keeps tasks in a deque under one mutex, with started_ counting how many of the front tasks a
 * thread has begun. give queues a task and may start a worker thread. Workers and the caller both
 * claim the first unstarted task through run_next. take runs queued tasks on the caller's thread
 * until the oldest is done, and only waits when none are left to start. The destructor sets
 * closing_ and joins the workers.
 */
#include "workers.hpp"

#include <system_error>
#include <utility>

namespace tariff::batch {

workers::~workers() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    to_work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void workers::give(std::function<void()> task) {
    std::size_t waiting = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back({std::move(task), false, nullptr});
        waiting = tasks_.size() - started_;
    }
    // Counting the caller's thread: with 3 wanted and no worker yet, a second queued task makes
    // waiting 2 > 1, so one worker starts.
    if (waiting > threads_.size() + 1 && threads_.size() + 1 < wanted_) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Capping wanted_ at the threads there are stops later calls from trying to start
            // another.
            wanted_ = static_cast<unsigned>(threads_.size()) + 1;
        }
    }
    to_work_.notify_one();
}

std::size_t workers::pending() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
}

bool workers::oldest_done() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return !tasks_.empty() && tasks_.front().done;
}

// Runs the first task no thread has begun, the lock released meanwhile.
// The deque keeps its elements in place as tasks are added at its back.
void workers::run_next(std::unique_lock<std::mutex>& lock) {
    task& t = tasks_[started_++];
    lock.unlock();
    std::exception_ptr failed;
    try {
        t.run();
    } catch (...) {
        failed = std::current_exception();
    }
    lock.lock();
    t.failed = failed;
    t.done = true;
}

void workers::take() {
    std::exception_ptr failed;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!tasks_.front().done) {
            if (started_ < tasks_.size()) {
                run_next(lock);
            } else {
                done_.wait(lock, [&] { return tasks_.front().done || started_ < tasks_.size(); });
            }
        }
        failed = tasks_.front().failed;
        tasks_.pop_front();
        // The popped front had begun, so every index shifts down by one, and started_ with them.
        --started_;
    }
    if (failed != nullptr) std::rethrow_exception(failed);
}

void workers::take_all() {
    std::exception_ptr first;
    while (pending() > 0) {
        try {
            take();
        } catch (...) {
            if (first == nullptr) first = std::current_exception();
        }
    }
    if (first != nullptr) std::rethrow_exception(first);
}

void workers::work() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            to_work_.wait(lock, [&] { return closing_ || started_ < tasks_.size(); });
            // Once closing, a worker still runs every queued task before it returns.
            if (started_ == tasks_.size()) return;
            run_next(lock);
        }
        // Wakes take, which may be waiting for the oldest task to finish.
        done_.notify_all();
    }
}

}  // namespace tariff::batch
