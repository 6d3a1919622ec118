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

}  // namespace

void SpectrumAnalyzer::FreeMemory::operator()(void* memory) const {
    av_free(memory);
}

void SpectrumAnalyzer::FreeTransform::operator()(AVTXContext* context) const {
    av_tx_uninit(&context);
}

void SpectrumAnalyzer::prepare(std::size_t bands, SpectrumWindow window) {
    if (bands < 64 || bands > 8192 || (bands & (bands - 1)) != 0) {
        throw AudioError("spectrum: band count " + std::to_string(bands) +
                         " is not a power of two from 64 to 8192");
    }
    const std::size_t length = bands * 2;
    if (bands != bands_) {
        context_.reset();
        bands_ = 0;
        const float unit = 1.0f;
        AVTXContext* context = nullptr;
        if (av_tx_init(&context, &function_, AV_TX_FLOAT_RDFT, 0, static_cast<int>(length), &unit,
                       0) < 0) {
            throw AudioError("spectrum: cannot set up a transform of " + std::to_string(length));
        }
        context_.reset(context);
        input_.reset(static_cast<float*>(av_malloc(length * sizeof(float))));
        output_.reset(
            static_cast<AVComplexFloat*>(av_malloc((bands + 1) * sizeof(AVComplexFloat))));
        if (!input_ || !output_) {
            throw AudioError("spectrum: out of memory");
        }
        history_.assign(length, 0.0f);
        weights_.clear();
    }
    if (bands != bands_ || window != window_ || weights_.empty()) {
        weights_.resize(length);
        double sum = 0;
        for (std::size_t i = 0; i < length; ++i) {
            weights_[i] = window_weight(window, i, length);
            sum += weights_[i];
        }
        scale_ = static_cast<float>(2.0 / sum);
        window_ = window;
    }
    bands_ = bands;
}

void SpectrumAnalyzer::transform(std::span<float> bands) {
    const std::size_t length = bands_ * 2;
    float* input = input_.get();
    for (std::size_t i = 0; i < length; ++i) {
        input[i] = history_[i] * weights_[i];
    }
    function_(context_.get(), output_.get(), input, sizeof(float));
    const AVComplexFloat* output = output_.get();
    for (std::size_t k = 0; k < bands_; ++k) {
        bands[k] = std::hypot(output[k].re, output[k].im) * scale_;
    }
}

void SpectrumAnalyzer::spectrum(const Voice& voice, std::span<float> bands, int channel,
                                SpectrumWindow window) {
    if (channel < 0 || channel >= voice.format().channels) {
        throw AudioError("spectrum: channel " + std::to_string(channel) + " of a " +
                         std::to_string(voice.format().channels) + "-channel voice");
    }
    prepare(bands.size(), window);
    voice.recent_output(channel, history_);
    transform(bands);
}

void SpectrumAnalyzer::spectrum_of(std::span<const float> samples, std::span<float> bands,
                                   SpectrumWindow window) {
    prepare(bands.size(), window);
    const std::size_t length = bands_ * 2;
    const std::size_t available = std::min(length, samples.size());
    std::fill(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(available), 0.0f);
    std::copy(samples.end() - static_cast<std::ptrdiff_t>(available), samples.end(),
              history_.end() - static_cast<std::ptrdiff_t>(available));
    transform(bands);
}

}  // namespace tavo::audio
