#pragma once
// A song or sound decoded to interleaved 32-bit float PCM at the mixer's format: the whole file,
// or only the span of it that will be played.
#include <algorithm>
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
    // "cannot decode sound 'FILE': REASON".
    AudioError(const std::string& file, const std::string& reason)
        : std::runtime_error("cannot decode sound '" + file + "': " + reason), reason_(reason) {}
    // Why, without the file's name (the whole message when made from one text).
    std::string reason() const { return reason_.empty() ? what() : reason_; }

  private:
    std::string reason_;
};

// The part of a file a clip keeps, in seconds from the file's first sample; an `end` of 0 or
// less, or past the sound's end, keeps it to the end.
struct AudioSpan {
    double start = 0;
    double end = 0;
};

class AudioClip {
  public:
    // The longest song a file may hold: an hour of 48 kHz stereo takes 1.4 GB decoded.
    static constexpr double longest_song_seconds = 3600;

    // Decodes MP3, AAC/M4A, WAV, OGG Vorbis, Opus, FLAC (anything the installed FFmpeg reads)
    // and converts it to `format`, keeping only `span` of it (memory for the span alone).
    // Throws AudioError for a missing, empty, truncated or non-media file, a file without an
    // audio stream, an unsupported codec, a sound without samples, a span that starts past the
    // sound's end, or a sound longer than `max_seconds` (a tiny file of silence can decode to
    // gigabytes). The length and truncation are known from the header and the packets before
    // anything is decoded, so such files are refused at the cost of reading them.
    static AudioClip decode_file(const std::string& path, AudioFormat format = {},
                                 double max_seconds = longest_song_seconds, AudioSpan span = {});
    // The sound's length in seconds, from the header and the packets without decoding; throws
    // the AudioError decode_file gives for a missing, non-audio, truncated or too long file.
    static double probe_file(const std::string& path, double max_seconds = longest_song_seconds);

    // A clip from samples already in memory (generated sounds); `samples` is interleaved and
    // its size must be a multiple of the channel count. Every clip measures its levels when it
    // is made.
    AudioClip(std::string name, AudioFormat format, std::vector<float> samples);

    // The file name without folder and extension.
    const std::string& name() const { return name_; }
    const AudioFormat& format() const { return format_; }
    int sample_rate() const { return format_.sample_rate; }
    int channels() const { return format_.channels; }
    // Length of the samples held, in sample frames (one sample per channel).
    std::int64_t length_samples() const {
        return static_cast<std::int64_t>(samples_.size()) / format_.channels;
    }
    double length_seconds() const {
        return static_cast<double>(length_samples()) / format_.sample_rate;
    }
    // Interleaved samples, channel 0 first; nominal range [-1, 1].
    const std::vector<float>& samples() const { return samples_; }
    const SongLevels& levels() const { return levels_; }
    // Where samples()[0] lies in the file, in sample frames: the span's start (0 for a whole
    // file or a generated sound).
    std::int64_t first_sample() const { return first_sample_; }
    // The length of the whole file the clip was cut from, in sample frames and seconds.
    std::int64_t file_length_samples() const {
        return std::max(file_length_, first_sample_ + length_samples());
    }
    double file_length_seconds() const {
        return static_cast<double>(file_length_samples()) / format_.sample_rate;
    }

  private:
    AudioClip(std::string name, AudioFormat format, std::vector<float> samples,
              std::int64_t first_sample, std::int64_t file_length);

    std::string name_;
    AudioFormat format_;
    std::vector<float> samples_;
    SongLevels levels_;
    std::int64_t first_sample_ = 0;
    std::int64_t file_length_ = 0;
};

}  // namespace tavo::audio
