#pragma once
// Sound in the engine: clips as engine objects, the audio player component and the audio
// system that mixes every player, in lock-step with a fixed-step clock or through the audio
// device in real time.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_output.hpp"
#include "platform/audio/mixer.hpp"
#include "platform/audio/spectrum.hpp"
#include "platform/core/component.hpp"
#include "platform/core/engine.hpp"

namespace tavo {

// A clip of a song file; its data may hold only the span that plays. Length and samples are
// the whole file's, and players count positions in the file's time.
//
// A clip that can decode its sound again (one packed in an archive) keeps its samples only
// while a player holds them: once a player has taken them, they go with the last player that
// lets them go, and the next player to take them has them decoded anew. So a default song
// that another song replaced costs no memory. Taking the samples is for the main thread.
class AudioClip : public Object {
  public:
    using Decode = std::function<std::shared_ptr<const audio::AudioClip>()>;

    explicit AudioClip(std::shared_ptr<const audio::AudioClip> data);
    // `data` as first decoded, and how to decode it again (nothing when it cannot).
    AudioClip(std::shared_ptr<const audio::AudioClip> data, Decode decode);
    std::shared_ptr<const audio::AudioClip> data() const;
    // Whether the samples are in memory now.
    bool resident() const { return data_ || !held_.expired(); }
    float length() const { return length_; }
    std::int64_t samples() const { return samples_; }

  private:
    mutable std::shared_ptr<const audio::AudioClip> data_;
    mutable std::weak_ptr<const audio::AudioClip> held_;  // once a player took them
    Decode decode_;
    float length_ = 0;
    std::int64_t samples_ = 0;
};

class AudioSystem {
  public:
    AudioSystem(Engine& engine, audio::AudioFormat format = {});
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    audio::Mixer& mixer() { return mixer_; }
    const audio::AudioFormat& format() const { return mixer_.format(); }
    // Blocks the audio device ran dry on (real time only).
    int underruns() const { return output_ ? output_->underruns() : 0; }
    // The samples mixed in this frame (fixed step only).
    std::span<const float> frame_samples() const { return frame_samples_; }

  private:
    Engine& engine_;
    audio::Mixer mixer_;
    std::optional<audio::FixedStepSamples> steps_;
    std::unique_ptr<audio::AudioOutput> output_;
    std::span<const float> frame_samples_;
    int hook_ = 0;
};

// An audio player: plays its clip through the mixer; silent while its object is inactive.
class AudioSource : public Behaviour<AudioSource> {
  public:
    static constexpr std::string_view type_name = "AudioSource";

    Ref<AudioClip> clip;
    bool mute = false;
    bool loop = false;
    float volume = 1;
    bool playOnAwake = false;

    static void describe(Describer<AudioSource>& d);
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

    void Play();
    void Pause();
    void UnPause();
    void Stop();
    bool isPlaying() const;
    // The position in the clip's file; outside the span the clip holds it is held at the
    // span's nearer end.
    float time() const;
    void set_time(float seconds);
    std::int64_t timeSamples() const;
    void set_time_samples(std::int64_t samples);
    // The last 2 x bands samples it put out on a channel, windowed, as linear magnitudes.
    void GetSpectrumData(std::span<float> bands, int channel, audio::SpectrumWindow window);

    const std::shared_ptr<audio::Voice>& voice() const { return voice_; }

  private:
    void apply_settings();
    // Where the voice's clip starts in its file, in sample frames.
    std::int64_t span_start() const;
    std::shared_ptr<audio::Voice> voice_;
    audio::SpectrumAnalyzer spectrum_;
    const AudioClip* applied_clip_ = nullptr;
};

}  // namespace tavo
