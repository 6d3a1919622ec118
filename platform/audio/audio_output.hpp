#pragma once
// Real-time output: an SDL2 audio device whose callback thread pulls blocks from a Mixer.
// Without a usable device (headless machines, no sound server) it reports through the log
// callback and stays silent; the program goes on and the mixer is simply not pulled.
#include <functional>
#include <string>

#include "platform/audio/mixer.hpp"

namespace tavo::audio {

class AudioOutput {
  public:
    using Log = std::function<void(const std::string&)>;

    // Opens the default device at the mixer's format (SDL converts when the hardware differs)
    // and starts pulling. `block_frames` is the device buffer size in frames.
    AudioOutput(Mixer& mixer, Log log, int block_frames = 1024);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    bool is_open() const { return device_ != 0; }
    // Stops or restarts pulling (while paused the voices do not advance).
    void set_paused(bool paused);
    // The SDL driver in use ("" when none).
    const std::string& driver() const { return driver_; }

  private:
    static void pull(void* self, unsigned char* stream, int bytes);

    Mixer& mixer_;
    bool subsystem_ = false;
    unsigned device_ = 0;
    std::string driver_;
};

}  // namespace tavo::audio
