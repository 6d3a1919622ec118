#include "platform/render/blur.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tavo::render {
namespace {

// Samples per side averaged for one pixel of the shrunk copy: enough that the blur hides any
// shimmer of a moving picture.
constexpr int samples = 4;
// The blur's radius on the shrunk copy, in its pixels.
constexpr float small_radius = 3;

using Sums = std::array<std::uint32_t, 4>;

void add(Sums& sums, std::uint32_t pixel) {
    sums[0] += pixel >> 24;
    sums[1] += (pixel >> 16) & 0xFF;
    sums[2] += (pixel >> 8) & 0xFF;
    sums[3] += pixel & 0xFF;
}

std::uint32_t pack(const Sums& sums, std::uint32_t count) {
    const std::uint32_t half = count / 2;
    return ((sums[0] + half) / count) << 24 | ((sums[1] + half) / count) << 16 |
           ((sums[2] + half) / count) << 8 | ((sums[3] + half) / count);
}

// One box pass of radius r along a line of `count` pixels `stride` apart; the ends repeat.
void box_pass(std::uint32_t* line, int count, int stride, int r, std::vector<std::uint32_t>& copy) {
    copy.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        copy[static_cast<std::size_t>(i)] = line[static_cast<std::ptrdiff_t>(i) * stride];
    }
    auto at = [&](int i) { return copy[static_cast<std::size_t>(std::clamp(i, 0, count - 1))]; };
    Sums sums{};
    for (int i = -r; i <= r; ++i) {
        add(sums, at(i));
    }
    const auto width = static_cast<std::uint32_t>(2 * r + 1);
    for (int i = 0; i < count; ++i) {
        line[static_cast<std::ptrdiff_t>(i) * stride] = pack(sums, width);
        const std::uint32_t leaving = at(i - r), coming = at(i + r + 1);
        sums[0] += (coming >> 24) - (leaving >> 24);
        sums[1] += ((coming >> 16) & 0xFF) - ((leaving >> 16) & 0xFF);
        sums[2] += ((coming >> 8) & 0xFF) - ((leaving >> 8) & 0xFF);
        sums[3] += (coming & 0xFF) - (leaving & 0xFF);
    }
}

}  // namespace

PixelImage blurred_copy(const PixelImage& source, const Rectangle& region, float radius) {
    const float left = std::clamp(region.x, 0.0f, static_cast<float>(source.width));
    const float top = std::clamp(region.y, 0.0f, static_cast<float>(source.height));
    const float width = std::clamp(region.width, 0.0f, static_cast<float>(source.width) - left);
    const float height = std::clamp(region.height, 0.0f, static_cast<float>(source.height) - top);
    if (source.empty() || !(width >= 1) || !(height >= 1)) {
        return {};
    }
    const float shrink = std::max(1.0f, radius / small_radius);
    const int w = std::max(1, static_cast<int>(std::lround(width / shrink)));
    const int h = std::max(1, static_cast<int>(std::lround(height / shrink)));
    PixelImage small(w, h);
    const float step_x = width / static_cast<float>(w), step_y = height / static_cast<float>(h);
    std::array<int, samples> columns{};
    for (int y = 0; y < h; ++y) {
        std::array<const std::uint32_t*, samples> rows{};
        for (int j = 0; j < samples; ++j) {
            const float at = top + (static_cast<float>(y) + (j + 0.5f) / samples) * step_y;
            rows[static_cast<std::size_t>(j)] =
                source.pixels.data() +
                static_cast<std::size_t>(std::clamp(static_cast<int>(at), 0, source.height - 1)) *
                    static_cast<std::size_t>(source.width);
        }
        for (int x = 0; x < w; ++x) {
            for (int i = 0; i < samples; ++i) {
                const float at = left + (static_cast<float>(x) + (i + 0.5f) / samples) * step_x;
                columns[static_cast<std::size_t>(i)] =
                    std::clamp(static_cast<int>(at), 0, source.width - 1);
            }
            Sums sums{};
            for (const std::uint32_t* row : rows) {
                for (int column : columns) {
                    add(sums, row[column]);
                }
            }
            small.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                         static_cast<std::size_t>(x)] = pack(sums, samples * samples);
        }
    }
    // Two box passes each way come close to a Gaussian of the whole radius.
    const int r = std::max(1, static_cast<int>(std::lround(std::min(radius, small_radius) / 1.5f)));
    std::vector<std::uint32_t> scratch;
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < h; ++y) {
            box_pass(
                small.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w), w,
                1, r, scratch);
        }
        for (int x = 0; x < w; ++x) {
            box_pass(small.pixels.data() + x, h, w, r, scratch);
        }
    }
    return small;
}

TextureHandle BlurCache::blurred(const TextureHandle& source, const Rectangle& region,
                                 float radius) {
    for (Entry& entry : entries_) {
        if (entry.key == source.get() && entry.region == region && entry.radius == radius &&
            entry.source.lock() == source) {
            entry.used = true;
            return entry.blurred;
        }
    }
    TextureHandle made = Texture::from_image(blurred_copy(source->image(), region, radius));
    entries_.push_back({source, source.get(), region, radius, made, true});
    return made;
}

void BlurCache::next_frame() {
    std::erase_if(entries_, [](const Entry& entry) { return !entry.used; });
    for (Entry& entry : entries_) {
        entry.used = false;
    }
}

}  // namespace tavo::render
