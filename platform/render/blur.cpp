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
constexpr float small_radius = 2.5f;

// One box pass of radius r along a line of `count` pixels `stride` apart; the ends repeat. The
// sums keep two channels a word (a window of up to 257 pixels of 255 fits a 16-bit half).
void box_pass(std::uint32_t* line, int count, int stride, int r,
              std::vector<std::uint32_t>& padded) {
    padded.resize(static_cast<std::size_t>(count + 2 * r + 1));
    for (int i = 0; i < r; ++i) {
        padded[static_cast<std::size_t>(i)] = line[0];
        padded[static_cast<std::size_t>(count + r + i)] =
            line[static_cast<std::ptrdiff_t>(count - 1) * stride];
    }
    padded[static_cast<std::size_t>(count + 2 * r)] =
        line[static_cast<std::ptrdiff_t>(count - 1) * stride];
    for (int i = 0; i < count; ++i) {
        padded[static_cast<std::size_t>(r + i)] = line[static_cast<std::ptrdiff_t>(i) * stride];
    }
    std::uint32_t red_blue = 0, alpha_green = 0;
    for (int i = 0; i <= 2 * r; ++i) {
        red_blue += padded[static_cast<std::size_t>(i)] & 0x00FF00FFu;
        alpha_green += (padded[static_cast<std::size_t>(i)] >> 8) & 0x00FF00FFu;
    }
    // Each half is divided by the window on its own, as a multiplication by its reciprocal in
    // 16.16 fixed point (a packed word cannot be divided by an odd width).
    const std::uint32_t reciprocal =
        (65536u + static_cast<std::uint32_t>(r)) / static_cast<std::uint32_t>(2 * r + 1);
    auto mean = [reciprocal](std::uint32_t sum) { return (sum * reciprocal + 32768u) >> 16; };
    for (int i = 0; i < count; ++i) {
        const std::uint32_t low_rb = std::min(255u, mean(red_blue & 0xFFFFu));
        const std::uint32_t high_rb = std::min(255u, mean(red_blue >> 16));
        const std::uint32_t low_ag = std::min(255u, mean(alpha_green & 0xFFFFu));
        const std::uint32_t high_ag = std::min(255u, mean(alpha_green >> 16));
        line[static_cast<std::ptrdiff_t>(i) * stride] =
            high_ag << 24 | high_rb << 16 | low_ag << 8 | low_rb;
        const std::uint32_t leaving = padded[static_cast<std::size_t>(i)];
        const std::uint32_t coming = padded[static_cast<std::size_t>(i + 2 * r + 1)];
        red_blue += (coming & 0x00FF00FFu) - (leaving & 0x00FF00FFu);
        alpha_green += ((coming >> 8) & 0x00FF00FFu) - ((leaving >> 8) & 0x00FF00FFu);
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
    std::vector<int> columns(static_cast<std::size_t>(w) * samples);
    for (int x = 0; x < w; ++x) {
        for (int i = 0; i < samples; ++i) {
            const float at = left + (static_cast<float>(x) + (i + 0.5f) / samples) * step_x;
            columns[static_cast<std::size_t>(x) * samples + static_cast<std::size_t>(i)] =
                std::clamp(static_cast<int>(at), 0, source.width - 1);
        }
    }
    constexpr std::uint32_t count = samples * samples;
    static_assert((count & (count - 1)) == 0, "the packed sums divide by a power of two");
    for (int y = 0; y < h; ++y) {
        std::array<const std::uint32_t*, samples> rows{};
        for (int j = 0; j < samples; ++j) {
            const float at = top + (static_cast<float>(y) + (j + 0.5f) / samples) * step_y;
            rows[static_cast<std::size_t>(j)] =
                source.row(std::clamp(static_cast<int>(at), 0, source.height - 1));
        }
        std::uint32_t* out = small.row(y);
        const int* column = columns.data();
        for (int x = 0; x < w; ++x, column += samples) {
            // Two channels a word: 16 samples of 255 stay within each 16-bit half.
            std::uint32_t red_blue = 0, alpha_green = 0;
            for (const std::uint32_t* row : rows) {
                for (int i = 0; i < samples; ++i) {
                    const std::uint32_t pixel = row[column[i]];
                    red_blue += pixel & 0x00FF00FFu;
                    alpha_green += (pixel >> 8) & 0x00FF00FFu;
                }
            }
            red_blue = ((red_blue + 0x00080008u) / count) & 0x00FF00FFu;
            alpha_green = ((alpha_green + 0x00080008u) / count) & 0x00FF00FFu;
            out[x] = red_blue | alpha_green << 8;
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
