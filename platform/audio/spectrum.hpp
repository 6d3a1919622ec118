#pragma once
// Magnitude spectrum of what a voice is putting out, for beat detection.
//
// Window: the last window_length(rate) samples the voice put out on the channel (2048 at 44.1
// and 48 kHz, 43 ms: a whole period of the lowest bass notes, so band 0 measures the bass's
// energy, not where its wave stands in its cycle), less their mean, times the window w, through
// a real FFT X of that length L.
//
// Bands, lowest first: band 0 gathers the FFT bins whose centre lies from 20 to 150 Hz, the
// kick and bass range (bins 1 to 6 at 48 kHz); bands 1 to N-1 share the bins above 150 Hz in
// N-1 equal steps of frequency up to half the rate (188 Hz each for 128 bands at 48 kHz).
//
// Scale: band = gain * 2 sqrt(sum over its bins of |X_j|^2) / sqrt(L * sum(w^2)), the amplitude
// of the sine that carries the band's energy. So, with gain 1:
//   - a full-scale sine well inside a band reads about 1.0 there (0.5 at half scale), steadily,
//     whatever its phase;
//   - white noise of RMS s reads 2 s sqrt(n / L) in a band of n bins;
//   - a constant offset reads nothing.
// For a voice the gain is its clip's scale at the voice's position (SongLevels::scale_at,
// song_levels.hpp): the passage's gain, which makes the bass hits of the passage being played
// read about 1.0 in band 0 however loud the file is mastered and however quiet the passage,
// times the masking after each hit, which holds a held note or a hit's fading at 0.35 of that
// while a fresh hit still reads in full; the voice's volume still scales what it puts out.
// Templates set their gain for this scale.
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "platform/audio/voice.hpp"

extern "C" {
#include <libavutil/tx.h>
}

namespace tavo::audio {

enum class SpectrumWindow { rectangular, hamming, hann, blackman };

class SpectrumAnalyzer {
  public:
    // Band 0's range in hertz.
    static constexpr double bass_low = 20;
    static constexpr double bass_high = 150;

    SpectrumAnalyzer() = default;
    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    // Samples analysed at a sample rate: the smallest power of two of at least 2048 and 40 ms.
    static std::size_t window_length(int sample_rate);

    // Fills `bands` (a power of two from 64 to 512 entries) with the spectrum of `voice`'s
    // channel, lowest band first. A voice that is not sounding gives zeros. Allocates nothing
    // once it has run with the same band count and format. Throws AudioError for a band count
    // that is not allowed or a channel the voice does not have.
    void spectrum(const Voice& voice, std::span<float> bands, int channel, SpectrumWindow window);
    // The same analysis, with gain 1, of the last window_length(sample_rate) entries of
    // `samples` (zeros in front when fewer), for sounds that are not voices.
    void spectrum_of(std::span<const float> samples, std::span<float> bands, SpectrumWindow window,
                     int sample_rate = AudioFormat{}.sample_rate);
    // What the last analysis read from `low` to `high` hertz (the bins whose centre lies at or
    // above `low` and under `high`), on the bands' scale and gain: a part of a band.
    float part(double low, double high) const;

  private:
    struct FreeMemory {
        void operator()(void* memory) const;
    };
    struct FreeTransform {
        void operator()(AVTXContext* context) const;
    };
    void prepare(std::size_t bands, SpectrumWindow window, int sample_rate);
    void transform(std::span<float> bands, float gain);

    std::size_t bands_ = 0;
    int sample_rate_ = 0;
    std::size_t length_ = 0;
    SpectrumWindow window_ = SpectrumWindow::rectangular;
    std::unique_ptr<AVTXContext, FreeTransform> context_;
    av_tx_fn function_ = nullptr;
    std::vector<float> weights_;
    float scale_ = 0;
    // first_bin_[k] is band k's first FFT bin; first_bin_[bands] ends the last band.
    std::vector<std::size_t> first_bin_;
    std::vector<float> history_;
    float last_scale_ = 0;  // the scale of the last analysis, gain included
    std::unique_ptr<float, FreeMemory> input_;
    std::unique_ptr<AVComplexFloat, FreeMemory> output_;
};

}  // namespace tavo::audio
