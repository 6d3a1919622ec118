#pragma once
// Clocks that stamp recorded frames and samples, in nanoseconds since the clock was made.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace tavo {

class RecordingClock {
  public:
    virtual ~RecordingClock() = default;
    // Safe to call from any thread (the audio thread stamps samples with it).
    virtual std::int64_t timestamp_ns() const = 0;
};

// A stopwatch on the steady clock that stands still while paused, so paused time never
// appears in the recording: the first timestamp after resume() continues where pause() left.
class RealTimeClock final : public RecordingClock {
  public:
    RealTimeClock();
    std::int64_t timestamp_ns() const override;
    void pause();
    void resume();
    bool paused() const;

  private:
    using Clock = std::chrono::steady_clock;
    mutable std::mutex mutex_;
    Clock::time_point running_since_;
    std::int64_t banked_ns_ = 0;  // time counted before the last pause
    bool paused_ = false;
};

// Fixed-step time: moves only when told, by one frame step or by any amount.
class ManualClock final : public RecordingClock {
  public:
    explicit ManualClock(std::int64_t step_ns) : step_ns_(step_ns) {}
    std::int64_t timestamp_ns() const override { return now_ns_.load(); }
    void step() { now_ns_ += step_ns_; }
    void advance_ns(std::int64_t ns) { now_ns_ += ns; }
    std::int64_t step_ns() const { return step_ns_; }

  private:
    std::int64_t step_ns_;
    std::atomic<std::int64_t> now_ns_{0};
};

}  // namespace tavo
