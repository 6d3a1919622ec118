/*
 * Plays one clip into the blocks a caller asks for and keeps the latest output in a ring for later
 * queries. The controls and render share mutex_, so a change takes effect between blocks, not
 * inside one. render fills the block and records it under the lock, then passes it to the taps
 * after letting go. The ring holds interleaved frames; history_filled_ says how many of them
 * belong to the current stretch of playing, and setting it to zero is enough to forget the rest.
 * format_ is read without the lock, so it must stay as constructed.
 */
#include "platform/audio/voice.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavo::audio {

Voice::Voice(AudioFormat format)
    : format_(format),
      history_(static_cast<std::size_t>(history_frames) * static_cast<std::size_t>(format.channels),
               0.0f) {
    if (format_.sample_rate <= 0 || format_.channels <= 0) {
        throw AudioError("voice: sample rate and channels must be positive");
    }
}

void Voice::set_clip(std::shared_ptr<const AudioClip> clip) {
    // Rendering copies samples one for one with no resampling or channel mixing, so the formats
    // must match exactly. The check comes before any change, so a refused clip leaves the old one
    // in place. A null clip is accepted and empties the voice.
    if (clip && clip->format() != format_) {
        throw AudioError("voice: clip '" + clip->name() + "' is " +
                         std::to_string(clip->sample_rate()) + " Hz " +
                         std::to_string(clip->channels()) + " ch, the mixer runs " +
                         std::to_string(format_.sample_rate) + " Hz " +
                         std::to_string(format_.channels) + " ch");
    }
    std::lock_guard lock(mutex_);
    clip_ = std::move(clip);
    state_ = VoiceState::stopped;
    position_ = 0;
}

std::shared_ptr<const AudioClip> Voice::clip() const {
    std::lock_guard lock(mutex_);
    return clip_;
}

void Voice::play() {
    std::lock_guard lock(mutex_);
    if (!clip_) {
        return;
    }
    // Starting again from a pause or stop forgets the old output, so a query does not join sound
    // from before the gap to sound after it. Calling this while playing keeps the history. The
    // position is left alone, so a paused voice goes on where it was.
    if (state_ != VoiceState::playing) {
        history_filled_ = 0;
    }
    state_ = VoiceState::playing;
}

void Voice::pause() {
    std::lock_guard lock(mutex_);
    // A stopped voice must not become paused, or unpause could start it.
    if (state_ == VoiceState::playing) {
        state_ = VoiceState::paused;
    }
}

void Voice::unpause() {
    std::lock_guard lock(mutex_);
    if (state_ == VoiceState::paused) {
        history_filled_ = 0;
        state_ = VoiceState::playing;
    }
}

void Voice::stop() {
    std::lock_guard lock(mutex_);
    state_ = VoiceState::stopped;
    position_ = 0;
}

VoiceState Voice::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::int64_t Voice::position_samples() const {
    std::lock_guard lock(mutex_);
    return position_;
}

void Voice::set_position_samples(std::int64_t position) {
    std::lock_guard lock(mutex_);
    const std::int64_t length = clip_ ? clip_->length_samples() : 0;
    // A position equal to the length is allowed; the next render then wraps or stops. Without a
    // clip the result is 0.
    position_ = std::clamp<std::int64_t>(position, 0, length);
}

double Voice::position_seconds() const {
    return static_cast<double>(position_samples()) / format_.sample_rate;
}

void Voice::set_position_seconds(double seconds) {
    // Infinity and NaN have no sample position to round to, so they leave the position as it is.
    if (!std::isfinite(seconds)) {
        return;
    }
    set_position_samples(std::llround(seconds * format_.sample_rate));
}

void Voice::set_mute(bool mute) {
    std::lock_guard lock(mutex_);
    mute_ = mute;
}

bool Voice::mute() const {
    std::lock_guard lock(mutex_);
    return mute_;
}

void Voice::set_loop(bool loop) {
    std::lock_guard lock(mutex_);
    loop_ = loop;
}

bool Voice::loop() const {
    std::lock_guard lock(mutex_);
    return loop_;
}

void Voice::set_volume(float volume) {
    std::lock_guard lock(mutex_);
    // NaN would pass through the clamp unchanged, so any value that is not finite becomes 0,
    // infinity included.
    volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

float Voice::volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

void Voice::set_silent(bool silent) {
    std::lock_guard lock(mutex_);
    // A silent voice renders nothing and its position stands still, so the ring holds sound from
    // before the silence and is dropped here. Mute differs: the clip runs on and zeros are
    // recorded.
    if (silent_ && !silent) {
        history_filled_ = 0;
    }
    silent_ = silent;
}

bool Voice::silent() const {
    std::lock_guard lock(mutex_);
    return silent_;
}

void Voice::attach_tap(std::shared_ptr<AudioTap> tap) {
    if (!tap) {
        return;
    }
    std::lock_guard lock(mutex_);
    // The list is copied, changed and swapped in, never edited in place, because render walks the
    // old list without the lock.
    auto taps = taps_ ? std::make_shared<std::vector<std::shared_ptr<AudioTap>>>(*taps_)
                      : std::make_shared<std::vector<std::shared_ptr<AudioTap>>>();
    if (std::find(taps->begin(), taps->end(), tap) == taps->end()) {
        taps->push_back(std::move(tap));
    }
    taps_ = std::move(taps);
}

void Voice::detach_tap(const std::shared_ptr<AudioTap>& tap) {
    std::lock_guard lock(mutex_);
    if (!taps_) {
        return;
    }
    auto taps = std::make_shared<std::vector<std::shared_ptr<AudioTap>>>(*taps_);
    std::erase(*taps, tap);
    // An empty list becomes null so that render skips it. A render that has already taken the old
    // list may still call the tap after this returns.
    taps_ = taps->empty() ? nullptr : std::move(taps);
}

void Voice::recent_output(int channel, std::span<float> out) const {
    // Clearing first means every early return below leaves zeros.
    std::fill(out.begin(), out.end(), 0.0f);
    if (channel < 0 || channel >= format_.channels) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (state_ != VoiceState::playing || silent_) {
        return;
    }
    // available is at most history_frames, so the start index below cannot drop under zero before
    // the modulo.
    const std::size_t wanted = std::min<std::size_t>(out.size(), history_frames);
    const std::size_t available = std::min(wanted, history_filled_);
    const std::size_t channels = static_cast<std::size_t>(format_.channels);
    // The newest frame sits just before history_next_.
    std::size_t frame = (history_next_ + history_frames - available) % history_frames;
    // The samples are set against the end of out: with room for 2048 and 512 frames recorded, they
    // start at index 1536 and zeros stay in front.
    float* target = out.data() + (out.size() - available);
    for (std::size_t i = 0; i < available; ++i) {
        target[i] = history_[frame * channels + static_cast<std::size_t>(channel)];
        frame = frame + 1 == static_cast<std::size_t>(history_frames) ? 0 : frame + 1;
    }
}

// Appends interleaved frames to the ring. The caller must hold mutex_.
void Voice::remember(std::span<const float> samples) {
    const std::size_t channels = static_cast<std::size_t>(format_.channels);
    std::size_t frames = samples.size() / channels;
    const float* source = samples.data();
    // Of a block longer than the ring, the last history_frames frames are kept, since the earlier
    // ones would be overwritten anyway.
    if (frames > static_cast<std::size_t>(history_frames)) {
        source += (frames - history_frames) * channels;
        frames = history_frames;
    }
    history_filled_ = std::min<std::size_t>(history_filled_ + frames, history_frames);
    while (frames > 0) {
        // A run stops at the ring's end and the rest goes on from its start: in a ring of 100
        // frames with the next at 90, 25 frames go in as 10 and then 15.
        const std::size_t run = std::min(frames, history_frames - history_next_);
        std::copy_n(source, run * channels, history_.data() + history_next_ * channels);
        source += run * channels;
        frames -= run;
        history_next_ = (history_next_ + run) % history_frames;
    }
}

// Writes up to one block and returns the frames written; anything after them in out is left
// untouched. The caller must hold mutex_.
std::size_t Voice::render_locked(std::span<float> out) {
    if (state_ != VoiceState::playing || silent_ || !clip_) {
        return 0;
    }
    const std::size_t channels = static_cast<std::size_t>(format_.channels);
    const std::size_t frames = out.size() / channels;
    const std::int64_t length = clip_->length_samples();
    const float* source = clip_->samples().data();
    const float gain = mute_ ? 0.0f : volume_;
    std::size_t done = 0;
    while (done < frames) {
        if (position_ >= length) {
            // The length check matters for an empty looping clip, which would otherwise rewind
            // forever without writing a frame.
            if (loop_ && length > 0) {
                position_ = 0;
            } else {
                state_ = VoiceState::stopped;
                position_ = 0;
                break;
            }
        }
        // A run ends at the block's end or the clip's end, whichever is nearer: a looping clip
        // with 300 frames left fills a block of 512 with those 300 and, if long enough, its first
        // 212.
        const std::size_t run =
            std::min<std::size_t>(frames - done, static_cast<std::size_t>(length - position_));
        const float* from = source + static_cast<std::size_t>(position_) * channels;
        float* to = out.data() + done * channels;
        const std::size_t count = run * channels;
        if (gain == 1.0f) {
            std::copy_n(from, count, to);
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                to[i] = from[i] * gain;
            }
        }
        position_ += static_cast<std::int64_t>(run);
        done += run;
    }
    // A clip that ends exactly at the block's end stops (or wraps) now, so is_playing and the
    // position already tell the truth after the step its last sample went out in.
    if (state_ == VoiceState::playing && position_ >= length) {
        if (!loop_) {
            state_ = VoiceState::stopped;
        }
        position_ = 0;
    }
    // Recorded after the gain, so queries see volume and mute as they went out, and just the
    // frames written when the clip ends early.
    remember(std::span<const float>(out.data(), done * channels));
    return done;
}

std::size_t Voice::render(std::span<float> out, std::int64_t first_sample) {
    std::shared_ptr<const std::vector<std::shared_ptr<AudioTap>>> taps;
    std::size_t frames = 0;
    {
        std::lock_guard lock(mutex_);
        frames = render_locked(out);
        if (frames > 0) {
            taps = taps_;
        }
    }
    // The taps run outside the lock, so one may call back into this voice without deadlock. The
    // shared list stays alive even if taps are attached or detached meanwhile.
    if (taps) {
        const std::span<const float> put_out(out.data(), frames * format_.channels);
        for (const auto& tap : *taps) {
            tap->receive(first_sample, put_out, format_.channels);
        }
    }
    return frames;
}

}  // namespace tavo::audio
