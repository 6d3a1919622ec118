/*
 * Elapsed time is the sum banked by earlier pauses plus, while running, the stretch since the last
 * start; one mutex keeps the three fields consistent.
 */
#include "platform/record/recording_clock.hpp"

namespace tavo {

RealTimeClock::RealTimeClock() : running_since_(Clock::now()) {}

std::int64_t RealTimeClock::timestamp_ns() const {
    std::lock_guard lock(mutex_);
    if (paused_) {
        return banked_ns_;
    }
    const auto running = Clock::now() - running_since_;
    return banked_ns_ + std::chrono::duration_cast<std::chrono::nanoseconds>(running).count();
}

void RealTimeClock::pause() {
    std::lock_guard lock(mutex_);
    // A second pause would bank the same stretch again, since running_since_ stays unchanged here.
    if (paused_) {
        return;
    }
    const auto running = Clock::now() - running_since_;
    banked_ns_ += std::chrono::duration_cast<std::chrono::nanoseconds>(running).count();
    paused_ = true;
}

void RealTimeClock::resume() {
    std::lock_guard lock(mutex_);
    // Restarting a running clock would drop its unbanked stretch, and timestamps would jump back.
    if (!paused_) {
        return;
    }
    running_since_ = Clock::now();
    paused_ = false;
}

bool RealTimeClock::paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

}  // namespace tavo
