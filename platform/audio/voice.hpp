#pragma once
// The state of one playing sound, independent of any scene: the clip, transport (play, pause,
// stop), position, loop, mute and volume, plus what it has put out lately (for spectra) and the
// taps that listen to it. A Mixer renders voices; every method is safe to call from the main
// thread while the mixer runs on the audio thread (each voice has its own short lock).
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/audio/audio_clip.hpp"

namespace tavo::audio {

// Receives exactly the samples a voice puts out, interleaved at the voice's format. Called on the
// mixing thread (the audio thread in real time); must not call back into the voice it listens to.
class AudioTap {
  public:
    virtual ~AudioTap() = default;
    // `first_sample` is the mixer's running sample-frame index of samples[0] (the timestamp);
    // the block holds samples.size() / channels frames.
    virtual void receive(std::int64_t first_sample, std::span<const float> samples,
                         int channels) = 0;
};

enum class VoiceState { stopped, playing, paused };

class Voice {
  public:
    // Most samples per channel kept for spectra (the largest spectrum reads 2 x 8192).
    static constexpr int history_frames = 16384;

    explicit Voice(AudioFormat format = {});
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // A new clip stops the voice and rewinds it. Its format must be the voice's format.
    void set_clip(std::shared_ptr<const AudioClip> clip);
    std::shared_ptr<const AudioClip> clip() const;

    // Plays from the current position (0 after stop or after the clip ended); no effect
    // without a clip.
    void play();
    void pause();    // keeps the position
    void unpause();  // resumes a paused voice; no effect otherwise
    void stop();     // rewinds to 0
    VoiceState state() const;
    bool is_playing() const { return state() == VoiceState::playing; }

    // Position in sample frames and in seconds; clamped to [0, clip length].
    std::int64_t position_samples() const;
    void set_position_samples(std::int64_t position);
    double position_seconds() const;
    void set_position_seconds(double seconds);

    // Muted: puts out silence but keeps advancing.
    void set_mute(bool mute);
    bool mute() const;
    void set_loop(bool loop);
    bool loop() const;
    // Gain in [0, 1].
    void set_volume(float volume);
    float volume() const;
    // Silent: the voice's scene object is inactive; it neither sounds nor advances.
    void set_silent(bool silent);
    bool silent() const;

    void attach_tap(std::shared_ptr<AudioTap> tap);
    void detach_tap(const std::shared_ptr<AudioTap>& tap);

    // Copies the last out.size() samples of `channel` the voice put out, oldest first, padded
    // with zeros in front when it put out fewer since it last started; all zeros while it is not
    // sounding (stopped, paused, silent). out.size() <= history_frames.
    void recent_output(int channel, std::span<float> out) const;

    const AudioFormat& format() const { return format_; }

    // Mixer use: renders up to `out.size() / channels` frames into `out` (overwriting it),
    // advances, feeds the history and the taps, and returns the frames put out (0 when not
    // sounding; fewer than asked when a clip without loop ends inside the block).
    std::size_t render(std::span<float> out, std::int64_t first_sample);

  private:
    std::size_t render_locked(std::span<float> out);
    void remember(std::span<const float> samples);

    AudioFormat format_;
    mutable std::mutex mutex_;
    std::shared_ptr<const AudioClip> clip_;
    VoiceState state_ = VoiceState::stopped;
    std::int64_t position_ = 0;
    bool mute_ = false;
    bool loop_ = false;
    bool silent_ = false;
    float volume_ = 1.0f;
    // Copied on change, so the mixing thread takes a snapshot without allocating.
    std::shared_ptr<const std::vector<std::shared_ptr<AudioTap>>> taps_;
    // Ring of the last history_frames frames put out, interleaved.
    std::vector<float> history_;
    std::size_t history_next_ = 0;    // frame index of the next write
    std::size_t history_filled_ = 0;  // frames written since the voice last started
};

}  // namespace tavo::audio
