// The backdrop behind a fitted video: a 1080 x 1920 video frame blurred by 4 % of the 720-wide
// output frame, alone and as the compositor draws it enlarged behind the video, on one thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/render/blur.hpp"
#include "platform/render/compositor.hpp"

namespace {

using namespace tavo;
using namespace tavo::render;

constexpr int video_width = 1080;
constexpr int video_height = 1920;
constexpr int frame_width = 720;
constexpr int frame_height = 1280;
// Fit mode at 9:16 draws the backdrop at twice the frame's size: 1440 x 2560 output pixels for
// the 1080 x 1920 frame, so 4 % of the frame (28.8 pixels) is 21.6 of the video's pixels.
constexpr float backdrop_scale = 2.0f * frame_width / video_width;
constexpr float radius_texels = 0.04f * frame_width / backdrop_scale;

// Video-like frames: smooth fields with grain, each a little different, as a moving video's.
std::vector<TextureHandle> frames(int count) {
    std::vector<TextureHandle> made;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> grain(-8, 8);
    for (int n = 0; n < count; ++n) {
        PixelImage image(video_width, video_height);
        for (int y = 0; y < video_height; ++y) {
            for (int x = 0; x < video_width; ++x) {
                const double u = static_cast<double>(x) / video_width;
                const double v = static_cast<double>(y) / video_height;
                auto channel = [&](double value) {
                    return static_cast<std::uint32_t>(
                        std::clamp(static_cast<int>(value * 255) + grain(random), 0, 255));
                };
                image.row(y)[x] = 0xff000000u |
                                  channel(0.5 + 0.4 * std::sin(6 * u + 3 * v + n * 0.1)) << 16 |
                                  channel(0.5 + 0.4 * std::sin(4 * v - 2 * u)) << 8 |
                                  channel(0.5 + 0.4 * std::cos(5 * u * v + n * 0.05));
            }
        }
        made.push_back(Texture::from_image(std::move(image)));
    }
    return made;
}

const std::vector<TextureHandle>& shared_frames() {
    static const std::vector<TextureHandle> made = frames(4);
    return made;
}

void BlurOfAVideoFrame(benchmark::State& state) {
    const std::vector<TextureHandle>& pictures = shared_frames();
    std::size_t n = 0;
    for (auto _ : state) {
        PixelImage soft = blurred_copy(pictures[n++ % pictures.size()]->image(),
                                       {0, 0, video_width, video_height}, radius_texels);
        benchmark::DoNotOptimize(soft.pixels.data());
    }
}
BENCHMARK(BlurOfAVideoFrame)->Unit(benchmark::kMillisecond);

// The whole backdrop layer: each frame a new video frame blurred and drawn over 720 x 1280.
void BlurredBackdropLayer(benchmark::State& state) {
    const std::vector<TextureHandle>& pictures = shared_frames();
    Compositor compositor({}, 1);
    PixelImage target(frame_width, frame_height);
    const float drawn_width = video_width * backdrop_scale,
                drawn_height = video_height * backdrop_scale;
    std::size_t n = 0;
    for (auto _ : state) {
        DrawList list;
        Picture backdrop{pictures[n++ % pictures.size()],
                         {},
                         {(frame_width - drawn_width) / 2, (frame_height - drawn_height) / 2,
                          drawn_width, drawn_height},
                         {1, 1, 1, 1}};
        backdrop.scale_once = false;
        backdrop.blur = 0.04f * frame_width;
        list.add(std::move(backdrop));
        compositor.render(list, target);
        compositor.next_frame();
        benchmark::DoNotOptimize(target.pixels.data());
    }
}
BENCHMARK(BlurredBackdropLayer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
