#pragma once
// Tiny sound files made in a test, and the loudness of a span of a decoded sound.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/audio/audio_clip.hpp"

namespace tavo::testing {

// A 16-bit stereo WAV file at 48 kHz: a 440 Hz tone whose amplitude at t seconds is
// `amplitude(t)`.
inline void write_wav(const std::filesystem::path& path, double seconds,
                      const std::function<double(double)>& amplitude) {
    const int rate = 48000;
    const int channels = 2;
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(frames) * channels);
    for (std::uint32_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        auto value = static_cast<std::int16_t>(
            std::lround(32767.0 * amplitude(t) * std::sin(2 * M_PI * 440 * t)));
        samples.push_back(value);
        samples.push_back(value);
    }
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + data_bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(channels * 2);
    u16(16);
    out.write("data", 4);
    u32(data_bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), data_bytes);
}

// Root mean square of the samples from `from` to `to` seconds.
inline double loudness(const audio::AudioClip& clip, double from, double to) {
    const auto first = static_cast<std::size_t>(from * clip.sample_rate()) * clip.channels();
    const auto last = std::min(clip.samples().size(),
                               static_cast<std::size_t>(to * clip.sample_rate()) * clip.channels());
    double sum = 0;
    for (std::size_t i = first; i < last; ++i) {
        sum += static_cast<double>(clip.samples()[i]) * clip.samples()[i];
    }
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

}  // namespace tavo::testing
