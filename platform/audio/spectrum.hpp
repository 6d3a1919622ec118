#pragma once
// Magnitude spectrum of what a voice is putting out, for beat detection.
//
// Scale: band k of N bands is 2 * |X[k]| / sum(w), where X is the real FFT of the last 2N
// samples the voice put out on the channel, each multiplied by the window w. Band k covers the
// frequencies around k * rate / (2N) (187.5 Hz steps for 128 bands at 48 kHz, band 0 holding
// DC and the lowest tones). So:
//   - a full-scale sine centred on band k >= 1 reads 1.0 in band k (0.5 at half scale);
//   - a constant offset d reads 2 d in band 0;
//   - a full-scale 50 Hz sine (128 bands, 48 kHz, Hamming) reads in band 0 between about
//     0.01 and 1.89 as its phase moves through the 256-sample window, 1.20 on average over a
//     period (the window holds only a quarter of its period, so band 0 follows the wave).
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
    SpectrumAnalyzer() = default;
    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    // Fills `bands` (a power of two from 64 to 8192 entries) with the spectrum of `voice`'s
    // channel, lowest band first. A voice that is not sounding gives zeros. Throws AudioError for
    // a band count that is not allowed or a channel the voice does not have.
    void spectrum(const Voice& voice, std::span<float> bands, int channel, SpectrumWindow window);
    // The same analysis of the last 2 x bands.size() entries of `samples` (zeros in front when
    // fewer), for sounds that are not voices.
    void spectrum_of(std::span<const float> samples, std::span<float> bands, SpectrumWindow window);

  private:
    struct FreeMemory {
        void operator()(void* memory) const;
    };
    struct FreeTransform {
        void operator()(AVTXContext* context) const;
    };
    void prepare(std::size_t bands, SpectrumWindow window);
    void transform(std::span<float> bands);

    std::size_t bands_ = 0;
    SpectrumWindow window_ = SpectrumWindow::rectangular;
    std::unique_ptr<AVTXContext, FreeTransform> context_;
    av_tx_fn function_ = nullptr;
    std::vector<float> weights_;
    float scale_ = 0;
    std::vector<float> history_;
    std::unique_ptr<float, FreeMemory> input_;
    std::unique_ptr<AVComplexFloat, FreeMemory> output_;
};

}  // namespace tavo::audio
