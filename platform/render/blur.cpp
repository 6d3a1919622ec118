#include "platform/render/blur.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace tavo::render {
namespace {

// Samples per side averaged for one pixel of the shrunk copy: enough that the blur hides any
// shimmer of a moving picture.
constexpr int samples = 4;
// The blur's radius on the shrunk copy, in its pixels.
constexpr float small_radius = 2.5f;

// The bytes of a row of a picture: the passes treat each of the four channels of a pixel alike,
// so that every pass is a loop over plain numbers that the compiler turns into vector code.
std::uint8_t* bytes_of(PixelImage& image, int y) {
    return reinterpret_cast<std::uint8_t*>(image.row(y));
}
const std::uint8_t* bytes_of(const PixelImage& image, int y) {
    return reinterpret_cast<const std::uint8_t*>(image.row(y));
}

// The rounded means of windows of 2r + 1 values of at most 255, from their sums: (sum + r) /
// (2r + 1) as a multiplication by the window's reciprocal in 0.16 fixed point, exact for such sums.
void window_means(const std::uint16_t* sums, std::size_t count, int r, std::uint8_t* out) {
    const auto half = static_cast<std::uint32_t>(r);
    const std::uint32_t reciprocal =
        (65536u + static_cast<std::uint32_t>(2 * r)) / static_cast<std::uint32_t>(2 * r + 1);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(((sums[i] + half) * reciprocal) >> 16);
    }
}

// One box pass of radius r along the rows of `from` into `to`; the ends repeat.
void box_pass_across(const PixelImage& from, PixelImage& to, int r,
                     std::vector<std::uint16_t>& sums) {
    const int w = from.width;
    const std::size_t lanes = static_cast<std::size_t>(w) * 4;
    sums.resize(lanes);
    for (int y = 0; y < from.height; ++y) {
        const std::uint8_t* in = bytes_of(from, y);
        // Pixels at least r from both ends read their neighbours straight.
        if (w > 2 * r) {
            const std::size_t begin = static_cast<std::size_t>(r) * 4;
            const std::size_t end = static_cast<std::size_t>(w - r) * 4;
            std::fill(sums.begin(), sums.end(), 0);
            for (int k = -r; k <= r; ++k) {
                const std::uint8_t* shifted = in + 4 * k;
                for (std::size_t i = begin; i < end; ++i) {
                    sums[i] = static_cast<std::uint16_t>(sums[i] + shifted[i]);
                }
            }
        }
        // The pixels near the ends, each neighbour clamped into the row.
        for (int x = 0; x < w; ++x) {
            if (x == r && w > 2 * r) {
                x = w - r - 1;
                continue;
            }
            for (int c = 0; c < 4; ++c) {
                std::uint16_t sum = 0;
                for (int k = -r; k <= r; ++k) {
                    sum = static_cast<std::uint16_t>(sum + in[std::clamp(x + k, 0, w - 1) * 4 + c]);
                }
                sums[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(c)] = sum;
            }
        }
        window_means(sums.data(), lanes, r, bytes_of(to, y));
    }
}

// One box pass of radius r down the columns of `from` into `to`; the ends repeat. Each row of
// the result adds up whole rows of the source.
void box_pass_down(const PixelImage& from, PixelImage& to, int r,
                   std::vector<std::uint16_t>& sums) {
    const std::size_t lanes = static_cast<std::size_t>(from.width) * 4;
    sums.resize(lanes);
    for (int y = 0; y < from.height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int k = -r; k <= r; ++k) {
            const std::uint8_t* in = bytes_of(from, std::clamp(y + k, 0, from.height - 1));
            for (std::size_t i = 0; i < lanes; ++i) {
                sums[i] = static_cast<std::uint16_t>(sums[i] + in[i]);
            }
        }
        window_means(sums.data(), lanes, r, bytes_of(to, y));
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
    // The sampled rows of each shrunk row are first added up whole, byte by byte, then each
    // pixel of the copy adds up its sampled columns of that sum.
    const int first = columns.front(), last = columns.back();
    const std::size_t span = static_cast<std::size_t>(last - first + 1) * 4;
    std::vector<std::uint16_t> sums(std::max(span, static_cast<std::size_t>(w) * 4));
    PixelImage small(w, h);
    for (int y = 0; y < h; ++y) {
        std::array<const std::uint8_t*, samples> rows{};
        for (int j = 0; j < samples; ++j) {
            const float at = top + (static_cast<float>(y) + (j + 0.5f) / samples) * step_y;
            rows[static_cast<std::size_t>(j)] =
                bytes_of(source, std::clamp(static_cast<int>(at), 0, source.height - 1)) +
                static_cast<std::ptrdiff_t>(first) * 4;
        }
        std::uint16_t* added = sums.data();
        for (std::size_t i = 0; i < span; ++i) {
            std::uint16_t sum = 0;
            for (const std::uint8_t* row : rows) {
                sum = static_cast<std::uint16_t>(sum + row[i]);
            }
            added[i] = sum;
        }
        std::uint8_t* out = bytes_of(small, y);
        const int* column = columns.data();
        for (int x = 0; x < w; ++x, column += samples) {
            // A pixel's four channels as the 16-bit quarters of a word: 16 samples of 255 stay
            // within each.
            std::uint64_t sum = 0;
            for (int i = 0; i < samples; ++i) {
                std::uint64_t pixel = 0;
                std::memcpy(&pixel, sums.data() + static_cast<std::size_t>(column[i] - first) * 4,
                            sizeof pixel);
                sum += pixel;
            }
            sum = ((sum + 0x0008000800080008u) / count) & 0x00FF00FF00FF00FFu;
            std::uint16_t channels[4];
            std::memcpy(channels, &sum, sizeof channels);
            for (int c = 0; c < 4; ++c) {
                out[x * 4 + c] = static_cast<std::uint8_t>(channels[c]);
            }
        }
    }
    // Two box passes each way come close to a Gaussian of the whole radius.
    const int r = std::max(1, static_cast<int>(std::lround(std::min(radius, small_radius) / 1.5f)));
    PixelImage spare(w, h);
    for (int pass = 0; pass < 2; ++pass) {
        box_pass_across(small, spare, r, sums);
        box_pass_down(spare, small, r, sums);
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
