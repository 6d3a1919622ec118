#include "platform/audio/spectrum.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "platform/audio/mixer.hpp"

namespace tavo::audio {
namespace {

constexpr double pi = std::numbers::pi;

std::vector<float> sine(double frequency, double amplitude, int frames, int first = 0) {
    std::vector<float> wave(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        wave[i] =
            static_cast<float>(amplitude * std::sin(2 * pi * frequency * (first + i) / 48000));
    }
    return wave;
}

// The documented scale, computed the slow way: 2 |DFT_k(x w)| / sum(w).
std::vector<double> reference_spectrum(const std::vector<float>& samples, int bands) {
    const int length = 2 * bands;
    std::vector<double> weights(length);
    double sum = 0;
    for (int i = 0; i < length; ++i) {
        weights[i] = 0.54 - 0.46 * std::cos(2 * pi * i / (length - 1));
        sum += weights[i];
    }
    std::vector<double> result(bands);
    for (int k = 0; k < bands; ++k) {
        std::complex<double> total;
        for (int i = 0; i < length; ++i) {
            total += samples[samples.size() - length + i] * weights[i] *
                     std::polar(1.0, -2 * pi * k * i / length);
        }
        result[k] = 2 * std::abs(total) / sum;
    }
    return result;
}

TEST(SpectrumScale, MatchesTheDocumentedDefinitionOnNoise) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1, 1);
    std::vector<float> samples(300);
    std::generate(samples.begin(), samples.end(), [&] { return noise(random); });
    SpectrumAnalyzer analyzer;
    std::vector<float> bands(128);

    analyzer.spectrum_of(samples, bands, SpectrumWindow::hamming);

    const auto expected = reference_spectrum(samples, 128);
    for (int k = 0; k < 128; ++k) {
        ASSERT_NEAR(bands[k], expected[k], 1e-4) << "band " << k;
    }
}

class CentredSine : public ::testing::TestWithParam<int> {};

TEST_P(CentredSine, ReadsOneInItsBandAndPeaksThere) {
    const int band = GetParam();
    SpectrumAnalyzer analyzer;
    std::vector<float> bands(128);

    analyzer.spectrum_of(sine(band * 187.5, 1.0, 256), bands, SpectrumWindow::hamming);

    EXPECT_NEAR(bands[band], 1.0, 2e-3);
    EXPECT_EQ(std::max_element(bands.begin(), bands.end()) - bands.begin(), band);
    // Hamming's main lobe: the next band reads 0.43, two bands away almost nothing.
    const int next = band + 1 < 128 ? band + 1 : band - 1;
    EXPECT_NEAR(bands[next], 0.428, 0.01);
    const int far = band + 2 < 128 ? band + 2 : band - 2;
    EXPECT_LT(bands[far], 0.01);
}

INSTANTIATE_TEST_SUITE_P(Bands, CentredSine, ::testing::Values(1, 3, 10, 64, 127));

TEST(SpectrumScale, FullScaleFiftyHertzInBandZeroOverAPeriod) {
    SpectrumAnalyzer analyzer;
    std::vector<float> bands(128);
    double lowest = 10;
    double highest = 0;
    double sum = 0;
    const int period = 960;  // 50 Hz at 48 kHz
    for (int start = 0; start < period; ++start) {
        analyzer.spectrum_of(sine(50, 1.0, 256, start), bands, SpectrumWindow::hamming);
        lowest = std::min<double>(lowest, bands[0]);
        highest = std::max<double>(highest, bands[0]);
        sum += bands[0];
    }
    EXPECT_LT(lowest, 0.02);
    EXPECT_NEAR(highest, 1.89, 0.01);
    EXPECT_NEAR(sum / period, 1.20, 0.01);
}

TEST(SpectrumScale, ConstantOffsetReadsTwiceItInBandZero) {
    SpectrumAnalyzer analyzer;
    std::vector<float> bands(128);
    analyzer.spectrum_of(std::vector<float>(256, 0.25f), bands, SpectrumWindow::hamming);
    EXPECT_NEAR(bands[0], 0.5, 1e-5);
    EXPECT_LT(bands[2], 1e-3);
}

TEST(SpectrumWindows, EachWindowKeepsTheCentredSineAtOne) {
    SpectrumAnalyzer analyzer;
    std::vector<float> bands(256);
    for (auto window : {SpectrumWindow::rectangular, SpectrumWindow::hamming, SpectrumWindow::hann,
                        SpectrumWindow::blackman}) {
        analyzer.spectrum_of(sine(20 * 93.75, 0.5, 512), bands, window);
        EXPECT_NEAR(bands[20], 0.5, 2e-3) << static_cast<int>(window);
    }
}

// A voice whose left channel is a tone and right channel another, so channel mix-ups show.
class VoiceSpectrum : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto left = sine(562.5, 1.0, 48000);
        const auto right = sine(3 * 562.5, 1.0, 48000);
        std::vector<float> samples(96000);
        for (int i = 0; i < 48000; ++i) {
            samples[2 * i] = left[i];
            samples[2 * i + 1] = right[i];
        }
        clip = std::make_shared<AudioClip>("two tones", AudioFormat{}, std::move(samples));
        voice->set_clip(clip);
    }

    std::vector<float> channel_before(std::int64_t position, int channel) const {
        std::vector<float> tail(256);
        for (int i = 0; i < 256; ++i) {
            tail[i] = clip->samples()[2 * (position - 256 + i) + channel];
        }
        return tail;
    }

    Mixer mixer;
    std::shared_ptr<Voice> voice = mixer.add_voice();
    std::shared_ptr<const AudioClip> clip;
    SpectrumAnalyzer analyzer;
    std::vector<float> bands = std::vector<float>(128);
    std::vector<float> expected = std::vector<float>(128);
};

TEST_F(VoiceSpectrum, ReadsTheLastSamplesPutOutOnTheChannel) {
    voice->set_position_samples(1000);
    voice->play();
    mixer.mix(1600);
    mixer.mix(1600);

    for (int channel : {0, 1}) {
        analyzer.spectrum(*voice, bands, channel, SpectrumWindow::hamming);
        analyzer.spectrum_of(channel_before(4200, channel), expected, SpectrumWindow::hamming);
        EXPECT_EQ(bands, expected) << "channel " << channel;
    }
    analyzer.spectrum(*voice, bands, 0, SpectrumWindow::hamming);
    EXPECT_EQ(std::max_element(bands.begin(), bands.end()) - bands.begin(), 3);
}

TEST_F(VoiceSpectrum, FollowsTheVolume) {
    voice->set_volume(0.25f);
    voice->play();
    mixer.mix(1600);
    analyzer.spectrum(*voice, bands, 0, SpectrumWindow::hamming);
    EXPECT_NEAR(bands[3], 0.25, 1e-3);
}

TEST_F(VoiceSpectrum, JustStartedVoiceCountsZerosBeforeItsFirstSamples) {
    voice->play();
    mixer.mix(100);
    analyzer.spectrum(*voice, bands, 0, SpectrumWindow::hamming);
    std::vector<float> padded(156, 0.0f);
    const auto first = sine(562.5, 1.0, 100);
    padded.insert(padded.end(), first.begin(), first.end());
    analyzer.spectrum_of(padded, expected, SpectrumWindow::hamming);
    EXPECT_EQ(bands, expected);
}

TEST_F(VoiceSpectrum, IsZeroWhileTheVoiceDoesNotSound) {
    const auto all_zero = [this] {
        analyzer.spectrum(*voice, bands, 0, SpectrumWindow::hamming);
        return std::all_of(bands.begin(), bands.end(), [](float b) { return b == 0; });
    };
    EXPECT_TRUE(all_zero()) << "never played";
    voice->play();
    mixer.mix(1600);
    ASSERT_FALSE(all_zero());

    voice->pause();
    EXPECT_TRUE(all_zero()) << "paused";
    voice->unpause();
    voice->set_silent(true);
    EXPECT_TRUE(all_zero()) << "silent";
    voice->set_silent(false);
    voice->set_mute(true);
    mixer.mix(1600);
    EXPECT_TRUE(all_zero()) << "muted for longer than the window";
    voice->stop();
    EXPECT_TRUE(all_zero()) << "stopped";
}

TEST_F(VoiceSpectrum, RefusesBadBandCountsAndChannels) {
    for (std::size_t count : {0u, 32u, 100u, 16384u}) {
        std::vector<float> wrong(count);
        EXPECT_THROW(analyzer.spectrum(*voice, wrong, 0, SpectrumWindow::hamming), AudioError)
            << count;
    }
    EXPECT_THROW(analyzer.spectrum(*voice, bands, 2, SpectrumWindow::hamming), AudioError);
    EXPECT_THROW(analyzer.spectrum(*voice, bands, -1, SpectrumWindow::hamming), AudioError);
}

TEST_F(VoiceSpectrum, LargestBandCountReadsTheWholeHistory) {
    voice->play();
    mixer.mix(20000);
    std::vector<float> large(8192);
    std::vector<float> large_expected(8192);
    analyzer.spectrum(*voice, large, 0, SpectrumWindow::hann);
    std::vector<float> tail(16384);
    for (int i = 0; i < 16384; ++i) {
        tail[i] = clip->samples()[2 * (20000 - 16384 + i)];
    }
    analyzer.spectrum_of(tail, large_expected, SpectrumWindow::hann);
    EXPECT_EQ(large, large_expected);
}

}  // namespace
}  // namespace tavo::audio
