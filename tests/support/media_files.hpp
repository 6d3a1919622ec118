#pragma once
// Tiny sound files made in a test, songs that cannot be played, and the loudness of a span of a
// decoded sound.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define TAVO_TESTS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVO_TESTS_ADDRESS_SANITIZER 1
#endif
#endif

namespace tavo::testing {

// Under AddressSanitizer freed buffers wait in its quarantine (up to 256 MB), so a peak says
// little about a memory bound there.
#ifdef TAVO_TESTS_ADDRESS_SANITIZER
inline constexpr bool memory_peaks_tell = false;
#else
inline constexpr bool memory_peaks_tell = true;
#endif

// The 44-byte header of a 16-bit stereo 48 kHz WAV file with `data_bytes` of samples.
inline void write_wav_header(std::ofstream& out, std::uint32_t data_bytes) {
    const int rate = 48000;
    const int channels = 2;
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
}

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
    write_wav_header(out, data_bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), data_bytes);
}

// A 16-bit stereo 48 kHz WAV file of `seconds` of silence that takes no disk: its header over a
// sparse rest.
inline void write_silent_wav(const std::filesystem::path& path, double seconds) {
    const auto data_bytes = static_cast<std::uint32_t>(seconds * 48000) * 4;
    {
        std::ofstream out(path, std::ios::binary);
        write_wav_header(out, data_bytes);
    }
    std::filesystem::resize_file(path, 44 + std::uintmax_t{data_bytes});
}

// A song a user may pick that cannot be played, and the reason it is refused.
struct RefusedSong {
    std::filesystem::path file;
    std::string reason;
};

// Made in `folder`: a 3-hour WAV (sparse), the first half of a 20 s MP3, and a text file.
inline std::vector<RefusedSong> make_refused_songs(const std::filesystem::path& folder) {
    const std::filesystem::path whole = folder / "whole.mp3";
    const std::string make =
        "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=220:duration=20"
        " -c:a libmp3lame -b:a 128k '" +
        whole.string() + "'";
    std::vector<RefusedSong> songs = {
        {folder / "three hours.wav", "the sound lasts 10800 s, longer than the limit of 3600 s"},
        {folder / "half.mp3", "the file is truncated"},
        {folder / "notes.mp3", "not a readable media file"},
    };
    write_silent_wav(songs[0].file, 3 * 3600);
    if (std::system(make.c_str()) == 0) {
        const auto size = std::filesystem::file_size(whole);
        std::filesystem::copy_file(whole, songs[1].file);
        std::filesystem::resize_file(songs[1].file, size / 2);
    }
    std::ofstream(songs[2].file) << "a shopping list, not a song\n";
    return songs;
}

// What a child process did: its exit code (-1 when it did not exit) and its peak resident
// memory, with what it waited for, in megabytes. The peak counts what the child shared with its
// parent when it started: compare it with an idle child's, run_child([] {}).
struct ChildRun {
    int exit_code = -1;
    long peak_megabytes = -1;
};

// Runs `work` in a child process, which exits with 0 after it (or execs a program).
inline ChildRun run_child(const std::function<void()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        try {
            work();
        } catch (...) {
        }
        _exit(0);
    }
    ChildRun run;
    int status = 0;
    rusage usage{};
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peak_megabytes = usage.ru_maxrss / 1024;
    }
    return run;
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
