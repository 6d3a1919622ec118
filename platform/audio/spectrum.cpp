/*
 * Measures how strong each frequency band is in the latest samples of a voice or of a plain
 * buffer. Both entry points run the same path: prepare sets up or reuses the transform, band edges
 * and window weights, the samples go into history_, and transform turns them into band values.
 * prepare has to come first because it sizes history_. The raw transform output and its scale stay
 * behind, so part can measure a narrower range of the same analysis. That shared state has no
 * lock, so one analyzer serves one thread at a time.
 */
#include "platform/audio/spectrum.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

extern "C" {
#include <libavutil/mem.h>
}

namespace tavo::audio {
namespace {

// Dividing by length - 1 makes the first and last sample weigh the same; length must be above 1,
// and window_length gives at least 2048.
float window_weight(SpectrumWindow window, std::size_t index, std::size_t length) {
    const double phase =
        2.0 * std::numbers::pi * static_cast<double>(index) / static_cast<double>(length - 1);
    switch (window) {
        case SpectrumWindow::hamming:
            return static_cast<float>(0.54 - 0.46 * std::cos(phase));
        case SpectrumWindow::hann:
            return static_cast<float>(0.5 - 0.5 * std::cos(phase));
        case SpectrumWindow::blackman:
            return static_cast<float>(0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase));
        case SpectrumWindow::rectangular:
            break;
    }
    return 1.0f;
}

// The first bin whose centre frequency lies above `hertz` (at or above, with `inclusive`).
std::size_t bin_after(double hertz, std::size_t length, int sample_rate, bool inclusive) {
    // Bin j is centred on j * sample_rate / length, so this is the frequency as a fractional bin.
    // At 48 kHz and 2048 samples, 20 Hz is 0.85 and gives bin 1, and 150 Hz is 6.4 and gives bin
    // 7. The two modes differ when a centre falls exactly on the frequency.
    const double position = hertz * static_cast<double>(length) / sample_rate;
    return inclusive ? static_cast<std::size_t>(std::ceil(position))
                     : static_cast<std::size_t>(std::floor(position)) + 1;
}

}  // namespace

// The buffers come from av_malloc, so they must go back through av_free, not delete.
void SpectrumAnalyzer::FreeMemory::operator()(void* memory) const {
    av_free(memory);
}

void SpectrumAnalyzer::FreeTransform::operator()(AVTXContext* context) const {
    av_tx_uninit(&context);
}

std::size_t SpectrumAnalyzer::window_length(int sample_rate) {
    std::size_t length = 2048;
    // 48 kHz needs 1920 samples and stays at 2048; 96 kHz needs 3840 and doubles to 4096.
    while (static_cast<double>(length) < 0.04 * sample_rate) {
        length *= 2;
    }
    return length;
}

void SpectrumAnalyzer::prepare(std::size_t bands, SpectrumWindow window, int sample_rate) {
    // A power of two has a single bit set, so clearing its lowest bit leaves zero: 128 & 127 is 0,
    // while 96 & 95 is 64. This is checked before any member changes, so a refused call keeps the
    // earlier setup.
    if (bands < 64 || bands > 512 || (bands & (bands - 1)) != 0) {
        throw AudioError("spectrum: band count " + std::to_string(bands) +
                         " is not a power of two from 64 to 512");
    }
    if (sample_rate <= 0) {
        throw AudioError("spectrum: the sample rate must be positive");
    }
    const bool new_layout = bands != bands_ || sample_rate != sample_rate_;
    if (new_layout) {
        const std::size_t length = window_length(sample_rate);
        // Going from 44.1 to 48 kHz keeps 2048 samples, so the transform and buffers are reused
        // and just the band edges move.
        if (length != length_) {
            context_.reset();
            length_ = 0;
            bands_ = 0;  // a failure below leaves nothing half set up
            const float unit = 1.0f;
            AVTXContext* context = nullptr;
            if (av_tx_init(&context, &function_, AV_TX_FLOAT_RDFT, 0, static_cast<int>(length),
                           &unit, 0) < 0) {
                throw AudioError("spectrum: cannot set up a transform of " +
                                 std::to_string(length));
            }
            context_.reset(context);
            // av_malloc gives the alignment the transform expects when it is set up without the
            // unaligned flag. A real transform of length samples yields length / 2 + 1 complex
            // bins.
            input_.reset(static_cast<float*>(av_malloc(length * sizeof(float))));
            output_.reset(
                static_cast<AVComplexFloat*>(av_malloc((length / 2 + 1) * sizeof(AVComplexFloat))));
            if (!input_ || !output_) {
                throw AudioError("spectrum: out of memory");
            }
            history_.assign(length, 0.0f);
            // Empty weights force the window to be computed again below for the new length, even
            // when its shape is the same.
            weights_.clear();
            length_ = length;
        }
        // Band 0 from 20 to 150 Hz, then equal steps up to half the rate (the bin at half the
        // rate itself is left out: the transform does not promise to fill it).
        const std::size_t last_bin = length_ / 2 - 1;
        const double nyquist = sample_rate / 2.0;
        const double step = (nyquist - bass_high) / static_cast<double>(bands - 1);
        first_bin_.resize(bands + 1);
        first_bin_[0] = bin_after(bass_low, length_, sample_rate, true);
        for (std::size_t k = 1; k < bands; ++k) {
            const double from = bass_high + static_cast<double>(k - 1) * step;
            // The clamp keeps the starts in ascending order. For 128 bands at 48 kHz the step is
            // 187.8 Hz, so band 2 starts above 337.8 Hz, at bin 15, and band 1 holds bins 7 to 14.
            first_bin_[k] = std::clamp(bin_after(from, length_, sample_rate, false),
                                       first_bin_[k - 1], last_bin);
        }
        first_bin_[bands] = last_bin + 1;
        bands_ = bands;
        sample_rate_ = sample_rate;
    }
    if (window != window_ || weights_.empty()) {
        weights_.resize(length_);
        double power = 0;
        for (std::size_t i = 0; i < length_; ++i) {
            weights_[i] = window_weight(window, i, length_);
            power += static_cast<double>(weights_[i]) * weights_[i];
        }
        // With a rectangular window of 2048 the scale is 2 / 2048; a full-scale sine centred on a
        // bin has magnitude 1024 there and reads 1.0.
        scale_ = static_cast<float>(2.0 / std::sqrt(static_cast<double>(length_) * power));
        window_ = window;
    }
}

void SpectrumAnalyzer::transform(std::span<float> bands, float gain) {
    const std::size_t length = length_;
    const float* history = history_.data();
    float sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        sum += history[i];
    }
    // The mean goes before weighting, because a tapered window would smear a constant offset into
    // the lowest bins, which band 0 counts.
    const float mean = sum / static_cast<float>(length);
    float* input = input_.get();
    const float* weights = weights_.data();
    for (std::size_t i = 0; i < length; ++i) {
        input[i] = (history[i] - mean) * weights[i];
    }
    function_(context_.get(), output_.get(), input, sizeof(float));
    const AVComplexFloat* output = output_.get();
    const float scale = scale_ * gain;
    last_scale_ = scale;
    for (std::size_t k = 0; k < bands_; ++k) {
        float energy = 0;
        for (std::size_t j = first_bin_[k]; j < first_bin_[k + 1]; ++j) {
            energy += output[j].re * output[j].re + output[j].im * output[j].im;
        }
        // Energies are added before the root, so two bins worth 0.6 and 0.8 read 1.0 together, not
        // 1.4.
        bands[k] = std::sqrt(energy) * scale;
    }
}

// Uses the output left by the last analysis, so call it before the next one. Both edges round the
// same way, so ranges that share an edge never count a bin twice: at 48 kHz, 20-55, 55-95 and
// 95-150 Hz take bins 1-2, 3-4 and 5-6.
float SpectrumAnalyzer::part(double low, double high) const {
    if (!output_ || length_ == 0) {
        return 0;
    }
    const std::size_t last = length_ / 2;
    const std::size_t from = std::min(bin_after(low, length_, sample_rate_, true), last);
    const std::size_t to = std::min(bin_after(high, length_, sample_rate_, true), last);
    const AVComplexFloat* output = output_.get();
    float energy = 0;
    for (std::size_t j = from; j < to; ++j) {
        energy += output[j].re * output[j].re + output[j].im * output[j].im;
    }
    return std::sqrt(energy) * last_scale_;
}

void SpectrumAnalyzer::spectrum(const Voice& voice, std::span<float> bands, int channel,
                                SpectrumWindow window) {
    if (channel < 0 || channel >= voice.format().channels) {
        throw AudioError("spectrum: channel " + std::to_string(channel) + " of a " +
                         std::to_string(voice.format().channels) + "-channel voice");
    }
    prepare(bands.size(), window, voice.format().sample_rate);
    voice.recent_output(channel, history_);
    // Holding the pointer keeps the clip alive through the query even if another thread gives the
    // voice a new one.
    const std::shared_ptr<const AudioClip> clip = voice.clip();
    transform(bands, clip ? clip->levels().scale_at(voice.position_samples()) : 1.0f);
}

void SpectrumAnalyzer::spectrum_of(std::span<const float> samples, std::span<float> bands,
                                   SpectrumWindow window, int sample_rate) {
    prepare(bands.size(), window, sample_rate);
    // With a length of 2048, 3000 samples give their last 2048, and 500 samples leave 1548 zeros
    // in front.
    const std::size_t available = std::min(length_, samples.size());
    std::fill(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(available), 0.0f);
    std::copy(samples.end() - static_cast<std::ptrdiff_t>(available), samples.end(),
              history_.end() - static_cast<std::ptrdiff_t>(available));
    transform(bands, 1.0f);
}

}  // namespace tavo::audio
