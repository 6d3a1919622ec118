// A song's levels: EBU R128 loudness, the level of its bass hits and the gain that fits the
// spectrum query to them.
#include "platform/audio/song_levels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/audio/spectrum.hpp"
#include "tests/audio/song_fixture.hpp"

namespace tavo::audio {
namespace {

std::vector<float> stereo_sine(double hertz, double left, double right, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * 48000);
    std::vector<float> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double wave = std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / 48000);
        samples[2 * i] = static_cast<float>(left * wave);
        samples[2 * i + 1] = static_cast<float>(right * wave);
    }
    return samples;
}

// The standard's own calibration: a 997 Hz sine at 0 dBFS in one channel reads -3.01 LUFS.
TEST(SongLoudness, ReadsTheStandardsCalibrationTones) {
    const struct {
        const char* name;
        double left, right;
        float lufs;
    } cases[] = {
        {"full scale in one channel", 1.0, 0.0, -3.01f},
        {"-20 dBFS in both channels", 0.1, 0.1, -20.0f},
        {"-40 dBFS in one channel", 0.01, 0.0, -43.01f},
    };
    for (const auto& c : cases) {
        const SongLevels levels = measure_song_levels(stereo_sine(997, c.left, c.right, 3), {});
        EXPECT_NEAR(levels.loudness, c.lufs, 0.05) << c.name;
    }
}

TEST(SongLoudness, GatesOutSilenceAndQuietPassages) {
    std::vector<float> samples = stereo_sine(997, 0.1, 0.1, 3);
    samples.resize(samples.size() * 3, 0.0f);  // six seconds of silence after it
    const float with_silence = measure_song_levels(samples, {}).loudness;
    EXPECT_NEAR(with_silence, -20, 0.3) << "only the blocks across the tone's end count less";
    samples.resize(samples.size() * 2, 0.0f);  // and nine more
    EXPECT_NEAR(measure_song_levels(samples, {}).loudness, with_silence, 0.01);
    const std::vector<float> quiet = stereo_sine(997, 0.001, 0.001, 3);
    samples.insert(samples.end(), quiet.begin(), quiet.end());  // -60: under the relative gate
    EXPECT_NEAR(measure_song_levels(samples, {}).loudness, with_silence, 0.01);
}

TEST(SongLevels, SilenceAndTinyClipsKeepGainOne) {
    for (std::size_t frames : {0u, 100u, 48000u * 2}) {
        const SongLevels levels = measure_song_levels(std::vector<float>(frames * 2, 0.0f), {});
        EXPECT_EQ(levels.loudness, -70) << frames;
        EXPECT_EQ(levels.bass, 0) << frames;
        EXPECT_EQ(levels.gain, 1) << frames;
    }
}

TEST(SongLevels, BassHitsReadOneWhateverTheMastering) {
    testing::SongParts parts;
    parts.kicks = testing::kicks_every(0.25, 0.5, 4);
    for (float lufs : {-6.0f, -14.0f, -23.0f}) {
        const auto song = testing::song_at(parts, lufs);
        const SongLevels& levels = song->levels();
        EXPECT_NEAR(levels.loudness, lufs, 0.05);
        // The gain undoes the mastering: the bass level times the gain is 1 at every loudness.
        EXPECT_NEAR(levels.bass * levels.gain, 1.0, 1e-3) << lufs;
    }
}

// Each passage is scaled to its own hits: a verse's kicks read as the chorus's do, and a
// near-silent passage is lifted only to 0.3 of the song's bass level.
TEST(SongLevels, EachPassageIsScaledToItsOwnHitsWithinALimit) {
    testing::SongParts parts;
    parts.seconds = 5;
    parts.kicks = testing::kicks_every(0.25, 0.5, 4.8);
    const auto at = [](double seconds) { return static_cast<std::int64_t>(seconds * 48000); };
    const float chorus_alone = testing::quiet_then_loud(parts, 0.8, 0.8)->levels().gain_at(at(7.5));

    const auto verse = testing::quiet_then_loud(parts, 0.2, 0.8);
    EXPECT_NEAR(verse->levels().gain_at(at(7.5)), chorus_alone, 0.02 * chorus_alone);
    EXPECT_NEAR(verse->levels().gain_at(at(2.5)), 4 * chorus_alone, 0.4 * chorus_alone)
        << "kicks at a quarter get four times the gain";

    const auto near_silent = testing::quiet_then_loud(parts, 0.008, 0.8);
    const SongLevels& levels = near_silent->levels();
    EXPECT_NEAR(levels.gain_at(at(7.5)), chorus_alone, 0.02 * chorus_alone);
    EXPECT_NEAR(levels.gain_at(at(2.5)) * 0.3f * levels.bass, 1.0, 1e-3)
        << "lifted to 0.3 of the song's bass level, not to its own";
}

TEST(SongLevels, WithoutPassagesTheWholeSongsGainHolds) {
    SongLevels levels;
    levels.gain = 3;
    EXPECT_EQ(levels.gain_at(0), 3);
    EXPECT_EQ(levels.gain_at(48000), 3);
    const auto silent = measure_song_levels(std::vector<float>(48000 * 4, 0.0f), {});
    EXPECT_EQ(silent.gain_at(48000), 1);
}

// A song with hardly any bass is lifted only as far as a song of its loudness with a clear
// bass would be, so its hum does not pulse like kicks.
TEST(SongLevels, ASongWithoutBassIsNotLiftedBeyondItsLoudness) {
    testing::SongParts parts;
    parts.kick = 0;
    parts.tone = 0.3;
    const auto song = testing::song_at(parts, -14);
    const SongLevels& levels = song->levels();
    EXPECT_LT(levels.bass * levels.gain, 0.2);
    EXPECT_NEAR(levels.gain, 16 / std::pow(10.0f, -14.0f / 20), 0.5);
}

// A held note, once its first 75 ms have passed, reads 0.35 of its passage's level through
// the masking, as song_levels.hpp says, at every sample rate: the windows the masking holds
// lie a whole number of steps back, whatever the rate makes of 25 to 75 ms.
TEST(SongLevels, AHeldNoteReadsTheMaskedShareOfItsPassageAtEveryRate) {
    for (int rate : {44100, 48000}) {
        const auto frames = static_cast<std::size_t>(3 * rate);
        std::vector<float> samples(frames * 2);
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / rate;
            samples[2 * i] = samples[2 * i + 1] =
                static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 55 * t));
        }
        const AudioFormat format{rate, 2};
        const SongLevels levels = measure_song_levels(samples, format);
        SpectrumAnalyzer analyzer;
        std::vector<float> channel(SpectrumAnalyzer::window_length(rate)), bands(128);
        for (double seconds : {0.5, 1.0, 1.5, 2.0}) {
            const auto end = static_cast<std::int64_t>(seconds * rate);
            for (std::size_t i = 0; i < channel.size(); ++i) {
                channel[i] = samples[2 * (static_cast<std::size_t>(end) - channel.size() + i)];
            }
            analyzer.spectrum_of(channel, bands, SpectrumWindow::hamming, rate);
            EXPECT_NEAR(bands[0] * levels.scale_at(end), 0.35, 0.01)
                << rate << " Hz, at " << seconds << " s";
        }
    }
}

}  // namespace
}  // namespace tavo::audio
