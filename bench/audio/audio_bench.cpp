// Decoding a song file and the spectrum query, timed by Google Benchmark. The song's path
// comes from TAVO_BENCH_SONG (run.sh makes a four-minute MP3); without it the decode
// benchmark is skipped.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "platform/audio/mixer.hpp"
#include "platform/audio/spectrum.hpp"

namespace {

using namespace tavo::audio;

void decode_song(benchmark::State& state) {
    const char* path = std::getenv("TAVO_BENCH_SONG");
    if (!path) {
        state.SkipWithError("TAVO_BENCH_SONG is not set");
        return;
    }
    for (auto _ : state) {
        const AudioClip clip = AudioClip::decode_file(path);
        benchmark::DoNotOptimize(clip.samples().data());
        state.counters["seconds_of_sound"] = clip.length_seconds();
    }
}
BENCHMARK(decode_song)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// One query of 128 bands, channel 0, Hamming, on a voice that is playing a tone, as the
// analyser asks once a frame.
void spectrum_query(benchmark::State& state) {
    Mixer mixer;
    auto voice = mixer.add_voice();
    std::vector<float> samples(2 * 48000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(std::sin(2 * std::numbers::pi * 60 * (i / 2) / 48000.0));
    }
    voice->set_clip(std::make_shared<AudioClip>("tone", AudioFormat{}, std::move(samples)));
    voice->set_loop(true);
    voice->play();
    mixer.mix(1600);
    SpectrumAnalyzer analyzer;
    std::vector<float> bands(128);
    for (auto _ : state) {
        analyzer.spectrum(*voice, bands, 0, SpectrumWindow::hamming);
        benchmark::DoNotOptimize(bands.data());
    }
}
BENCHMARK(spectrum_query)->Unit(benchmark::kMicrosecond);

// Mixing one fixed step (1600 samples at 30 fps) of two voices.
void mix_step(benchmark::State& state) {
    Mixer mixer;
    for (int v = 0; v < 2; ++v) {
        auto voice = mixer.add_voice();
        voice->set_clip(
            std::make_shared<AudioClip>("tone", AudioFormat{}, std::vector<float>(96000, 0.1f)));
        voice->set_loop(true);
        voice->set_volume(0.8f);
        voice->play();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(mixer.mix(1600).data());
    }
}
BENCHMARK(mix_step)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
