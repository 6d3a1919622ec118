/*
 * Checks two clocks that report nanoseconds: one follows real time and can be paused, the other
 * moves only through step and advance_ns. The real-time tests sleep and then bound the readings:
 * lower bounds equal the sleep, upper bounds leave room for a slow scheduler.
 */
#include "platform/record/recording_clock.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace tavo {
namespace {

using namespace std::chrono_literals;
constexpr std::int64_t millisecond = 1'000'000;

TEST(RealTimeClockTest, CountsFromZeroWhileRunning) {
    RealTimeClock clock;
    const std::int64_t start = clock.timestamp_ns();
    EXPECT_GE(start, 0);
    EXPECT_LT(start, 50 * millisecond);
    std::this_thread::sleep_for(30ms);
    EXPECT_GE(clock.timestamp_ns() - start, 30 * millisecond);
}

TEST(RealTimeClockTest, PausedTimeLeavesNoGap) {
    RealTimeClock clock;
    std::this_thread::sleep_for(10ms);
    clock.pause();
    const std::int64_t at_pause = clock.timestamp_ns();
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(clock.timestamp_ns(), at_pause) << "stands still while paused";
    EXPECT_TRUE(clock.paused());
    clock.pause();  // a second pause changes nothing
    clock.resume();
    const std::int64_t after_resume = clock.timestamp_ns();
    EXPECT_GE(after_resume, at_pause);
    // The limit of 40 sits far under the 120 slept, so a clock that counted the pause would fail
    // here.
    EXPECT_LT(after_resume - at_pause, 40 * millisecond) << "the paused time is left out";
    clock.resume();  // a second resume changes nothing
    std::this_thread::sleep_for(20ms);
    EXPECT_GE(clock.timestamp_ns() - after_resume, 20 * millisecond);
    EXPECT_FALSE(clock.paused());
}

TEST(ManualClockTest, MovesOnlyWhenTold) {
    ManualClock clock(1'000'000'000 / 30);
    EXPECT_EQ(clock.timestamp_ns(), 0);
    for (int i = 0; i < 90; ++i) {
        clock.step();
    }
    // The step truncates to 33,333,333, so ninety steps give 2,999,999,970, not three full
    // seconds. The LL matters because that product overflows a 32-bit int.
    EXPECT_EQ(clock.timestamp_ns(), 90 * (1'000'000'000LL / 30));
    clock.advance_ns(5);
    EXPECT_EQ(clock.timestamp_ns(), 90 * (1'000'000'000LL / 30) + 5);
}

}  // namespace
}  // namespace tavo
