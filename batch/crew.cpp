/*
 * Runs the parts of one task on the caller's thread and on threads kept between tasks. task_
 * counts tasks, and each kept thread wakes once for each new value. run starts threads only as
 * needed and publishes the part and its count under the mutex. It runs part 0, and every part that
 * has no thread, on the caller's thread, then waits on done_ until running_ is zero.
 */
#include "crew.hpp"

#include <algorithm>
#include <system_error>

namespace tariff::batch {

crew::~crew() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void crew::run(unsigned parts, const std::function<void(unsigned)>& part) {
    parts = std::min(parts, wanted_);
    while (threads_.size() + 1 < parts && !refused_) {
        try {
            // It waits for the next task: the last one's part may be gone.
            threads_.emplace_back(
                [this, k = static_cast<unsigned>(threads_.size()) + 1, seen = task_] { work(k, seen); });
        } catch (const std::system_error&) {
            refused_ = true;
        }
    }
    // For example, 4 parts with only 1 thread started give kept 2: that thread runs part 1, and
    // the caller runs parts 0, 2 and 3.
    const unsigned kept = std::min(parts, static_cast<unsigned>(threads_.size()) + 1);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        part_ = &part;
        parts_ = kept;
        running_ = kept > 1 ? kept - 1 : 0;
        failed_ = nullptr;
        ++task_;
    }
    if (kept > 1) start_.notify_all();
    std::exception_ptr mine;
    try {
        if (parts > 0) part(0);
        for (unsigned k = kept; k < parts; ++k) part(k);
    } catch (...) {
        mine = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Waiting before rethrowing keeps part, which lives in the caller's frame, alive while any
    // thread still calls it.
    done_.wait(lock, [&] { return running_ == 0; });
    if (mine != nullptr) std::rethrow_exception(mine);
    if (failed_ != nullptr) std::rethrow_exception(failed_);
}

void crew::work(unsigned k, std::uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        start_.wait(lock, [&] { return closing_ || task_ != seen; });
        if (closing_) return;
        seen = task_;
        // A thread with no part this time has still recorded the task in seen, and running_ never
        // counted it.
        if (k >= parts_) continue;
        const std::function<void(unsigned)>& part = *part_;
        lock.unlock();
        std::exception_ptr failed;
        try {
            part(k);
        } catch (...) {
            failed = std::current_exception();
        }
        lock.lock();
        // Only the first failure is kept; later ones are dropped.
        if (failed != nullptr && failed_ == nullptr) failed_ = failed;
        if (--running_ == 0) done_.notify_one();
    }
}

}  // namespace tariff::batch
