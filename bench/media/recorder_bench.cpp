// The recorder against the ffmpeg command line on the same raw 720x1280 frames and settings,
// and (with --rss-seconds=S) the peak memory of an S-second recording.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/record/mp4_recorder.hpp"

namespace {

namespace fs = std::filesystem;

// Times two ways of making an MP4 from the same pictures, and separately measures memory. The
// first benchmark to run builds one shared set of painted frames, held in memory for the recorder
// and written to a raw file for the ffmpeg process. Both sides take size, rate, bit rate and
// key-frame spacing from the constants here, so a change reaches both. With the memory option,
// main skips the benchmarks and the shared set, paints frames one at a time, and reads the
// process's peak from /proc after the recorder has finished.
constexpr int width = 720;
constexpr int height = 1280;
constexpr int frame_rate = 30;
constexpr std::int64_t bit_rate = 5909760;  // the 720 row for devices without a gyroscope
constexpr int key_frame_seconds = 3;
constexpr int distinct_frames = 30;
constexpr int loops = 10;  // frames encoded per run: distinct_frames * loops
// Integer division gives 33,333,333 ns. Being 64-bit, it also widens products such as i *
// frame_ns: frame 299 starts at 9,966,666,567 ns, which does not fit in 32 bits.
constexpr std::int64_t frame_ns = 1'000'000'000 / frame_rate;

// A scene-like picture: gradients, a moving disc and fine texture, different in every frame.
void paint(tavo::PixelImage& image, int index) {
    // The seed depends on the index alone, so a given frame has the same pixels in each run.
    std::uint32_t seed = 12345u + static_cast<std::uint32_t>(index) * 7919u;
    const int disc_x = (index * 23) % width;
    const int disc_y = (index * 41) % height;
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = image.row(y);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give grain from 0 to 15; the low bits of such a generator repeat
            // after short periods.
            const int grain = static_cast<int>(seed >> 28);
            const int dx = x - disc_x;
            const int dy = y - disc_y;
            const bool disc = dx * dx + dy * dy < 150 * 150;
            // The mask wraps instead of clamping: in frame 0 at x = 719 the ramp gives 254, and
            // grain 15 makes 269, which becomes 13.
            const int red = disc ? 240 : ((x + index * 3) * 255 / width + grain) & 0xFF;
            const int green = ((y + index * 5) * 255 / height + grain) & 0xFF;
            const int blue = disc ? 60 : ((x + y) / 8 + grain) & 0xFF;
            row[x] = 0xFF000000u | static_cast<std::uint32_t>(red << 16 | green << 8 | blue);
        }
    }
}

// Owns the temporary folder, where both benchmarks also put their output, so removing the folder
// at the end clears everything.
struct Material {
    fs::path folder;
    fs::path raw_file;
    std::vector<std::shared_ptr<const tavo::PixelImage>> frames;

    Material() {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string;
        // afterwards it holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "tavo-bench-media-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder = pattern;
        raw_file = folder / "frames.bgra";
        // The stream is local to the constructor, so the file is flushed and closed before a
        // benchmark can hand it to ffmpeg.
        std::ofstream raw(raw_file, std::ios::binary);
        for (int i = 0; i < distinct_frames; ++i) {
            auto image = std::make_shared<tavo::PixelImage>(width, height);
            paint(*image, i);
            // Native-order ARGB32 is B, G, R, A in memory on this machine: ffmpeg's "bgra".
            raw.write(reinterpret_cast<const char*>(image->pixels.data()),
                      static_cast<std::streamsize>(image->pixels.size() * 4));
            frames.push_back(std::move(image));
        }
    }
    ~Material() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// Built on first use, which falls before the timed loops. The memory run never calls this, so the
// 30 frames of 3,686,400 bytes each stay out of its peak.
Material& material() {
    static Material shared;
    return shared;
}

tavo::Mp4RecorderSettings settings(const fs::path& output, int sample_rate, int channels) {
    tavo::Mp4RecorderSettings s;
    s.width = width;
    s.height = height;
    s.frame_rate = frame_rate;
    s.bit_rate = bit_rate;
    s.key_frame_interval_seconds = key_frame_seconds;
    s.audio_sample_rate = sample_rate;
    s.channel_count = channels;
    s.output_path = output.string();
    return s;
}

void BM_Recorder(benchmark::State& state) {
    Material& m = material();
    const fs::path output = m.folder / "recorder.mp4";
    for (auto _ : state) {
        bool success = false;
        // The recorder lives inside the iteration, so its construction, finishing and destruction
        // are timed, as the whole process is on the ffmpeg side. No sound is committed, hence the
        // zero rate and channel count.
        tavo::Mp4Recorder recorder(settings(output, 0, 0),
                                   [&](const tavo::RecordingResult& r) { success = r.success; });
        for (int i = 0; i < distinct_frames * loops; ++i) {
            recorder.commit_frame(m.frames[static_cast<std::size_t>(i % distinct_frames)],
                                  i * frame_ns);
        }
        // The result must be read after wait(), because the callback sets it.
        recorder.wait();
        if (!success) {
            state.SkipWithError("the recorder failed");
            break;
        }
    }
    // The value is per iteration and is divided by the elapsed time: 300 frames in 2.5 s show as
    // 120.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(distinct_frames * loops),
                                               benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FfmpegCommandLine(benchmark::State& state) {
    Material& m = material();
    const fs::path output = m.folder / "command-line.mp4";
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -nostdin -y -f rawvideo -pix_fmt bgra -s " +
        std::to_string(width) + "x" + std::to_string(height) + " -r " + std::to_string(frame_rate) +
        " -stream_loop " + std::to_string(loops - 1) + " -i '" + m.raw_file.string() +
        "' -c:v libx264 -preset " + tavo::Mp4Recorder::video_preset + " -rc-lookahead " +
        std::to_string(tavo::Mp4Recorder::video_lookahead_frames) + " -b:v " +
        std::to_string(bit_rate) + " -g " + std::to_string(key_frame_seconds * frame_rate) +
        " -pix_fmt yuv420p -movflags +faststart '" + output.string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(distinct_frames * loops),
                                               benchmark::Counter::kIsIterationInvariantRate);
}

// Single runs, repeated; run.sh interleaves the repetitions so that load from elsewhere on the
// machine falls on both sides alike, and compares the medians.
BENCHMARK(BM_Recorder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
// Real time is needed here because the encoding happens in a child process, whose CPU time is not
// counted as this one's.
BENCHMARK(BM_FfmpegCommandLine)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);

// Returns the kernel's high-water mark of resident memory in kB, or -1 when the line is not found.
// The offset 6 skips "VmHWM:", and atol passes over the blanks and stops before the unit.
long peak_resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// A long recording with sound, each frame freshly drawn as a renderer would hand it over.
int record_for_memory(int seconds) {
    std::string pattern = (fs::temp_directory_path() / "tavo-bench-rss-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return 1;
    }
    const fs::path folder = pattern;
    bool success = false;
    {
        tavo::Mp4Recorder recorder(settings(folder / "long.mp4", 48000, 2),
                                   [&](const tavo::RecordingResult& r) { success = r.success; });
        // 48000 samples a second at 30 frames a second make 1600 a frame, times two interleaved
        // channels.
        std::vector<float> sound(1600 * 2);
        for (int i = 0; i < seconds * frame_rate; ++i) {
            auto image = std::make_shared<tavo::PixelImage>(width, height);
            paint(*image, i);
            // Ownership moves to the recorder, so this loop holds no finished frames that would
            // add to the peak.
            recorder.commit_frame(std::move(image), i * frame_ns);
            for (std::size_t k = 0; k < sound.size(); ++k) {
                // A ramp that restarts after 100 samples, equal in both channels because k / 2 is
                // the sample number. Counting from i * 1600 keeps it continuous between frames.
                sound[k] = static_cast<float>((i * 1600 + static_cast<int>(k / 2)) % 100) / 200.0f;
            }
            recorder.commit_audio(sound.data(), 1600, i * frame_ns);
        }
        recorder.wait();
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (!success) {
        std::cerr << "the long recording failed\n";
        return 1;
    }
    // Adding 512 rounds to the nearest whole unit: 300000 kB prints 293.
    std::cout << "rss_mb=" << (peak_resident_kb() + 512) / 1024 << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--rss-seconds=", 0) == 0) {
            // Returns before the benchmark library starts; 14 is the length of the option's text.
            return record_for_memory(std::atoi(argument.c_str() + 14));
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
