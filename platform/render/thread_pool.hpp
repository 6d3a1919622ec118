#pragma once
// A small pool of worker threads that runs numbered tasks and waits for all of them; the
// calling thread works along.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavo::render {

// The processors this process may run on (its affinity), at least 1.
int machine_thread_count();

class ThreadPool {
  public:
    // `threads` counts the caller's thread too; 0 or less means machine_thread_count().
    explicit ThreadPool(int threads = 0);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int size() const { return static_cast<int>(workers_.size()) + 1; }

    // Runs task(0) ... task(count - 1) across the pool and returns when all are done. The first
    // exception a task throws is thrown here once the others have finished.
    void run(int count, const std::function<void(int)>& task);

  private:
    void work();
    void take_tasks();

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(int)>* task_ = nullptr;
    int count_ = 0;
    int next_ = 0;
    int unfinished_ = 0;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
};

}  // namespace tavo::render
