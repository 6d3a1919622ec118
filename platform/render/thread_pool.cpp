/*
 * Spreads numbered tasks over sleeping workers and the calling thread. run publishes a batch under
 * the mutex, and every thread then draws indices from the shared counter in take_tasks until none
 * are left. There is one slot for the batch, so runs must not overlap or nest.
 */
#include "platform/render/thread_pool.hpp"

#include <sched.h>

#include <algorithm>
#include <utility>

namespace tavo::render {

int machine_thread_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

ThreadPool::ThreadPool(int threads) {
    const int total = threads > 0 ? threads : machine_thread_count();
    // Starts at 1 because the caller is a thread of the pool too: a total of 4 makes 3 workers.
    for (int i = 1; i < total; ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
}

void ThreadPool::run(int count, const std::function<void(int)>& task) {
    if (count <= 0) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        task_ = &task;
        count_ = count;
        next_ = 0;
        unfinished_ = count;
        failure_ = nullptr;
        ++generation_;
    }
    wake_.notify_all();
    take_tasks();
    std::unique_lock lock(mutex_);
    // Waits for tasks finished, not merely handed out, since task_ points at the caller's function
    // and must outlive its last call.
    done_.wait(lock, [this] { return unfinished_ == 0; });
    task_ = nullptr;
    if (failure_) {
        std::rethrow_exception(std::exchange(failure_, nullptr));
    }
}

void ThreadPool::take_tasks() {
    std::unique_lock lock(mutex_);
    while (task_ && next_ < count_) {
        const int index = next_++;
        const auto* task = task_;
        // Unlocked during the task so that others can draw indices. A failure is kept aside and
        // the remaining tasks still run.
        lock.unlock();
        std::exception_ptr failure;
        try {
            (*task)(index);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !failure_) {
            failure_ = failure;
        }
        if (--unfinished_ == 0) {
            done_.notify_all();
        }
    }
}

void ThreadPool::work() {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Comparing generations catches a batch published while this worker was busy, when its
            // notification would be missed.
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) {
                return;
            }
            seen = generation_;
        }
        take_tasks();
    }
}

}  // namespace tavo::render
