#pragma once
// Frame tasks: C++20 coroutines owned by a component and resumed by the engine's frame loop.
// A task runs at once up to its first wait; `co_await` one of the waits below, an
// AsyncOperation, or another Task (which then runs as part of this one).
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace tavo {

class Component;
struct TaskEntry;

// Something that finishes later (a background scene load, a file request...).
class AsyncOperation {
  public:
    struct State {
        bool done = false;
        float progress = 0;
        bool allow_activation = true;
        std::string error;
    };

    AsyncOperation() : state_(std::make_shared<State>()) {}
    explicit AsyncOperation(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool done() const { return state_->done; }
    float progress() const { return state_->progress; }
    const std::string& error() const { return state_->error; }
    bool allow_activation() const { return state_->allow_activation; }
    void set_allow_activation(bool allow) { state_->allow_activation = allow; }
    void finish(std::string error = {}) {
        state_->error = std::move(error);
        state_->progress = 1;
        state_->done = true;
    }
    void set_progress(float progress) { state_->progress = progress; }
    const std::shared_ptr<State>& state() const { return state_; }

  private:
    std::shared_ptr<State> state_;
};

enum class WaitKind {
    none,
    next_frame,
    scaled_seconds,
    real_seconds,
    condition,
    end_of_frame,
    operation
};

struct Wait {
    WaitKind kind = WaitKind::none;
    double until = 0;               // scaled or real time to reach
    std::uint64_t after_frame = 0;  // next_frame: resume in a later frame than this
    std::function<bool()> condition;
    std::shared_ptr<AsyncOperation::State> operation;
    std::coroutine_handle<> resume;
};

class Task {
  public:
    struct promise_type {
        TaskEntry* entry = nullptr;
        std::coroutine_handle<> continuation;
        std::exception_ptr failure;

        Task get_return_object() {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(
                std::coroutine_handle<promise_type> handle) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { failure = std::current_exception(); }
    };

    Task() = default;
    explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task() { destroy(); }

    // Awaiting a task runs it inside the awaiting one; its failure surfaces at the co_await.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> parent) noexcept;
    void await_resume();

    std::coroutine_handle<promise_type> release() { return std::exchange(handle_, {}); }

  private:
    void destroy() {
        if (handle_) {
            handle_.destroy();
            handle_ = {};
        }
    }
    std::coroutine_handle<promise_type> handle_;
};

// One running top-level task, as the scheduler keeps it.
struct TaskEntry {
    Component* owner = nullptr;
    std::string name;
    std::coroutine_handle<Task::promise_type> root;
    Wait wait;
    bool finished = false;
    bool stopped = false;
    bool running = false;
};

// The waits. Each suspends the task until its moment comes in the frame loop.
struct WaitAwaiter {
    Wait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Task::promise_type> handle);
    void await_resume() const noexcept {}
};

WaitAwaiter next_frame();
WaitAwaiter wait_seconds(double seconds);       // scaled time: freezes at time scale 0
WaitAwaiter wait_real_seconds(double seconds);  // real time: runs on at time scale 0
WaitAwaiter wait_until(std::function<bool()> condition);
WaitAwaiter end_of_frame();
WaitAwaiter wait_for(const AsyncOperation& operation);

}  // namespace tavo
