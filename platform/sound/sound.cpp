/*
 * Connects game objects to the audio mixer. An AudioSource owns a voice, made in Awake, and copies
 * its public fields to it on every Update and before playing or seeking. AudioSystem drives the
 * mixer either from the frame hook, a fixed amount per frame, or through an output device whose
 * played time becomes the engine's clock. Clips with a decoder give their samples away to whoever
 * plays them and decode again on demand.
 */
#include "platform/sound/sound.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"

namespace tavo {

AudioClip::AudioClip(std::shared_ptr<const audio::AudioClip> data) : data_(std::move(data)) {
    if (data_) {
        set_name(data_->name());
        length_ = static_cast<float>(data_->file_length_seconds());
        samples_ = data_->file_length_samples();
    }
}

// Name and length are taken from the first data by the other constructor, so they remain known
// after the samples are given away.
AudioClip::AudioClip(std::shared_ptr<const audio::AudioClip> data, Decode decode)
    : AudioClip(std::move(data)) {
    decode_ = std::move(decode);
}

// Without a decoder the clip keeps its samples and shares them. With one, the first call moves
// them out and leaves only a weak reference; later calls share what a player still holds, or
// decode anew once the last holder has let go.
std::shared_ptr<const audio::AudioClip> AudioClip::data() const {
    if (!decode_) {
        return data_;
    }
    if (data_) {
        // From now on the players hold the samples.
        held_ = data_;
        return std::exchange(data_, nullptr);
    }
    std::shared_ptr<const audio::AudioClip> samples = held_.lock();
    if (!samples) {
        samples = decode_();
        held_ = samples;
    }
    return samples;
}

AudioSystem::AudioSystem(Engine& engine, audio::AudioFormat format)
    : engine_(engine), mixer_(format) {
    if (engine_.options().clock == Clock::fixed_step) {
        // Exactly frame time x rate samples a frame, the fraction carried: no drift.
        double fps = engine_.options().frames_per_second;
        auto whole = static_cast<std::int64_t>(fps);
        // A fractional rate is passed in thousandths: 12.5 frames a second becomes 1000 over
        // 12500, or 0.08 seconds a frame.
        steps_ = whole == fps ? audio::FixedStepSamples::per_second(format.sample_rate,
                                                                    static_cast<int>(whole))
                              : audio::FixedStepSamples(format.sample_rate, 1000,
                                                        static_cast<std::int64_t>(fps * 1000));
        hook_ = engine_.add_frame_hook(FrameStage::end_of_frame,
                                       [this] { frame_samples_ = mixer_.mix(steps_->next()); });
    } else {
        output_ = std::make_unique<audio::AudioOutput>(mixer_,
                                                       [](const std::string& line) { log(line); });
        engine_.set_real_time_source([this] { return output_->played_seconds(); });
    }
}

// Both callbacks capture this object, so they are taken out of the engine before the members they
// use are destroyed.
AudioSystem::~AudioSystem() {
    if (output_) {
        engine_.set_real_time_source({});
    }
    if (hook_) {
        engine_.remove_frame_hook(hook_);
    }
}

void AudioSource::describe(Describer<AudioSource>& d) {
    d.TAVO_FIELD(clip).TAVO_FIELD(mute).TAVO_FIELD(loop).TAVO_FIELD(volume).TAVO_FIELD(playOnAwake);
}

void AudioSource::Awake() {
    if (AudioSystem* system = engine().service<AudioSystem>()) {
        voice_ = system->mixer().add_voice();
    } else {
        voice_ = std::make_shared<audio::Voice>();  // no sound device: plays on, unheard
    }
    apply_settings();
    if (playOnAwake) {
        Play();
    }
}

void AudioSource::OnEnable() {
    if (voice_) {
        voice_->set_silent(false);
    }
}

// Silences the voice without touching the mute field, so the user's setting is intact when the
// source is enabled again.
void AudioSource::OnDisable() {
    if (voice_) {
        voice_->set_silent(true);
    }
}

void AudioSource::OnDestroy() {
    if (!voice_) {
        return;
    }
    voice_->stop();
    if (AudioSystem* system = engine().service<AudioSystem>()) {
        system->mixer().remove_voice(voice_);
    }
}

void AudioSource::Update() {
    apply_settings();
}

void AudioSource::apply_settings() {
    if (!voice_) {
        return;
    }
    const AudioClip* current = clip.get();
    // The data is fetched only when the clip changes, because asking for it may mean decoding. A
    // cleared clip hands the voice a null one.
    if (current != applied_clip_) {
        voice_->set_clip(current ? current->data() : nullptr);
        applied_clip_ = current;
    }
    voice_->set_mute(mute);
    voice_->set_loop(loop);
    voice_->set_volume(volume);
}

void AudioSource::Play() {
    // Fields set since the last Update are applied first, so a clip assigned just before this call
    // is the one that plays.
    apply_settings();
    if (voice_ && voice_->clip()) {
        voice_->stop();
        voice_->play();
    }
}

void AudioSource::Pause() {
    if (voice_) {
        voice_->pause();
    }
}

void AudioSource::UnPause() {
    if (voice_) {
        voice_->unpause();
    }
}

void AudioSource::Stop() {
    if (voice_) {
        voice_->stop();
    }
}

bool AudioSource::isPlaying() const {
    return voice_ && voice_->is_playing();
}

// Voice positions count from the start of the samples held, while the public ones add the clip's
// first sample: with first_sample 1000, voice position 500 reads as 1500, and setting 1500 gives
// the voice 500 again.
std::int64_t AudioSource::span_start() const {
    std::shared_ptr<const audio::AudioClip> playing = voice_ ? voice_->clip() : nullptr;
    return playing ? playing->first_sample() : 0;
}

// Divides as double and narrows last, since a float holds whole sample counts exactly only up to
// 16777216, under six minutes at 48000 Hz.
float AudioSource::time() const {
    return voice_ ? static_cast<float>(static_cast<double>(timeSamples()) /
                                       voice_->format().sample_rate)
                  : 0.0f;
}

void AudioSource::set_time(float seconds) {
    apply_settings();
    if (voice_ && std::isfinite(seconds)) {
        // The clamp keeps the product within 64 bits for llround; infinities and NaN were turned
        // away above. At 48000 Hz, 1.5 seconds becomes sample 72000.
        const double at = std::clamp(static_cast<double>(seconds), -1e9, 1e9);
        set_time_samples(std::llround(at * voice_->format().sample_rate));
    }
}

std::int64_t AudioSource::timeSamples() const {
    return voice_ ? voice_->position_samples() + span_start() : 0;
}

void AudioSource::set_time_samples(std::int64_t samples) {
    // Must come before span_start, which reads the voice's clip: a clip changed since the last
    // Update would otherwise be sought with the old one's offset.
    apply_settings();
    if (voice_) {
        voice_->set_position_samples(samples - span_start());
    }
}

void AudioSource::GetSpectrumData(std::span<float> bands, int channel,
                                  audio::SpectrumWindow window) {
    // Before Awake there is no voice, and the caller's bands are zeroed rather than left as they
    // were.
    if (!voice_) {
        std::fill(bands.begin(), bands.end(), 0.0f);
        return;
    }
    spectrum_.spectrum(*voice_, bands, channel, window);
}

}  // namespace tavo
