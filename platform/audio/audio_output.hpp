#pragma once
// Real-time output: an SDL2 audio device whose callback thread pulls blocks from a Mixer.
// Without a usable device (headless machines, no sound server) it says so through the log
// callback and runs silent: a thread of its own pulls the mixer at the device's pace and drops
// the sound, so voices still advance, end and feed their taps and spectra in real time.
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/mixer.hpp"

namespace tavo::audio {

class AudioOutput {
  public:
    using Log = std::function<void(const std::string&)>;

    // Opens the default device at the mixer's format (SDL converts when the hardware differs)
    // and starts pulling. `block_frames` is the device buffer size in frames. The mixer must
    // outlive the output.
    AudioOutput(Mixer& mixer, Log log, int block_frames = 1024);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // A device is open (false: running silent).
    bool is_open() const { return device_ != 0; }
    // Stops or restarts pulling (while paused the voices do not advance).
    void set_paused(bool paused);
    // Seconds of sound handed to the device (or, silent, dropped at its pace), advancing smoothly
    // between its blocks: the clock that keeps the picture in step with what is heard.
    double played_seconds() const;
    // Blocks the device asked for that took longer to mix than they last: it ran dry.
    int underruns() const { return underruns_.load(); }
    // The SDL driver in use ("" when none).
    const std::string& driver() const { return driver_; }

  private:
    static void pull(void* self, unsigned char* stream, int bytes);
    void run_silent(std::stop_token stop);
    void mix(std::span<float> block);

    Mixer& mixer_;
    int block_frames_;
    std::int64_t opened_at_;  // steady-clock nanoseconds
    bool subsystem_ = false;
    unsigned device_ = 0;
    std::string driver_;
    std::atomic<bool> paused_{false};
    std::atomic<std::int64_t> frames_played_{0};
    std::atomic<std::int64_t> last_block_at_{0};  // steady-clock nanoseconds of the last block
    std::atomic<int> underruns_{0};
    std::jthread silent_clock_;  // only without a device
};

}  // namespace tavo::audio
