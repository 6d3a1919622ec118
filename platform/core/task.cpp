/*
 * Moves control between nested coroutines and parks waits for the frame loop. Awaiting a task
 * jumps into the child, and the child's end jumps back to the parent. Tasks nested under one root
 * share its TaskEntry, where a wait is stored along with the handle to resume.
 */
#include "platform/core/task.hpp"

#include "platform/core/engine.hpp"

namespace tavo {

// A continuation marks a nested task, so finished is set just for a root. The no-op handle returns
// control to whoever resumed the coroutine.
std::coroutine_handle<> Task::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> handle) noexcept {
    promise_type& promise = handle.promise();
    if (promise.continuation) {
        return promise.continuation;
    }
    if (promise.entry) {
        promise.entry->finished = true;
    }
    return std::noop_coroutine();
}

std::coroutine_handle<> Task::await_suspend(std::coroutine_handle<promise_type> parent) noexcept {
    // The entry must be passed down before the child starts, since a wait inside it writes through
    // that pointer.
    handle_.promise().entry = parent.promise().entry;
    handle_.promise().continuation = parent;
    return handle_;
}

void Task::await_resume() {
    if (handle_ && handle_.promise().failure) {
        std::rethrow_exception(handle_.promise().failure);
    }
}

void WaitAwaiter::await_suspend(std::coroutine_handle<Task::promise_type> handle) {
    TaskEntry* entry = handle.promise().entry;
    // Records the innermost suspended coroutine, not the root, and must precede the move.
    wait.resume = handle;
    entry->wait = std::move(wait);
}

namespace {
const Time& engine_time() {
    static const Time none;
    Engine* engine = Engine::current();
    return engine ? engine->time() : none;
}

// A wait of a kind, counted from the frame that is running now.
Wait wait_of(WaitKind kind) {
    Wait wait;
    wait.kind = kind;
    wait.after_frame = engine_time().frame_count;
    return wait;
}

}  // namespace

WaitAwaiter next_frame() {
    return {wait_of(WaitKind::next_frame)};
}

WaitAwaiter wait_seconds(double seconds) {
    Wait wait = wait_of(WaitKind::scaled_seconds);
    // At time 10, 2.5 seconds gives 12.5.
    wait.until = engine_time().time + seconds;
    return {std::move(wait)};
}

WaitAwaiter wait_real_seconds(double seconds) {
    Wait wait = wait_of(WaitKind::real_seconds);
    wait.until = engine_time().unscaled_time + seconds;
    return {std::move(wait)};
}

WaitAwaiter wait_until(std::function<bool()> condition) {
    Wait wait = wait_of(WaitKind::condition);
    wait.condition = std::move(condition);
    return {std::move(wait)};
}

WaitAwaiter end_of_frame() {
    return {wait_of(WaitKind::end_of_frame)};
}

WaitAwaiter wait_for(const AsyncOperation& operation) {
    Wait wait = wait_of(WaitKind::operation);
    wait.operation = operation.state();
    return {std::move(wait)};
}

}  // namespace tavo
