/*
 * Checks the bridge's UI thread: routines queued from other threads run one at a time, in order,
 * on a single separate thread. A test queues work with run_on_ui_thread and calls wait_ui_idle
 * before it reads what the routines wrote, or lets the bridge's destructor drain the queue.
 * Failures inside a routine go to the log function given to the bridge and do not stop the
 * routines after it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/bridge/java_bridge.hpp"

namespace tavo::bridge {
namespace {

// The sink captures this, so a Log must outlive the bridge that uses it; the test declares it
// first for that reason. The lock covers writes from the UI thread, and lines is read without it
// once the bridge is idle.
struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::function<void(const std::string&)> sink() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
};

TEST(UiThread, RunsRoutinesInOrderOnOneOtherThread) {
    JavaBridge bridge;
    EXPECT_FALSE(bridge.on_ui_thread());
    // These vectors need no lock: one thread fills them, and the test reads them after
    // wait_ui_idle.
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::atomic<bool> all_on_ui_thread = true;
    for (int index = 0; index < 200; ++index) {
        bridge.run_on_ui_thread([&, index] {
            order.push_back(index);
            threads.push_back(std::this_thread::get_id());
            all_on_ui_thread = all_on_ui_thread && bridge.on_ui_thread();
            // Short stalls at 0, 50, 100 and 150 let the queue build up, so order is tested with a
            // backlog too.
            if (index % 50 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    bridge.wait_ui_idle();
    ASSERT_EQ(order.size(), 200u);
    for (int index = 0; index < 200; ++index) {
        EXPECT_EQ(order[index], index);
        EXPECT_EQ(threads[index], threads.front());
    }
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    EXPECT_TRUE(all_on_ui_thread);
}

TEST(UiThread, AFailingRoutineIsLoggedAndTheNextStillRuns) {
    Log log;
    JavaBridge bridge(log.sink());
    std::vector<std::string> ran;
    bridge.run_on_ui_thread([&] { ran.push_back("first"); });
    bridge.run_on_ui_thread([] { throw JavaException("java.lang.IllegalStateException", "bad"); });
    bridge.run_on_ui_thread([] { throw 42; });
    // Waiting for idle from the UI thread could never end, so it must throw, and that gives the
    // third log line.
    bridge.run_on_ui_thread([&] { bridge.wait_ui_idle(); });
    // An empty routine is skipped without a log line, which keeps the count at three.
    bridge.run_on_ui_thread(nullptr);
    bridge.run_on_ui_thread([&] { ran.push_back("last"); });
    bridge.wait_ui_idle();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "last"}));
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0], "UI thread routine failed: java.lang.IllegalStateException: bad");
    EXPECT_EQ(log.lines[1], "UI thread routine failed: unknown exception");
    EXPECT_NE(log.lines[2].find("would wait for itself"), std::string::npos) << log.lines[2];
}

TEST(UiThread, RoutinesQueuedFromTheUiThreadRunAfterTheCurrentOnes) {
    JavaBridge bridge;
    std::vector<std::string> ran;
    // The UI thread waits until both routines are queued, so the nested one is queued after
    // the second whatever the threads' timing.
    std::promise<void> both_queued;
    std::shared_future<void> queued = both_queued.get_future().share();
    bridge.run_on_ui_thread([queued] { queued.wait(); });
    bridge.run_on_ui_thread([&] {
        ran.push_back("outer");
        bridge.run_on_ui_thread([&] { ran.push_back("nested"); });
    });
    bridge.run_on_ui_thread([&] { ran.push_back("second"); });
    // Released only after "second" is queued, so "nested" lands behind it.
    both_queued.set_value();
    bridge.wait_ui_idle();
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "second", "nested"}));
}

TEST(UiThread, DestroyingTheBridgeRunsWhatIsQueued) {
    std::atomic<int> ran = 0;
    {
        JavaBridge bridge;
        // Keeps the UI thread busy, so the counting routines are most likely still queued when the
        // bridge is destroyed.
        bridge.run_on_ui_thread([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
        for (int index = 0; index < 10; ++index) {
            bridge.run_on_ui_thread([&ran] { ++ran; });
        }
    }
    EXPECT_EQ(ran, 10);
}

// The class table is read on the UI thread while the main thread registers classes.
TEST(UiThread, ClassTableIsSafeAcrossThreads) {
    JavaBridge bridge;
    JavaClass counter("a/Counter");
    counter.add_static_method("one", "()I", [](const JavaArguments&) -> JavaValue { return 1; });
    counter.add_static_field("count", "I", 0);
    bridge.register_class(std::move(counter));
    std::atomic<int> sum = 0;
    bridge.run_on_ui_thread([&] {
        for (int index = 0; index < 2000; ++index) {
            // Each call returns 1, so 2000 calls that all succeed add up to exactly 2000.
            sum += std::get<int>(bridge.call_static_method("a.Counter", "one", "()I"));
            bridge.set_static_field("a/Counter", "count", index);
        }
    });
    for (int index = 0; index < 300; ++index) {
        bridge.register_class(JavaClass("b/Filler" + std::to_string(index)));
        // The value is ignored because it depends on timing; the read is there to overlap with the
        // writes.
        bridge.get_static_field("a/Counter", "count");
    }
    bridge.wait_ui_idle();
    EXPECT_EQ(sum, 2000);
    // The last index written is 1999, and registering the other classes must not reset this one's
    // field.
    EXPECT_EQ(bridge.get_static_field("a/Counter", "count"), JavaValue(1999));
    EXPECT_TRUE(bridge.has_class("b.Filler299"));
}

}  // namespace
}  // namespace tavo::bridge
