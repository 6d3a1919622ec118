#include "platform/audio/song_levels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "platform/audio/spectrum.hpp"

namespace tavo::audio {
namespace {

constexpr float silent_band = 1e-5f;   // band 0 of a window with no bass at all
constexpr float hits_share = 0.9f;     // the bass level: the value 90 % of windows stay under
constexpr double passage_reach = 1.0;  // seconds either side of a window: its passage
constexpr float passage_least = 0.3f;  // a passage's level is at least this share of the song's
// The masking after a hit (song_levels.hpp).
constexpr float mask_ceiling = 0.35f;  // what a held note reads, as a share of its passage's level
constexpr double mask_gap = 0.025;     // seconds: the latest windows, left out
constexpr double mask_reach = 0.075;   // seconds back the held level looks
constexpr double part_share = 0.2;     // a part's rise counts when it carries this share of energy
constexpr double fading_share = 0.6;   // under this share of the held windows' highest: fading
// Band 0's three parts: deep kicks and low notes, the body of kick and bass, their upper edge.
constexpr double part_edges[] = {SpectrumAnalyzer::bass_low, 55, 95, SpectrumAnalyzer::bass_high};
constexpr std::size_t part_count = std::size(part_edges) - 1;

// One second-order section, direct form I in double precision.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double step(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The two stages of the K-weighting at a sample rate (the standard's analogue prototypes).
Biquad shelf_stage(int rate) {
    const double f0 = 1681.974450955533, gain_db = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(std::numbers::pi * f0 / rate);
    const double vh = std::pow(10.0, gain_db / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

Biquad high_pass_stage(int rate) {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(std::numbers::pi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

float integrated_loudness(std::span<const float> samples, AudioFormat format) {
    const auto channels = static_cast<std::size_t>(format.channels);
    const std::size_t frames = samples.size() / channels;
    const auto step = static_cast<std::size_t>(format.sample_rate / 10);  // 100 ms
    if (step == 0 || frames < 4 * step) {
        return -70;
    }
    // Mean square of the K-weighted channels, summed, per 100 ms step, a pair of channels at a
    // time so that their filters' chains overlap in the processor.
    std::vector<double> steps(frames / step, 0.0);
    for (std::size_t c = 0; c < channels; c += 2) {
        const bool pair = c + 1 < channels;
        Biquad shelf[2] = {shelf_stage(format.sample_rate), shelf_stage(format.sample_rate)};
        Biquad high_pass[2] = {high_pass_stage(format.sample_rate),
                               high_pass_stage(format.sample_rate)};
        const float* sample = samples.data() + c;
        for (double& power : steps) {
            double sum[2] = {0, 0};
            for (std::size_t i = 0; i < step; ++i, sample += channels) {
                const double first = high_pass[0].step(shelf[0].step(sample[0]));
                const double second = pair ? high_pass[1].step(shelf[1].step(sample[1])) : 0.0;
                sum[0] += first * first;
                sum[1] += second * second;
            }
            power += (sum[0] + sum[1]) / static_cast<double>(step);
        }
    }
    // 400 ms blocks overlapping by three quarters.
    std::vector<double> blocks;
    blocks.reserve(steps.size());
    for (std::size_t s = 0; s + 4 <= steps.size(); ++s) {
        blocks.push_back((steps[s] + steps[s + 1] + steps[s + 2] + steps[s + 3]) / 4.0);
    }
    const auto loudness = [](double power) { return -0.691 + 10.0 * std::log10(power); };
    const auto gated_mean = [&](double gate) {
        double sum = 0;
        std::size_t count = 0;
        for (double block : blocks) {
            if (block > 0 && loudness(block) > gate) {
                sum += block;
                ++count;
            }
        }
        return count ? sum / static_cast<double>(count) : 0.0;
    };
    const double absolute = gated_mean(-70.0);
    if (absolute <= 0) {
        return -70;
    }
    const double relative = gated_mean(loudness(absolute) - 10.0);
    return static_cast<float>(loudness(relative > 0 ? relative : absolute));
}

// Band 0 of the windows of the song starting every `hop` sample frames (0 where there is no
// bass), and what each part of it reads.
struct BassWindows {
    std::vector<float> whole;
    std::array<std::vector<float>, part_count> parts;
};

BassWindows bass_windows(std::span<const float> samples, AudioFormat format, std::size_t hop,
                         bool with_parts) {
    const auto channels = static_cast<std::size_t>(format.channels);
    const std::size_t frames = samples.size() / channels;
    const std::size_t length = SpectrumAnalyzer::window_length(format.sample_rate);
    SpectrumAnalyzer analyzer;
    std::vector<float> window(length);
    std::vector<float> bands(128);
    BassWindows values;
    values.whole.reserve(frames / hop + 1);
    for (std::size_t start = 0; start + length <= frames; start += hop) {
        for (std::size_t i = 0; i < length; ++i) {
            window[i] = samples[(start + i) * channels];
        }
        analyzer.spectrum_of(window, bands, SpectrumWindow::hamming, format.sample_rate);
        const bool sounding = bands[0] > silent_band;
        values.whole.push_back(sounding ? bands[0] : 0.0f);
        for (std::size_t p = 0; with_parts && p < part_count; ++p) {
            values.parts[p].push_back(sounding ? analyzer.part(part_edges[p], part_edges[p + 1])
                                               : 0.0f);
        }
    }
    return values;
}

std::vector<float> bass_values(std::span<const float> samples, AudioFormat format,
                               std::size_t hop) {
    return bass_windows(samples, format, hop, false).whole;
}

// The value that `share` of the sounding values stay under; 0 when none sounds.
float percentile(std::vector<float>& sounding, float share) {
    if (sounding.empty()) {
        return 0;
    }
    const auto at = sounding.begin() +
                    std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(sounding.size() * share),
                                             static_cast<std::ptrdiff_t>(sounding.size()) - 1);
    std::nth_element(sounding.begin(), at, sounding.end());
    return *at;
}

// The value between entries of `values` (not empty) at `at`, clamped to their range.
float read_between(const std::vector<float>& values, double at) {
    at = std::clamp(at, 0.0, static_cast<double>(values.size() - 1));
    const auto index = static_cast<std::size_t>(at);
    const std::size_t next = std::min(index + 1, values.size() - 1);
    const auto part = static_cast<float>(at - static_cast<double>(index));
    return values[index] + (values[next] - values[index]) * part;
}

// The windows a window's held level comes from: those ending mask_gap to mask_reach before
// it, `nearest` to `farthest` whole steps back.
struct HeldWindows {
    std::size_t nearest, farthest;
};

struct Held {
    double level = 0, highest = 0;
};

// The mean energy of window i's held windows, as an amplitude, and the highest of them.
// Before the song there is silence, as the player puts out before it plays: a held window
// there counts 0.
Held held_before(const std::vector<float>& values, std::size_t i, HeldWindows held) {
    Held result;
    double energy = 0;
    for (std::size_t k = held.nearest; k <= held.farthest && k <= i; ++k) {
        const double value = values[i - k];
        energy += value * value;
        result.highest = std::max(result.highest, value);
    }
    result.level = std::sqrt(energy / static_cast<double>(held.farthest - held.nearest + 1));
    return result;
}

// Each window's masking: its passage's level times mask_ceiling times how much band 0 rose
// over its held level, or one of its parts over that part's, over band 0, at most 1.
std::vector<float> masks_after_hits(const BassWindows& values, const SongLevels& levels,
                                    std::size_t hop, int sample_rate) {
    const auto steps = [&](double seconds) {
        return seconds * sample_rate / static_cast<double>(hop);
    };
    const HeldWindows held{static_cast<std::size_t>(std::ceil(steps(mask_gap))),
                           static_cast<std::size_t>(std::floor(steps(mask_reach)))};
    std::vector<float> masks(values.whole.size(), 1.0f);
    for (std::size_t i = 0; i < values.whole.size(); ++i) {
        const double now = values.whole[i];
        const Held whole = held_before(values.whole, i, held);
        if (whole.level <= 0 || now <= 0) {
            continue;  // out of silence: a hit in full
        }
        double rise = now / whole.level;
        // A part's rise inside the fading of a louder sound is a kick's pitch falling into
        // the part, not a new hit.
        const bool fading = now < fading_share * whole.highest;
        for (std::size_t p = 0; !fading && p < part_count; ++p) {
            const double part = values.parts[p][i];
            if (part * part < part_share * now * now) {
                continue;
            }
            const double part_held = held_before(values.parts[p], i, held).level;
            // A part out of silence: a hit in full.
            rise = part_held > 0 ? std::max(rise, part / part_held)
                                 : std::numeric_limits<double>::infinity();
        }
        const auto end = levels.mask_start + static_cast<std::int64_t>(i * hop);
        const double passage = 1.0 / levels.gain_at(end);
        masks[i] = static_cast<float>(std::min(1.0, mask_ceiling * passage * rise / now));
    }
    return masks;
}

}  // namespace

float SongLevels::gain_at(std::int64_t position) const {
    if (gains.empty() || step <= 0) {
        return gain;
    }
    // Window i covers sample frames i * step to (i + 1) * step; the one ending at `position`
    // sits between two of them.
    return read_between(gains, static_cast<double>(position - step) / static_cast<double>(step));
}

float SongLevels::mask_at(std::int64_t position) const {
    if (masks.empty() || mask_step <= 0) {
        return 1;
    }
    return read_between(
        masks, static_cast<double>(position - mask_start) / static_cast<double>(mask_step));
}

SongLevels measure_song_levels(std::span<const float> samples, AudioFormat format) {
    SongLevels levels;
    if (format.sample_rate <= 0 || format.channels <= 0) {
        return levels;
    }
    levels.loudness = integrated_loudness(samples, format);
    const std::size_t length = SpectrumAnalyzer::window_length(format.sample_rate);
    const std::vector<float> values = bass_values(samples, format, length);
    std::vector<float> sounding;
    sounding.reserve(values.size());
    for (float value : values) {
        if (value > 0) {
            sounding.push_back(value);
        }
    }
    levels.bass = percentile(sounding, hits_share);
    if (levels.bass <= silent_band) {
        return levels;  // no bass: gain 1 throughout
    }
    const float floor = std::pow(10.0f, levels.loudness / 20.0f) / 16.0f;
    levels.gain = 1.0f / std::max(levels.bass, floor);
    // Each window's passage: the windows within passage_reach either side of it.
    const auto reach =
        static_cast<std::size_t>(passage_reach * format.sample_rate / static_cast<double>(length));
    const float least = std::max(passage_least * levels.bass, floor);
    levels.step = static_cast<std::int64_t>(length);
    levels.gains.resize(values.size());
    std::vector<float> passage;
    passage.reserve(2 * reach + 1);
    const std::size_t span = std::min(values.size(), 2 * reach + 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        passage.clear();
        // Near the song's ends the passage keeps its length, shifted inside the song.
        const std::size_t from = std::min(i > reach ? i - reach : 0, values.size() - span);
        for (std::size_t j = from; j < from + span; ++j) {
            if (values[j] > 0) {
                passage.push_back(values[j]);
            }
        }
        levels.gains[i] = 1.0f / std::max(percentile(passage, hits_share), least);
    }
    // The masking, on windows a quarter of their length apart.
    const std::size_t hop = length / 4;
    levels.mask_start = static_cast<std::int64_t>(length);
    levels.mask_step = static_cast<std::int64_t>(hop);
    levels.masks =
        masks_after_hits(bass_windows(samples, format, hop, true), levels, hop, format.sample_rate);
    return levels;
}

}  // namespace tavo::audio
