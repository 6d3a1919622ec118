/*
 * Checks the spectrum analysis on signals whose right answer is known in advance: noise against a
 * slow DFT written out here, sines placed in chosen bands, a constant, and a playing voice. The
 * plain tests hand samples straight to spectrum_of. The voice tests mix a clip first, then compare
 * what spectrum reads from the voice with spectrum_of run on the same stretch of the clip, times
 * the clip's gain. Frame counts therefore matter: the amount mixed decides which 2048 frames the
 * expected window must hold.
 */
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

// `first` shifts the phase, so a later stretch of the same sine can be made without the samples
// before it.
std::vector<float> sine(double frequency, double amplitude, int frames, int first = 0) {
    std::vector<float> wave(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        wave[i] =
            static_cast<float>(amplitude * std::sin(2 * pi * frequency * (first + i) / 48000));
    }
    return wave;
}

constexpr int window = 2048;  // at 48 kHz

// The documented layout and scale, computed the slow way: the bins of each band, and
// 2 sqrt(sum |DFT_j((x - mean) w)|^2) / sqrt(L sum w^2).
std::vector<double> reference_spectrum(const std::vector<float>& samples, int bands) {
    const int length = window;
    std::vector<double> weights(length);
    double power = 0;
    double mean = 0;
    for (int i = 0; i < length; ++i) {
        weights[i] = 0.54 - 0.46 * std::cos(2 * pi * i / (length - 1));
        power += weights[i] * weights[i];
        // Only the last `length` samples count, so the input must hold at least 2048; of 3000
        // samples the window covers indices 952 to 2999.
        mean += samples[samples.size() - length + i];
    }
    mean /= length;
    const double step = (24000.0 - 150) / (bands - 1);
    std::vector<double> energy(bands);
    for (int j = 1; j < length / 2; ++j) {
        const double hertz = j * 48000.0 / length;
        // Bins are 23.4375 Hz apart and the bands above 150 Hz about 187.8 Hz wide, each owning
        // its upper edge. Bin 6 at 140.6 Hz goes to band 0; bin 7 at 164.1 Hz gives 14.1 / 187.8 =
        // 0.07, rounded up to band 1. The 1e-9 keeps a bin that lies on an edge from being pushed
        // up by rounding error.
        const int band = hertz <= 150 ? (hertz >= 20 ? 0 : -1)
                                      : static_cast<int>(std::ceil((hertz - 150) / step - 1e-9));
        std::complex<double> total;
        for (int i = 0; i < length; ++i) {
            total += (samples[samples.size() - length + i] - mean) * weights[i] *
                     std::polar(1.0, -2 * pi * j * i / length);
        }
        if (band >= 0) {
            energy[std::min(band, bands - 1)] += std::norm(total);
        }
    }
    std::vector<double> result(bands);
    for (int k = 0; k < bands; ++k) {
        // Dividing by the window's power makes a sine read its amplitude: for amplitude A the bins
        // sum to about A^2 L sum w^2 / 4, so twice the root over sqrt(L sum w^2) gives A.
        result[k] = 2 * std::sqrt(energy[k]) / std::sqrt(length * power);
    }
    return result;
}

// The middle of band k of 128 at 48 kHz.
double band_centre(int band) {
    // Band k above 0 spans 150 + (k - 1) steps to 150 + k steps, hence the half step back; band 3
    // centres near 619.5 Hz. Band 0 runs from 20 to 150 Hz, with its middle at 85.
    return band == 0 ? 85 : 150 + (band - 0.5) * (24000.0 - 150) / 127;
}

TEST(SpectrumScale, MatchesTheDocumentedDefinitionOnNoise) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1, 1);
    // The input is longer than the window and carries an offset of 0.2, so the match fails unless
    // the analysis takes the last 2048 samples and removes their mean.
    std::vector<float> samples(3000);
    std::generate(samples.begin(), samples.end(), [&] { return 0.2f + noise(random); });
    SpectrumAnalyzer analyzer;
    std::vector<float> bands(128);

    analyzer.spectrum_of(samples, bands, SpectrumWindow::hamming);

    const auto expected = reference_spectrum(samples, 128);
    for (int k = 0; k < 128; ++k) {
        ASSERT_NEAR(bands[k], expected[k], 1e-4) << "band " << k;
    }
}

TEST(SpectrumLayout, TheWindowIsAtLeast2048SamplesAnd40Milliseconds) {
    EXPECT_EQ(SpectrumAnalyzer::window_length(8000), 2048u);
    EXPECT_EQ(SpectrumAnalyzer::window_length(44100), 2048u);
    EXPECT_EQ(SpectrumAnalyzer::window_length(48000), 2048u);
    EXPECT_EQ(SpectrumAnalyzer::window_length(96000), 4096u);
}

class CentredSine : public ::testing::TestWithParam<int> {};

TEST_P(CentredSine, ReadsOneInItsBandAndPeaksThere) {
    const int band = GetParam();
    SpectrumAnalyzer analyzer;
    std::vector<float> bands(128);

    analyzer.spectrum_of(sine(band_centre(band), 1.0, window), bands, SpectrumWindow::hamming);

    EXPECT_NEAR(bands[band], 1.0, 0.01);
    EXPECT_EQ(std::max_element(bands.begin(), bands.end()) - bands.begin(), band);
    // Hamming's main lobe is narrower than a band: the neighbours read almost nothing.
    const int next = band + 1 < 128 ? band + 1 : band - 1;
    EXPECT_LT(bands[next], 0.02);
}

INSTANTIATE_TEST_SUITE_P(Bands, CentredSine, ::testing::Values(0, 1, 3, 10, 64, 127));

TEST(SpectrumScale, BandZeroHoldsTheKickAndBassRange) {
    SpectrumAnalyzer analyzer;
    std::vector<float> bands(128);
    for (double hertz : {40.0, 60.0, 100.0, 130.0}) {
        analyzer.spectrum_of(sine(hertz, 0.5, window), bands, SpectrumWindow::hamming);
        EXPECT_NEAR(bands[0], 0.5, 0.03) << hertz << " Hz";
    }
    for (double hertz : {300.0, 400.0}) {
        analyzer.spectrum_of(sine(hertz, 0.5, window), bands, SpectrumWindow::hamming);
        EXPECT_LT(bands[0], 0.01) << hertz << " Hz";
    }
}

// A part of band 0 reads what the last analysis found in its own range: a bass sine mostly in
// the part it lies in, and the three parts that make up band 0 together carry its energy.
TEST(SpectrumScale, APartOfBandZeroReadsItsOwnRange) {
    SpectrumAnalyzer analyzer;
    std::vector<float> bands(128);
    EXPECT_EQ(analyzer.part(20, 150), 0) << "before any analysis";
    const struct {
        double hertz;
        int part;
    } cases[] = {{41.2, 0}, {82.4, 1}, {123.5, 2}};
    const double edges[] = {20, 55, 95, 150};
    for (const auto& c : cases) {
        analyzer.spectrum_of(sine(c.hertz, 0.5, window), bands, SpectrumWindow::hamming);
        float energy = 0;
        for (int p = 0; p < 3; ++p) {
            const float part = analyzer.part(edges[p], edges[p + 1]);
            // Parts are amplitudes, so they combine as squares: 0.4 and 0.3 would make 0.5, not
            // 0.7.
            energy += part * part;
            if (p == c.part) {
                EXPECT_GT(part, 0.4f) << c.hertz << " Hz";
            } else {
                EXPECT_LT(part, 0.3f) << c.hertz << " Hz, part " << p;
            }
        }
        EXPECT_NEAR(std::sqrt(energy), bands[0], 1e-4) << c.hertz << " Hz";
        EXPECT_NEAR(analyzer.part(20, 150), bands[0], 1e-4) << c.hertz << " Hz";
    }
}

// The bass's energy, not its phase: a 256-sample window read 0.01 to 1.89 here.
TEST(SpectrumScale, FullScaleFiftyHertzReadsSteadilyInBandZeroOverAPeriod) {
    SpectrumAnalyzer analyzer;
    std::vector<float> bands(128);
    double lowest = 10;
    double highest = 0;
    const int period = 960;  // 50 Hz at 48 kHz
    // The window spans a little over two periods, so its start decides which phase it catches.
    // Steps of 7 samples try 138 starts across one period.
    for (int start = 0; start < period; start += 7) {
        analyzer.spectrum_of(sine(50, 1.0, window, start), bands, SpectrumWindow::hamming);
        lowest = std::min<double>(lowest, bands[0]);
        highest = std::max<double>(highest, bands[0]);
    }
    EXPECT_GT(lowest, 0.9);
    EXPECT_LT(highest, 1.1);
}

TEST(SpectrumScale, ConstantOffsetReadsNothing) {
    SpectrumAnalyzer analyzer;
    std::vector<float> bands(128);
    analyzer.spectrum_of(std::vector<float>(window, 0.25f), bands, SpectrumWindow::hamming);
    EXPECT_LT(*std::max_element(bands.begin(), bands.end()), 1e-5);
}

TEST(SpectrumWindows, EachWindowKeepsTheCentredSineAtOne) {
    SpectrumAnalyzer analyzer;
    std::vector<float> bands(256);
    // With 256 bands a step is 23850 / 255, about 93.5 Hz, so this is near 1973.8 Hz; band_centre
    // does not fit here because it assumes 128 bands.
    const double centre = 150 + 19.5 * (24000.0 - 150) / 255;  // band 20 of 256
    for (auto window_kind : {SpectrumWindow::rectangular, SpectrumWindow::hamming,
                             SpectrumWindow::hann, SpectrumWindow::blackman}) {
        analyzer.spectrum_of(sine(centre, 0.5, window), bands, window_kind);
        EXPECT_NEAR(bands[20], 0.5, 0.015)
            << static_cast<int>(window_kind);  // rectangular leaks most
    }
}

// A voice whose left channel is a tone and right channel another, so channel mix-ups show.
// Its spectrum carries the clip's fitted gain on top of the plain analysis.
class VoiceSpectrum : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both tones fall on exact bins, 24 and 72, and in different bands: (562.5 - 150) / 187.8
        // = 2.2 rounds up to 3, and 1687.5 Hz gives 8.2, so 9.
        const auto left = sine(562.5, 1.0, 48000);       // band 3
        const auto right = sine(3 * 562.5, 1.0, 48000);  // band 9
        std::vector<float> samples(96000);
        for (int i = 0; i < 48000; ++i) {
            samples[2 * i] = left[i];
            samples[2 * i + 1] = right[i];
        }
        clip = std::make_shared<AudioClip>("two tones", AudioFormat{}, std::move(samples));
        voice->set_clip(clip);
        gain = clip->levels().gain;
    }

    // Returns the 2048 clip frames that end just before `position`, from one channel. The position
    // must be at least 2048, since the index would go negative below that; the test of a just
    // started voice builds its own padded window instead.
    std::vector<float> channel_before(std::int64_t position, int channel) const {
        std::vector<float> tail(window);
        for (int i = 0; i < window; ++i) {
            tail[i] = clip->samples()[2 * (position - window + i) + channel];
        }
        return tail;
    }

    void expect_gained(const std::vector<float>& plain) const {
        for (std::size_t k = 0; k < bands.size(); ++k) {
            ASSERT_NEAR(bands[k], plain[k] * gain, 1e-5f * gain) << "band " << k;
        }
    }

    // Must be declared before `voice`, whose initialiser calls add_voice on it; members are built
    // in declaration order.
    Mixer mixer;
    std::shared_ptr<Voice> voice = mixer.add_voice();
    std::shared_ptr<const AudioClip> clip;
    float gain = 1;
    SpectrumAnalyzer analyzer;
    std::vector<float> bands = std::vector<float>(128);
    std::vector<float> expected = std::vector<float>(128);
};

TEST_F(VoiceSpectrum, ReadsTheLastSamplesPutOutOnTheChannel) {
    // 1000 + 1600 + 1600 puts the voice at frame 4200. The window is then frames 2152 to 4199, so
    // it reaches across the border between the two mixes at 2600.
    voice->set_position_samples(1000);
    voice->play();
    mixer.mix(1600);
    mixer.mix(1600);

    for (int channel : {0, 1}) {
        analyzer.spectrum(*voice, bands, channel, SpectrumWindow::hamming);
        analyzer.spectrum_of(channel_before(4200, channel), expected, SpectrumWindow::hamming);
        expect_gained(expected);
    }
    analyzer.spectrum(*voice, bands, 0, SpectrumWindow::hamming);
    EXPECT_EQ(std::max_element(bands.begin(), bands.end()) - bands.begin(), 3);
    analyzer.spectrum(*voice, bands, 1, SpectrumWindow::hamming);
    EXPECT_EQ(std::max_element(bands.begin(), bands.end()) - bands.begin(), 9);
}

TEST_F(VoiceSpectrum, FollowsTheVolume) {
    voice->set_volume(0.25f);
    voice->play();
    // More than a window's worth, so every sample analysed was put out at the lowered volume and
    // the full-scale tone reads 0.25 before the gain.
    mixer.mix(2400);
    analyzer.spectrum(*voice, bands, 0, SpectrumWindow::hamming);
    EXPECT_NEAR(bands[3], 0.25 * gain, 0.01 * gain);
}

TEST_F(VoiceSpectrum, JustStartedVoiceCountsZerosBeforeItsFirstSamples) {
    voice->play();
    mixer.mix(100);
    analyzer.spectrum(*voice, bands, 0, SpectrumWindow::hamming);
    std::vector<float> padded(window - 100, 0.0f);
    const auto first = sine(562.5, 1.0, 100);
    padded.insert(padded.end(), first.begin(), first.end());
    analyzer.spectrum_of(padded, expected, SpectrumWindow::hamming);
    expect_gained(expected);
}

TEST_F(VoiceSpectrum, IsZeroWhileTheVoiceDoesNotSound) {
    const auto all_zero = [this] {
        analyzer.spectrum(*voice, bands, 0, SpectrumWindow::hamming);
        return std::all_of(bands.begin(), bands.end(), [](float b) { return b == 0; });
    };
    EXPECT_TRUE(all_zero()) << "never played";
    voice->play();
    mixer.mix(1600);
    // Without a non-zero reading here the zeros below would prove nothing.
    ASSERT_FALSE(all_zero());

    voice->pause();
    EXPECT_TRUE(all_zero()) << "paused";
    voice->unpause();
    voice->set_silent(true);
    EXPECT_TRUE(all_zero()) << "silent";
    voice->set_silent(false);
    voice->set_mute(true);
    // The window looks back 2048 frames, so 2400 muted ones are enough to push out the last
    // audible samples.
    mixer.mix(2400);
    EXPECT_TRUE(all_zero()) << "muted for longer than the window";
    voice->stop();
    EXPECT_TRUE(all_zero()) << "stopped";
}

TEST_F(VoiceSpectrum, RefusesBadBandCountsAndChannels) {
    for (std::size_t count : {0u, 32u, 100u, 1024u, 16384u}) {
        std::vector<float> wrong(count);
        EXPECT_THROW(analyzer.spectrum(*voice, wrong, 0, SpectrumWindow::hamming), AudioError)
            << count;
    }
    EXPECT_THROW(analyzer.spectrum(*voice, bands, 2, SpectrumWindow::hamming), AudioError);
    EXPECT_THROW(analyzer.spectrum(*voice, bands, -1, SpectrumWindow::hamming), AudioError);
}

TEST_F(VoiceSpectrum, LargestBandCountReadsTheSameWindow) {
    voice->play();
    mixer.mix(20000);
    // Both vectors grow together, since expect_gained walks `bands` and reads `plain` at the same
    // index.
    bands.resize(512);
    expected.resize(512);
    analyzer.spectrum(*voice, bands, 0, SpectrumWindow::hann);
    analyzer.spectrum_of(channel_before(20000, 0), expected, SpectrumWindow::hann);
    expect_gained(expected);
}

}  // namespace
}  // namespace tavo::audio
