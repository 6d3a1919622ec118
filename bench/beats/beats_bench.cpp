// Beats on real music against an independent bass-onset reference, and the cost of the
// spectrum query.
//
//   bench_beats make-check WAV ONSETS   writes a generated song and its known bass onsets
//   bench_beats measure CHECK_WAV CHECK_LOW CHECK_ONSETS [SONG START SECONDS LOW]...
//
// LOW files are the songs' channel 0 low-passed by the ffmpeg command line (150 Hz, twice), as
// 48 kHz float samples: the reference finds bass onsets there by a rise of their energy, in
// the whole low band and in three parts of it, with nothing of the engine's spectrum query.
// The check song shows how well the reference finds its known kicks and bass notes, among
// them kicks over a low E held for 12 s, where a rise of the whole band alone is too small.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cli/beats_command.hpp"
#include "platform/audio/mixer.hpp"
#include "platform/audio/spectrum.hpp"

namespace {

constexpr int rate = 48000;
constexpr double match_window = 0.070;  // a pulse within 70 ms of an onset is on it

std::vector<float> read_floats(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::copy_n(bytes.data(), samples.size() * sizeof(float),
                reinterpret_cast<char*>(samples.data()));
    return samples;
}

// One second-order section, direct form I, in double precision: the reference's own filter,
// not the engine's, so that nothing of the engine's analysis enters the yardstick.
struct Section {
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

// A band-pass section of peak gain 1 at `centre` hertz.
Section band_pass(double centre, double q) {
    const double w = 2 * M_PI * centre / rate, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
    return {alpha / a0, 0, -alpha / a0, -2 * std::cos(w) / a0, (1 - alpha) / a0};
}

constexpr int hop = rate / 400;           // 2.5 ms steps
constexpr std::size_t level_steps = 8;    // a level: the mean energy of the next 20 ms
constexpr std::size_t before_steps = 24;  // a rise: over the mean energy of the last 60 ms

// At each step, the level of the 20 ms from there on (dB) and its rise over the 60 ms before.
struct Envelope {
    std::vector<double> level, rise;
};

Envelope envelope(const std::vector<float>& signal) {
    std::vector<double> sums(1, 0.0);  // running sums of the steps' mean square
    for (std::size_t start = 0; start + hop <= signal.size(); start += hop) {
        double sum = 0;
        for (int i = 0; i < hop; ++i) {
            sum += static_cast<double>(signal[start + i]) * signal[start + i];
        }
        sums.push_back(sums.back() + sum / hop);
    }
    const std::size_t steps = sums.size() - 1;
    const auto db = [&](std::size_t from, std::size_t to) {
        return 10 * std::log10((sums[to] - sums[from]) / static_cast<double>(to - from) + 1e-12);
    };
    Envelope e{std::vector<double>(steps, -120.0), std::vector<double>(steps, 0.0)};
    for (std::size_t n = before_steps; n + level_steps <= steps; ++n) {
        e.level[n] = db(n, n + level_steps);
        e.rise[n] = e.level[n] - db(n - before_steps, n);
    }
    return e;
}

// Bass onsets, from the low-passed signal and three parts of it (band-passes of 25-55, 55-95
// and 95-150 Hz, two sections each). At each 2.5 ms step the rise is the mean energy of the
// next 20 ms over that of the last 60 ms, in dB, for the whole low band or for a part carrying
// at least a quarter of the low band's energy, whichever is larger: a kick over a held bass
// note rises little in the whole band but much in its own part, while a mean over a whole bass
// period does not follow the note's cycle. An onset where the rise is 6 dB or more and the
// largest within 50 ms either side, the level within 25 dB of the song's loud level and at
// most 3 dB under its highest of 40 to 80 ms before (a rise inside the fading tail of a louder
// sound is none); onsets stay 100 ms apart, and an onset's time is its step.
std::vector<double> reference_onsets(const std::vector<float>& low) {
    if (low.size() / hop < before_steps + level_steps + 40) {
        return {};
    }
    const Envelope whole = envelope(low);
    std::vector<double> rise = whole.rise;
    const double centres[] = {37, 72, 120}, widths[] = {1.2, 1.8, 2.2};
    for (int b = 0; b < 3; ++b) {
        Section first = band_pass(centres[b], widths[b]), second = first;
        std::vector<float> part(low.size());
        for (std::size_t i = 0; i < low.size(); ++i) {
            part[i] = static_cast<float>(second.step(first.step(low[i])));
        }
        const Envelope e = envelope(part);
        for (std::size_t n = 0; n < rise.size(); ++n) {
            if (e.level[n] >= whole.level[n] - 6) {
                rise[n] = std::max(rise[n], e.rise[n]);
            }
        }
    }
    const std::vector<double>& level = whole.level;
    const std::size_t first = before_steps, last = level.size() - level_steps;
    std::vector<double> sorted(level.begin() + first, level.begin() + last);
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() * 95 / 100, sorted.end());
    const double loud = sorted[sorted.size() * 95 / 100];
    std::vector<double> onsets;
    const std::size_t neighbourhood = 20;  // 50 ms either side
    for (std::size_t n = first; n < last; ++n) {
        if (rise[n] < 6 || level[n] < loud - 25) {
            continue;
        }
        if (n >= first + 32 &&
            level[n] < *std::max_element(level.begin() + (n - 32), level.begin() + (n - 16)) - 3) {
            continue;
        }
        const std::size_t from = std::max(first, n - std::min(n, neighbourhood));
        const std::size_t to = std::min(last - 1, n + neighbourhood);
        if (*std::max_element(rise.begin() + from, rise.begin() + to + 1) > rise[n]) {
            continue;
        }
        const double time = static_cast<double>(n * hop) / rate;
        if (onsets.empty() || time - onsets.back() >= 0.1) {
            onsets.push_back(time);
        }
    }
    return onsets;
}

struct Score {
    int pulses = 0, pulses_on = 0, onsets = 0, onsets_hit = 0;
    double lag_sum = 0;
    int lag_count = 0;
    void add(const Score& other) {
        pulses += other.pulses;
        pulses_on += other.pulses_on;
        onsets += other.onsets;
        onsets_hit += other.onsets_hit;
        lag_sum += other.lag_sum;
        lag_count += other.lag_count;
    }
    double precision() const { return pulses ? double(pulses_on) / pulses : 0; }
    double recall() const { return onsets ? double(onsets_hit) / onsets : 0; }
    double lag_ms() const { return lag_count ? 1000 * lag_sum / lag_count : 0; }
    double per_onset() const { return onsets ? double(pulses) / onsets : 0; }
};

Score score(const std::vector<double>& pulses, const std::vector<double>& onsets) {
    Score s;
    s.pulses = static_cast<int>(pulses.size());
    s.onsets = static_cast<int>(onsets.size());
    auto nearest = [](const std::vector<double>& times, double t) {
        double best = 1e9;
        for (double each : times) {
            if (std::abs(each - t) < std::abs(best)) {
                best = each - t;
            }
        }
        return best;
    };
    for (double p : pulses) {
        const double offset = -nearest(onsets, p);  // pulse minus onset
        if (std::abs(offset) <= match_window) {
            ++s.pulses_on;
            s.lag_sum += offset;
            ++s.lag_count;
        }
    }
    for (double o : onsets) {
        if (std::abs(nearest(pulses, o)) <= match_window) {
            ++s.onsets_hit;
        }
    }
    return s;
}

// 24 s at 112 beats a minute: kicks on the beats with double and off-beat ones, held bass
// notes starting between kicks, hats and a pad; then 12 s of kicks over one low E held
// throughout, as a bass guitar's open string rings under a rock song's drums; then 8 s of a
// metal drummer's double bass, short kicks on every sixteenth at 140 beats a minute (107 ms
// apart), over a held low G. The times of the kicks and notes are written.
void make_check(const std::string& wav, const std::string& onsets_file) {
    const double first_part = 24, second_part = 36, seconds = 44, beat = 60.0 / 112;
    std::vector<double> kicks, notes;
    for (int index = 0; 0.5 + index * beat < first_part - 0.5; ++index) {
        const double t = 0.5 + index * beat;
        kicks.push_back(t);
        if (index % 4 == 2) {
            kicks.push_back(t + beat * 0.25);  // a double kick, 134 ms apart
        }
        if (index % 8 == 7) {
            kicks.push_back(t + beat * 0.5);  // an off-beat kick
        }
        if (index % 4 == 1) {
            notes.push_back(t + beat * 0.5);  // a bass note between two kicks
        }
    }
    const double held_from = first_part + 0.5, held_to = second_part - 0.5;
    for (double t = held_from + beat / 2; t < held_to - beat / 2; t += beat) {
        kicks.push_back(t);
    }
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> mono(frames, 0.0f);
    for (auto i = static_cast<std::size_t>(held_from * rate);
         i < static_cast<std::size_t>(held_to * rate); ++i) {
        const double t = static_cast<double>(i) / rate - held_from;
        const double envelope = std::min({1.0, t / 0.01, (held_to - held_from - t) / 0.02});
        mono[i] += static_cast<float>(0.3 * envelope * std::sin(2 * M_PI * 41.2 * t));
    }
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-1, 1);
    for (double k : kicks) {
        const auto first = static_cast<std::size_t>(k * rate);
        double phase = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.35 * rate) && first + i < frames;
             ++i) {
            const double t = static_cast<double>(i) / rate;
            phase += 2 * M_PI * (50 + 90 * std::exp(-t * 30)) / rate;
            mono[first + i] += static_cast<float>(0.7 * std::exp(-t * 9) * std::sin(phase));
        }
    }
    // The double bass: short, tight kicks over a low G from the passage's start.
    const double fast_from = second_part + 0.5, fast_to = seconds - 0.5, sixteenth = 60.0 / 140 / 4;
    std::vector<double> fast_kicks;
    for (double t = fast_from + sixteenth; t < fast_to - 0.2; t += sixteenth) {
        fast_kicks.push_back(t);
    }
    for (auto i = static_cast<std::size_t>(fast_from * rate);
         i < static_cast<std::size_t>(fast_to * rate); ++i) {
        const double t = static_cast<double>(i) / rate - fast_from;
        const double envelope = std::min({1.0, t / 0.01, (fast_to - fast_from - t) / 0.02});
        mono[i] += static_cast<float>(0.25 * envelope * std::sin(2 * M_PI * 49.0 * t));
    }
    for (double k : fast_kicks) {
        const auto first = static_cast<std::size_t>(k * rate);
        double phase = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.1 * rate); ++i) {
            const double t = static_cast<double>(i) / rate;
            phase += 2 * M_PI * (60 + 80 * std::exp(-t * 40)) / rate;
            mono[first + i] += static_cast<float>(0.6 * std::exp(-t * 30) * std::sin(phase));
        }
    }
    const double pitches[] = {41.2, 55.0, 49.0, 61.7};
    for (std::size_t n = 0; n < notes.size(); ++n) {
        const auto first = static_cast<std::size_t>(notes[n] * rate);
        const double length = 2 * beat;
        for (std::size_t i = 0; i < static_cast<std::size_t>(length * rate) && first + i < frames;
             ++i) {
            const double t = static_cast<double>(i) / rate;
            const double envelope =
                std::min({1.0, t / 0.01, (length - t) / 0.02}) * (0.6 + 0.4 * std::exp(-t * 2));
            mono[first + i] +=
                static_cast<float>(0.3 * envelope * std::sin(2 * M_PI * pitches[n % 4] * t));
        }
    }
    std::vector<double> onsets = kicks;
    onsets.insert(onsets.end(), notes.begin(), notes.end());
    onsets.push_back(held_from);
    onsets.insert(onsets.end(), fast_kicks.begin(), fast_kicks.end());
    onsets.push_back(fast_from);
    std::sort(onsets.begin(), onsets.end());
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // Hats from the first off-beat on (none before it, where the step would be negative).
        if (t >= 0.5 - beat / 2) {
            const double hat_t = std::fmod(t - 0.5 + beat / 2, beat / 2);
            mono[i] += static_cast<float>(0.08 * std::exp(-hat_t * 60) * noise(random));
        }
        mono[i] +=
            static_cast<float>(0.04 * std::sin(2 * M_PI * 440 * t) * std::sin(2 * M_PI * 0.2 * t));
    }
    std::ofstream out(wav, std::ios::binary);
    auto word = [&](std::uint32_t v, int bytes) {
        out.write(reinterpret_cast<const char*>(&v), bytes);
    };
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(frames * 2 * 2);
    out.write("RIFF", 4);
    word(36 + data_bytes, 4);
    out.write("WAVEfmt ", 8);
    word(16, 4), word(1, 2), word(2, 2), word(rate, 4), word(rate * 4, 4), word(4, 2), word(16, 2);
    out.write("data", 4);
    word(data_bytes, 4);
    for (float v : mono) {
        const auto s = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767));
        word(static_cast<std::uint16_t>(s), 2);
        word(static_cast<std::uint16_t>(s), 2);
    }
    std::ofstream times(onsets_file);
    for (double k : onsets) {
        times << k << '\n';
    }
}

double spectrum_query_us() {
    tavo::audio::Mixer mixer;
    auto voice = mixer.add_voice();
    std::vector<float> samples(2 * rate);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(0.5 * std::sin(i * 0.01) + 0.2 * std::sin(i * 0.3));
    }
    voice->set_clip(
        std::make_shared<tavo::audio::AudioClip>("tones", tavo::audio::AudioFormat{}, samples));
    voice->set_loop(true);
    voice->play();
    mixer.mix(4096);
    tavo::audio::SpectrumAnalyzer analyzer;
    std::vector<float> bands(128);
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const int count = 20000;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            analyzer.spectrum(*voice, bands, 0, tavo::audio::SpectrumWindow::hamming);
        }
        const std::chrono::duration<double, std::micro> spent =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count() / count);
    }
    return best;
}

int measure(int argc, char** argv) {
    if (argc < 5 || (argc - 5) % 4 != 0) {
        std::fprintf(stderr,
                     "usage: bench_beats measure CHECK_WAV CHECK_LOW CHECK_ONSETS [SONG START "
                     "SECONDS LOW]...\n");
        return 2;
    }
    // The reference on the generated song with known onsets.
    std::vector<double> known;
    {
        std::ifstream in(argv[4]);
        for (double t; in >> t;) {
            known.push_back(t);
        }
    }
    const std::vector<double> found = reference_onsets(read_floats(argv[3]));
    const Score check = score(found, known);
    std::printf(
        "reference on the generated song: %d of %d known onsets found, %d onsets, %d on a known "
        "one, "
        "timing %+.1f ms\n",
        check.onsets_hit, check.onsets, check.pulses, check.pulses_on, check.lag_ms());
    tavo::BeatTraceOptions engine_check;
    engine_check.song = std::make_shared<const tavo::audio::AudioClip>(
        tavo::audio::AudioClip::decode_file(argv[2]));
    if (const char* speed = std::getenv("TAVO_BEATS_SPEED")) {
        engine_check.speed = std::stof(speed);
    }
    const Score engine_on_known = score(tavo::trace_beats(engine_check).pulses(), known);
    std::printf(
        "engine on the generated song: precision %.2f recall %.2f lag %+.1f ms against the known "
        "onsets\n",
        engine_on_known.precision(), engine_on_known.recall(), engine_on_known.lag_ms());

    Score all;
    int songs = 0, pulsing = 0, without_onsets = 0;
    for (int i = 5; i + 3 < argc; i += 4) {
        tavo::BeatTraceOptions options;
        options.song = std::make_shared<const tavo::audio::AudioClip>(
            tavo::audio::AudioClip::decode_file(argv[i]));
        options.start = std::stod(argv[i + 1]);
        options.end = options.start + std::stod(argv[i + 2]);
        if (const char* speed = std::getenv("TAVO_BEATS_SPEED")) {
            options.speed = std::stof(speed);  // for trying another gain
        }
        const tavo::BeatTrace trace = tavo::trace_beats(options);
        std::vector<double> pulses = trace.pulses();
        for (double& p : pulses) {
            p -= options.start;
        }
        const std::vector<double> onsets = reference_onsets(read_floats(argv[i + 3]));
        const Score s = score(pulses, onsets);
        // The rising crossings alone, to tell the kicks' own pulses from those of their fading.
        std::vector<double> rising;
        for (const tavo::BeatFrame& frame : trace.frames) {
            if (frame.beat && frame.value > options.threshold &&
                (rising.empty() || frame.position - options.start - rising.back() >= 0.1)) {
                rising.push_back(frame.position - options.start);
            }
        }
        const Score up = score(rising, onsets);
        const double seconds = trace.frames.size() / options.frames_per_second;
        // A passage without a bass onset (an ambient pad) has nothing to pulse on.
        const bool has_onsets = !onsets.empty();
        const bool pulses_at_all = pulses.size() >= seconds / 4;
        std::printf(
            "%-60s %5.1f LUFS  gain %7.2f  onsets %3d  pulses %3d (%4.2f/s, raw %3d)  P %.2f R "
            "%.2f lag %+5.1f ms (rising: P %.2f R %.2f)%s\n",
            argv[i], options.song->levels().loudness, options.song->levels().gain, s.onsets,
            s.pulses, pulses.size() / seconds, trace.beats(), s.precision(), s.recall(), s.lag_ms(),
            up.precision(), up.recall(),
            !has_onsets     ? "  no bass onsets"
            : pulses_at_all ? ""
                            : "  DOES NOT PULSE");
        all.add(s);
        if (has_onsets) {
            ++songs;
            pulsing += pulses_at_all ? 1 : 0;
        } else {
            ++without_onsets;
        }
    }
    const double spectrum_us = spectrum_query_us();
    std::printf("%d songs with bass onsets, %d pulse at the default slider; %d without any\n",
                songs, pulsing, without_onsets);
    std::printf(
        "beats precision=%.2f recall=%.2f lag_ms=%.1f bursts_per_onset=%.2f spectrum_us=%.2f\n",
        all.precision(), all.recall(), all.lag_ms(), all.per_onset(), spectrum_us);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make-check" && argc == 4) {
        make_check(argv[2], argv[3]);
        return 0;
    }
    if (mode == "measure") {
        return measure(argc, argv);
    }
    std::fprintf(stderr, "usage: bench_beats make-check WAV ONSETS | measure ...\n");
    return 2;
}
