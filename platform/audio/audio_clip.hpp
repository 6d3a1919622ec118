#pragma once
// A song or sound decoded in full to interleaved 32-bit float PCM at the mixer's format.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavo::audio {

// Sample rate and channel count of the mixer; clips are decoded to it so mixing never resamples.
struct AudioFormat {
    int sample_rate = 48000;
    int channels = 2;
    bool operator==(const AudioFormat&) const = default;
};

// A song's measured loudness and bass, and the gain that fits the spectrum query to them
// (song_levels.hpp says how each is measured).
struct SongLevels {
    float loudness = -70;  // LUFS
    float bass = 0;        // band 0 of the spectrum query at the song's bass hits
    float gain = 1;        // the whole song's fitted gain
    // The gain fitted to each passage: one per `step` sample frames through the song (empty:
    // `gain` throughout).
    std::vector<float> gains;
    std::int64_t step = 0;
    // The passage's gain for the window of samples that ends at sample frame `position`.
    float gain_at(std::int64_t position) const;
    // The masking after each bass hit: mask i belongs to the window ending at sample frame
    // mask_start + i * mask_step (empty: 1 throughout).
    std::vector<float> masks;
    std::int64_t mask_start = 0;
    std::int64_t mask_step = 0;
    float mask_at(std::int64_t position) const;
    // What the spectrum query multiplies by for the window that ends at `position`.
    float scale_at(std::int64_t position) const { return gain_at(position) * mask_at(position); }
};

// Thrown when a file cannot be read as a sound; the message names the file and the reason.
class AudioError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class AudioClip {
  public:
    // Decodes MP3, AAC/M4A, WAV, OGG Vorbis, Opus, FLAC (anything the installed FFmpeg reads)
    // and converts it to `format`. Throws AudioError for a missing, empty, truncated or non-media
    // file, a file without an audio stream, an unsupported codec, a sound without samples or
    // one longer than `max_seconds` (a tiny file of silence can decode to gigabytes).
    static AudioClip decode_file(const std::string& path, AudioFormat format = {},
                                 double max_seconds = 3600);

    // A clip from samples already in memory (generated sounds); `samples` is interleaved and
    // its size must be a multiple of the channel count. Every clip measures its levels when it
    // is made.
    AudioClip(std::string name, AudioFormat format, std::vector<float> samples);

    // The file name without folder and extension.
    const std::string& name() const { return name_; }
    const AudioFormat& format() const { return format_; }
    int sample_rate() const { return format_.sample_rate; }
    int channels() const { return format_.channels; }
    // Length in sample frames (one sample per channel).
    std::int64_t length_samples() const {
        return static_cast<std::int64_t>(samples_.size()) / format_.channels;
    }
    double length_seconds() const {
        return static_cast<double>(length_samples()) / format_.sample_rate;
    }
    // Interleaved samples, channel 0 first; nominal range [-1, 1].
    const std::vector<float>& samples() const { return samples_; }
    const SongLevels& levels() const { return levels_; }

  private:
    std::string name_;
    AudioFormat format_;
    std::vector<float> samples_;
    SongLevels levels_;
};

}  // namespace tavo::audio
