#pragma once
// Small generated songs for the loudness fit and the beats: kicks at known times over a held
// bass note, hats and a quiet tone, as 48 kHz stereo clips.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "platform/audio/song_levels.hpp"

namespace tavo::testing {

// A plucked bass note: it sounds at full strength from `start` for `seconds`, then stops.
struct BassNote {
    double start = 0;
    double hertz = 55;
    double seconds = 0.5;
};

struct SongParts {
    double seconds = 4;
    std::vector<double> kicks;    // start times in seconds
    double kick = 0.8;            // kick amplitude
    std::vector<double> accents;  // each kick's share of `kick` (empty: all in full)
    std::vector<BassNote> notes;  // a bass line
    double note = 0.4;            // its notes' amplitude
    double bass = 0;              // amplitude of a 55 Hz note held through the song
    double swell = 0;             // the held note's amplitude swells and dips by this share
    double swell_rate = 10;       // times a second
    double hats = 0.05;
    double tone = 0.05;  // a 660 Hz tone, so the song has something above the bass
};

inline std::vector<double> kicks_every(double first, double step, double until) {
    std::vector<double> times;
    for (double t = first; t < until; t += step) {
        times.push_back(t);
    }
    return times;
}

inline std::vector<float> song_samples(const SongParts& parts) {
    constexpr int rate = 48000;
    constexpr double pi = std::numbers::pi;
    const auto frames = static_cast<std::size_t>(parts.seconds * rate);
    std::vector<float> mono(frames, 0.0f);
    for (std::size_t k = 0; k < parts.kicks.size(); ++k) {
        const auto first = static_cast<std::size_t>(parts.kicks[k] * rate);
        const double kick = parts.kick * (k < parts.accents.size() ? parts.accents[k] : 1.0);
        double phase = 0;
        for (std::size_t i = 0; i < rate * 3 / 10 && first + i < frames; ++i) {
            const double t = static_cast<double>(i) / rate;
            phase += 2 * pi * (50 + 80 * std::exp(-t * 35)) / rate;
            mono[first + i] += static_cast<float>(kick * std::exp(-t * 12) * std::sin(phase));
        }
    }
    for (const BassNote& note : parts.notes) {
        const auto first = static_cast<std::size_t>(note.start * rate);
        for (std::size_t i = 0; i < note.seconds * rate && first + i < frames; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double envelope = std::min({1.0, t / 0.005, (note.seconds - t) / 0.005});
            mono[first + i] +=
                static_cast<float>(parts.note * envelope * std::sin(2 * pi * note.hertz * t));
        }
    }
    std::mt19937 random(5);
    std::uniform_real_distribution<double> noise(-1, 1);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double hat = std::fmod(t, 0.25);
        const double swell = 1 + parts.swell * std::sin(2 * pi * parts.swell_rate * t);
        mono[i] += static_cast<float>(parts.bass * swell * std::sin(2 * pi * 55 * t) +
                                      parts.hats * std::exp(-hat * 80) * noise(random) +
                                      parts.tone * std::sin(2 * pi * 660 * t));
    }
    std::vector<float> stereo(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    }
    return stereo;
}

// A quiet passage followed by a loud one: the same song with its kicks at `quiet` and `loud`.
inline std::shared_ptr<const audio::AudioClip> quiet_then_loud(SongParts parts, double quiet,
                                                               double loud) {
    parts.kick = quiet;
    std::vector<float> samples = song_samples(parts);
    parts.kick = loud;
    const std::vector<float> second = song_samples(parts);
    samples.insert(samples.end(), second.begin(), second.end());
    return std::make_shared<const audio::AudioClip>("verse and chorus", audio::AudioFormat{},
                                                    std::move(samples));
}

// The song scaled to an integrated loudness.
inline std::shared_ptr<const audio::AudioClip> song_at(const SongParts& parts, float lufs) {
    std::vector<float> samples = song_samples(parts);
    const float measured = audio::measure_song_levels(samples, {}).loudness;
    const auto scale = static_cast<float>(std::pow(10.0, (lufs - measured) / 20.0));
    for (float& sample : samples) {
        sample *= scale;
    }
    return std::make_shared<const audio::AudioClip>("song", audio::AudioFormat{},
                                                    std::move(samples));
}

}  // namespace tavo::testing
