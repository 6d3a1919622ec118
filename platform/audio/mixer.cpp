/*
 * Sums the voices into interleaved blocks and counts the frames, which timestamp each block for
 * the voices. One mutex covers the voice list, scratch block and count, so voices can be added or
 * removed while another thread mixes. FixedStepSamples supplies whole block sizes for fixed steps.
 */
#include "platform/audio/mixer.hpp"

#include <algorithm>

namespace tavo::audio {

FixedStepSamples::FixedStepSamples(int sample_rate, std::int64_t step_numerator,
                                   std::int64_t step_denominator)
    : units_per_step_(static_cast<std::int64_t>(sample_rate) * step_numerator),
      denominator_(step_denominator) {
    if (sample_rate <= 0 || step_numerator <= 0 || step_denominator <= 0) {
        throw AudioError("fixed step: sample rate and step length must be positive");
    }
}

int FixedStepSamples::next() {
    // Integer carry avoids rounding drift: 48000 Hz with steps of 1001/30000 s needs 1601.6
    // samples, giving 1601, 1602, 1601, 1602, 1602, in total 8008.
    carried_ += units_per_step_;
    const std::int64_t samples = carried_ / denominator_;
    carried_ -= samples * denominator_;
    total_ += samples;
    return static_cast<int>(samples);
}

Mixer::Mixer(AudioFormat format) : format_(format) {
    if (format_.sample_rate <= 0 || format_.channels <= 0) {
        throw AudioError("mixer: sample rate and channels must be positive");
    }
}

std::shared_ptr<Voice> Mixer::add_voice() {
    // Built before locking, so a running mix is not held up by the allocation.
    auto voice = std::make_shared<Voice>(format_);
    std::lock_guard lock(mutex_);
    voices_.push_back(voice);
    return voice;
}

void Mixer::remove_voice(const std::shared_ptr<Voice>& voice) {
    std::lock_guard lock(mutex_);
    std::erase(voices_, voice);
}

void Mixer::mix(std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    const std::size_t channels = static_cast<std::size_t>(format_.channels);
    const std::size_t frames = out.size() / channels;
    std::lock_guard lock(mutex_);
    if (voice_block_.size() < frames * channels) {
        voice_block_.resize(frames * channels);
    }
    const std::span<float> block(voice_block_.data(), frames * channels);
    for (const auto& voice : voices_) {
        const std::size_t put_out = voice->render(block, samples_mixed_);
        // Only the frames the voice reports are added; the rest of the shared block may hold an
        // earlier voice's samples.
        const std::size_t count = put_out * channels;
        for (std::size_t i = 0; i < count; ++i) {
            out[i] += block[i];
        }
    }
    // Advanced after the loop so that every voice gets the same start time.
    samples_mixed_ += static_cast<std::int64_t>(frames);
}

std::span<const float> Mixer::mix(int frames) {
    step_block_.resize(static_cast<std::size_t>(std::max(frames, 0)) * format_.channels);
    mix(std::span<float>(step_block_));
    return step_block_;
}

std::int64_t Mixer::samples_mixed() const {
    std::lock_guard lock(mutex_);
    return samples_mixed_;
}

}  // namespace tavo::audio
