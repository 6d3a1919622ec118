// The recorder's own YUV 4:2:0 conversion against swscale on the same 720x1280 frame. Run on one
// core, repeated: taskset -c 0 bench_yuv_conversion --benchmark_repetitions=9
// --benchmark_enable_random_interleaving=true. The last line gives how many times faster ours
// is on each path.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/record/yuv_conversion.hpp"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// Converts one fixed picture to planar YUV with each vector path of the project's converter and
// with swscale, then prints the speed ratios. The cases share one lazily built frame, reading the
// same pixels and overwriting the same planes, so they differ in the conversion alone. A reporter
// of its own collects the times while the benchmarks run, and main looks them up by name
// afterwards, so renaming a case means changing main too.
constexpr int width = 720;
constexpr int height = 1280;

// A scene-like frame: gradients with grain, opaque.
struct Frame {
    std::vector<std::uint32_t> pixels;
    // Planes laid out as the encoder's picture is (rows padded to 64 bytes).
    int line_sizes[3] = {(width + 63) / 64 * 64, (width / 2 + 63) / 64 * 64,
                         (width / 2 + 63) / 64 * 64};
    std::vector<std::uint8_t> planes[3];

    Frame() : pixels(static_cast<std::size_t>(width) * height) {
        // A fixed seed gives the same grain in each run, so times from separate runs compare.
        std::mt19937 random(1);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t grain = random() & 15;
                const std::uint32_t red = (x * 255 / width + grain) & 0xFF;
                const std::uint32_t green = (y * 255 / height + grain) & 0xFF;
                const std::uint32_t blue = ((x + y) / 8 + grain) & 0xFF;
                pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] =
                    0xFF000000u | red << 16 | green << 8 | blue;
            }
        }
        for (int i = 0; i < 3; ++i) {
            // Each plane gets the full number of rows, although 4:2:0 chroma fills just 640 of the
            // 1280.
            planes[i].resize(static_cast<std::size_t>(line_sizes[i] * height));
        }
    }
};

Frame& frame() {
    static Frame shared;
    return shared;
}

void BM_OwnConversion(benchmark::State& state, tavo::VectorInstructions instructions) {
    // The check comes before the loop, since running unsupported instructions would end the
    // process. The skipped case is marked as an error, and its ratio is then left out of the last
    // line.
    if (!tavo::vector_instructions_available(instructions)) {
        state.SkipWithError("this processor cannot run the path");
        return;
    }
    Frame& f = frame();
    const tavo::YuvPlanes planes{f.planes[0].data(), f.line_sizes[0],    f.planes[1].data(),
                                 f.line_sizes[1],    f.planes[2].data(), f.line_sizes[2]};
    for (auto _ : state) {
        tavo::convert_to_yuv420(f.pixels.data(), width, width, height, planes, instructions);
        // Together these two calls make the compiler treat the planes as read and memory as
        // changed, so the writes cannot be dropped.
        benchmark::DoNotOptimize(f.planes[0].data());
        benchmark::ClobberMemory();
    }
}

void BM_Swscale(benchmark::State& state) {
    Frame& f = frame();
    SwsContext* context =
        sws_getContext(width, height, AV_PIX_FMT_RGB32, width, height, AV_PIX_FMT_YUV420P,
                       SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (context == nullptr) {
        state.SkipWithError("no swscale context");
        return;
    }
    // swscale takes arrays of four planes; packed RGB uses the first, and the rest are null.
    // Strides are in bytes, so 2880 here.
    const std::uint8_t* source[4] = {reinterpret_cast<const std::uint8_t*>(f.pixels.data())};
    const int strides[4] = {width * 4};
    std::uint8_t* planes[4] = {f.planes[0].data(), f.planes[1].data(), f.planes[2].data()};
    for (auto _ : state) {
        sws_scale(context, source, strides, 0, height, planes, f.line_sizes);
        benchmark::DoNotOptimize(f.planes[0].data());
        benchmark::ClobberMemory();
    }
    sws_freeContext(context);
}

BENCHMARK_CAPTURE(BM_OwnConversion, avx2, tavo::VectorInstructions::avx2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OwnConversion, baseline, tavo::VectorInstructions::baseline)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Swscale)->Unit(benchmark::kMicrosecond);

// The console report, keeping each case's time a frame for the ratios at the end: the median
// when the runs are repeated (--benchmark_repetitions=N), the single run's otherwise.
class TimeKeeper : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> times;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const std::string name = run.run_name.str();
            // A median is always taken; a single run counts only until its case has a median.
            // Other aggregates, such as the mean or deviation, are passed over.
            if (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median"
                                                  : medians.count(name) == 0) {
                times[name] = run.GetAdjustedRealTime();
                if (run.run_type == Run::RT_Aggregate) {
                    medians.insert(name);
                }
            }
        }
        // The base class still prints the normal table.
        ConsoleReporter::ReportRuns(runs);
    }

  private:
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimeKeeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);
    benchmark::Shutdown();
    const auto swscale = keeper.times.find("BM_Swscale");
    // Without a swscale time, as when a filter leaves that case out, no summary is printed.
    if (swscale != keeper.times.end()) {
        std::string line = "yuv_conversion";
        for (const char* path : {"avx2", "baseline"}) {
            const auto own = keeper.times.find(std::string("BM_OwnConversion/") + path);
            if (own != keeper.times.end() && own->second > 0) {
                char ratio[64];
                // Both times are in microseconds, so the unit cancels: 1200 against 300 prints
                // 4.00, and more than 1 means the project's converter is faster.
                std::snprintf(ratio, sizeof ratio, " %s_vs_swscale=%.2f", path,
                              swscale->second / own->second);
                line += ratio;
            }
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
