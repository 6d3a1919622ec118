/*
 * Turns a stretch of a clip into RMS levels, fifty to the second, and scores two such series by
 * their linear correlation, so that sounds are compared by shape and not by volume.
 */
#pragma once
// How a recorded sound follows a song: its loudness in 20 ms windows, and how two such
// envelopes go together.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/audio/audio_clip.hpp"

namespace tavo::testing {

// Loudness of channel 0 in 20 ms windows.
inline std::vector<double> envelope(const audio::AudioClip& clip, double from, double seconds) {
    const int window = clip.sample_rate() / 50;
    std::vector<double> levels;
    const auto first = static_cast<std::int64_t>(from * clip.sample_rate());
    const auto count = static_cast<std::int64_t>(seconds * 50);
    for (std::int64_t w = 0; w < count; ++w) {
        double sum = 0;
        for (int i = 0; i < window; ++i) {
            std::int64_t at = first + w * window + i;
            // Frames past the clip's end add nothing but still count in the divisor, so the list
            // keeps its length and the levels drop to 0.
            if (at < clip.length_samples()) {
                float value = clip.samples()[static_cast<std::size_t>(at * clip.channels())];
                sum += value * value;
            }
        }
        levels.push_back(std::sqrt(sum / window));
    }
    return levels;
}

// The longer series is cut to the shorter one. Scaled copies give 1, and a silent series gives
// 0/0, which is NaN.
inline double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    std::size_t n = std::min(a.size(), b.size());
    double mean_a = 0, mean_b = 0;
    for (std::size_t i = 0; i < n; ++i) {
        mean_a += a[i] / n;
        mean_b += b[i] / n;
    }
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += (a[i] - mean_a) * (b[i] - mean_b);
        aa += (a[i] - mean_a) * (a[i] - mean_a);
        bb += (b[i] - mean_b) * (b[i] - mean_b);
    }
    return ab / std::sqrt(aa * bb);
}

}  // namespace tavo::testing
