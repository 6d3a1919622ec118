#pragma once
// Mixes voices into blocks of interleaved float samples. In fixed-step mode the engine calls
// mix() once per step with FixedStepSamples' count; in real time an AudioOutput calls it from
// the audio device's thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/audio/voice.hpp"

namespace tavo::audio {

// Samples per fixed engine step with the fraction carried, so that n steps of
// numerator/denominator seconds always total floor(n * rate * numerator / denominator) samples.
class FixedStepSamples {
  public:
    // A step of step_numerator / step_denominator seconds (1/30 s: 1, 30).
    FixedStepSamples(int sample_rate, std::int64_t step_numerator, std::int64_t step_denominator);
    static FixedStepSamples per_second(int sample_rate, int steps_per_second) {
        return FixedStepSamples(sample_rate, 1, steps_per_second);
    }
    // The sample count of the next step.
    int next();
    std::int64_t total() const { return total_; }

  private:
    std::int64_t units_per_step_;
    std::int64_t denominator_;
    std::int64_t carried_ = 0;
    std::int64_t total_ = 0;
};

class Mixer {
  public:
    explicit Mixer(AudioFormat format = {});
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    const AudioFormat& format() const { return format_; }

    // A new voice at the mixer's format, mixed until removed.
    std::shared_ptr<Voice> add_voice();
    void remove_voice(const std::shared_ptr<Voice>& voice);

    // Mixes out.size() / channels frames of every voice into `out` (overwritten) and advances
    // them; sums are not clipped.
    void mix(std::span<float> out);
    // Lock-step form, for the engine's thread when no AudioOutput pulls: mixes `frames` frames
    // into an internal block and returns it; valid until the next call.
    std::span<const float> mix(int frames);
    // Frames mixed so far: the timestamp of the next block's first sample.
    std::int64_t samples_mixed() const;

  private:
    AudioFormat format_;
    mutable std::mutex mutex_;  // guards the voice list, the voice block and the count
    std::vector<std::shared_ptr<Voice>> voices_;
    std::vector<float> voice_block_;
    std::vector<float> step_block_;  // lock-step caller's block
    std::int64_t samples_mixed_ = 0;
};

}  // namespace tavo::audio
