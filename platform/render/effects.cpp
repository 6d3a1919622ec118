#include "platform/render/effects.hpp"
#include "platform/render/pixel_lanes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

// Eight-pixel vectors pass between functions of this file only, so the note that their passing
// convention differs with AVX concerns no caller elsewhere.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tavo::render {

namespace {

using lanes::Bytes;
using lanes::Lanes;
using lanes::narrow;
using lanes::widen;

using Eight = std::uint32_t __attribute__((vector_size(32)));
using EightChannels = std::uint16_t __attribute__((vector_size(16)));

// Tone on any number of pixels at once: `Word` holds pixels, `Channel` one channel of as many
// pixels. Every step stays within 16 bits, so the eight-at-once and the one-at-a-time forms give
// the same values. Channels stay at most their alpha, so transparent pixels stay transparent.
template <ToneMode mode, typename Word, typename Channel>
inline __attribute__((always_inline)) Word tone_pixels(Word pixels, Channel level) {
    auto channel = [&](int shift) {
        if constexpr (std::is_same_v<Word, std::uint32_t>) {
            return static_cast<Channel>((pixels >> shift) & 0xff);
        } else {
            return __builtin_convertvector((pixels >> shift) & 0xff, Channel);
        }
    };
    auto widen = [](Channel value) {
        if constexpr (std::is_same_v<Word, std::uint32_t>) {
            return static_cast<Word>(value);
        } else {
            return __builtin_convertvector(value, Word);
        }
    };
    auto at_most = [](Channel value, Channel limit) {
        if constexpr (std::is_same_v<Word, std::uint32_t>) {
            return std::min(value, limit);
        } else {
            return value < limit ? value : limit;
        }
    };
    const Channel a = channel(24), r = channel(16), g = channel(8), b = channel(0);
    Channel tr, tg, tb;
    if constexpr (mode == ToneMode::Grayscale) {
        tr = tg = tb = static_cast<Channel>((77 * r + 150 * g + 29 * b + 128) >> 8);
    } else if constexpr (mode == ToneMode::Sepia) {
        tr = at_most(static_cast<Channel>((50 * r + 98 * g + 24 * b + 64) >> 7), a);
        tg = at_most(static_cast<Channel>((45 * r + 88 * g + 21 * b + 64) >> 7), a);
        tb = at_most(static_cast<Channel>((35 * r + 68 * g + 17 * b + 64) >> 7), a);
    } else {
        tr = static_cast<Channel>(a - r);
        tg = static_cast<Channel>(a - g);
        tb = static_cast<Channel>(a - b);
    }
    const Channel keep = static_cast<Channel>(256 - level);
    auto mix = [&](Channel from, Channel to) {
        return static_cast<Channel>((from * keep + to * level) >> 8);
    };
    return widen(a) << 24 | widen(mix(r, tr)) << 16 | widen(mix(g, tg)) << 8 | widen(mix(b, tb));
}

template <ToneMode mode>
inline __attribute__((always_inline)) void tone_rows(std::uint32_t* pixels, int stride,
                                                     const PixelBox& box, int level) {
    const auto one_level = static_cast<std::uint16_t>(level);
    const EightChannels eight_levels = one_level - EightChannels{};
    for (int y = box.top; y < box.bottom; ++y) {
        std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        int x = box.left;
        for (; x + 8 <= box.right; x += 8) {
            std::uint64_t words[4];
            std::memcpy(words, row + x, sizeof words);
            if ((words[0] | words[1] | words[2] | words[3]) == 0) {
                continue;  // transparent pixels keep no colour to tone
            }
            Eight eight;
            std::memcpy(&eight, words, sizeof eight);
            eight = tone_pixels<mode>(eight, eight_levels);
            std::memcpy(row + x, &eight, sizeof eight);
        }
        for (; x < box.right; ++x) {
            row[x] = tone_pixels<mode>(row[x], one_level);
        }
    }
}

// The same rows for AVX2, where eight pixels fit one register.
template <ToneMode mode>
__attribute__((target("avx2"))) void tone_rows_avx2(std::uint32_t* pixels, int stride,
                                                    const PixelBox& box, int level) {
    tone_rows<mode>(pixels, stride, box, level);
}

template <ToneMode mode>
void tone_rows_here(std::uint32_t* pixels, int stride, const PixelBox& box, int level) {
    lanes::processor_has_avx2() ? tone_rows_avx2<mode>(pixels, stride, box, level)
                                : tone_rows<mode>(pixels, stride, box, level);
}

}  // namespace

void apply_tone(std::uint32_t* pixels, int stride, const PixelBox& box, const Tone& tone) {
    const int level = static_cast<int>(std::lround(clamp_unit(tone.level) * 256.0f));
    if (level == 0 || box.empty()) {
        return;
    }
    switch (tone.mode) {
        case ToneMode::Grayscale:
            tone_rows_here<ToneMode::Grayscale>(pixels, stride, box, level);
            break;
        case ToneMode::Sepia:
            tone_rows_here<ToneMode::Sepia>(pixels, stride, box, level);
            break;
        case ToneMode::Negative:
            tone_rows_here<ToneMode::Negative>(pixels, stride, box, level);
            break;
    }
}

namespace {

// Eight pixels' channels as 16-bit lanes, and eight blend parameters.
using WideChannels = std::uint16_t __attribute__((vector_size(64)));
using EightBytes = std::uint8_t __attribute__((vector_size(32)));
using EightPositions = double __attribute__((vector_size(64)));
using EightSteps = std::int32_t __attribute__((vector_size(32)));

constexpr int gradient_steps = 256;

// Where the gradient's blend parameter stands at a pixel: t = origin + along_x x + along_y y.
struct GradientRows {
    std::array<std::uint64_t, gradient_steps> factors;  // (b, g, r, a) factors 0..256 a step
    double origin, along_x, along_y;
};

inline __attribute__((always_inline)) int gradient_step(double t) {
    return static_cast<int>(std::clamp(t, 0.0, 1.0) * (gradient_steps - 1) + 0.5);
}

// Each pixel's channels times its step's factors, eight pixels at a time. The steps are found
// with the same double arithmetic as one at a time, so the two forms agree to the bit.
inline __attribute__((always_inline)) void gradient_rows(std::uint32_t* pixels, int stride,
                                                         const PixelBox& box,
                                                         const GradientRows& g) {
    const EightPositions lane = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int y = box.top; y < box.bottom; ++y) {
        std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        const double start = g.origin + g.along_y * y;
        int x = box.left;
        for (; x + 8 <= box.right; x += 8) {
            std::uint64_t words[4];
            std::memcpy(words, row + x, sizeof words);
            if ((words[0] | words[1] | words[2] | words[3]) == 0) {
                continue;  // layers are mostly empty around what they hold
            }
            EightPositions t = start + g.along_x * (lane + static_cast<double>(x));
            t = t < 0.0 ? 0.0 : t;
            t = t > 1.0 ? 1.0 : t;
            const EightSteps step =
                __builtin_convertvector(t * (gradient_steps - 1) + 0.5, EightSteps);
            std::uint64_t chosen[8];
            for (int k = 0; k < 8; ++k) {
                chosen[k] = g.factors[static_cast<std::size_t>(step[k])];
            }
            WideChannels factors;
            std::memcpy(&factors, chosen, sizeof factors);
            EightBytes bytes;
            std::memcpy(&bytes, row + x, sizeof bytes);
            const WideChannels channels = __builtin_convertvector(bytes, WideChannels);
            bytes = __builtin_convertvector((channels * factors) >> 8, EightBytes);
            std::memcpy(row + x, &bytes, sizeof bytes);
        }
        for (; x < box.right; ++x) {
            if (row[x] == 0) {
                continue;
            }
            Lanes f{};
            std::memcpy(&f,
                        &g.factors[static_cast<std::size_t>(gradient_step(start + g.along_x * x))],
                        sizeof(std::uint64_t));
            row[x] = static_cast<std::uint32_t>(narrow((widen(row[x]) * f) >> 8));
        }
    }
}

// The same rows for AVX2, where four positions or sixteen channels fit one register.
__attribute__((target("avx2"))) void gradient_rows_avx2(std::uint32_t* pixels, int stride,
                                                        const PixelBox& box,
                                                        const GradientRows& g) {
    gradient_rows(pixels, stride, box, g);
}

void gradient_rows_baseline(std::uint32_t* pixels, int stride, const PixelBox& box,
                            const GradientRows& g) {
    gradient_rows(pixels, stride, box, g);
}

}  // namespace

void apply_gradient(std::uint32_t* pixels, int stride, const PixelBox& box,
                    const Gradient& gradient, const Affine2D& transform, const Rectangle& area) {
    if (box.empty() || area.empty() || !transform.invertible()) {
        return;
    }
    // 256 steps between the two colours, as 0..256 factors per premultiplied channel, kept as
    // four 16-bit lanes in pixel byte order (b, g, r, a).
    GradientRows rows{};
    for (int i = 0; i < gradient_steps; ++i) {
        const float t = static_cast<float>(i) / (gradient_steps - 1);
        auto mix = [t](float a, float b) { return clamp_unit(a + (b - a) * t); };
        const float alpha = mix(gradient.first.a, gradient.second.a);
        auto factor = [](float value) {
            return static_cast<std::uint64_t>(std::lround(value * 256.0f));
        };
        rows.factors[static_cast<std::size_t>(i)] =
            factor(mix(gradient.first.b, gradient.second.b) * alpha) |
            factor(mix(gradient.first.g, gradient.second.g) * alpha) << 16 |
            factor(mix(gradient.first.r, gradient.second.r) * alpha) << 32 | factor(alpha) << 48;
    }
    // The blend parameter is affine in the pixel position.
    const double radians = gradient.rotation * 3.14159265358979323846 / 180.0;
    const double dx = std::cos(radians), dy = std::sin(radians);
    const double extent = std::abs(dx) + std::abs(dy);
    const Affine2D to_local = transform.inverse();
    auto parameter = [&](double px, double py) {
        const Vector2 local = to_local.apply(px, py);
        const double u = (local.x - area.x) / area.width - 0.5 - gradient.offset_2d.x;
        const double v = (local.y - area.y) / area.height - 0.5 - gradient.offset_2d.y;
        return (u * dx + v * dy) / extent + 0.5 - gradient.offset;
    };
    rows.origin = parameter(0.5, 0.5);
    rows.along_x = parameter(1.5, 0.5) - rows.origin;
    rows.along_y = parameter(0.5, 1.5) - rows.origin;
    lanes::processor_has_avx2() ? gradient_rows_avx2(pixels, stride, box, rows)
                                : gradient_rows_baseline(pixels, stride, box, rows);
}

void apply_lighting(std::uint32_t* pixels, int stride, const PixelBox& box,
                    const Lighting& lighting, const Affine2D& transform) {
    if (box.empty()) {
        return;
    }
    struct Placed {
        float x, y, inverse_r2, r, g, b;
    };
    const double scale = std::sqrt(std::abs(transform.determinant()));
    std::vector<Placed> lights;
    for (const PointLight& light : lighting.lights) {
        const double radius = light.radius * scale;
        const float strength = std::max(0.0f, light.intensity) * clamp_unit(light.colour.a);
        if (!(radius > 0) || !(strength > 0) || !std::isfinite(radius)) {
            continue;
        }
        const Vector2 centre = transform.apply(light.centre.x, light.centre.y);
        lights.push_back({centre.x, centre.y, static_cast<float>(1 / (radius * radius)),
                          clamp_unit(light.colour.r) * strength,
                          clamp_unit(light.colour.g) * strength,
                          clamp_unit(light.colour.b) * strength});
    }
    const float ambient_r = clamp_unit(lighting.ambient.r);
    const float ambient_g = clamp_unit(lighting.ambient.g);
    const float ambient_b = clamp_unit(lighting.ambient.b);
    for (int y = box.top; y < box.bottom; ++y) {
        std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = box.left; x < box.right; ++x) {
            const std::uint32_t pixel = row[x];
            if (pixel == 0) {
                continue;
            }
            float light_r = ambient_r, light_g = ambient_g, light_b = ambient_b;
            for (const Placed& light : lights) {
                const float dx = x + 0.5f - light.x, dy = y + 0.5f - light.y;
                const float q = (dx * dx + dy * dy) * light.inverse_r2;
                if (q < 1) {
                    const float falloff = (1 - q) * (1 - q);
                    light_r += light.r * falloff;
                    light_g += light.g * falloff;
                    light_b += light.b * falloff;
                }
            }
            const float a = static_cast<float>(pixel >> 24);
            auto lit = [a](std::uint32_t channel, float light) {
                return static_cast<std::uint32_t>(
                    std::min(a, static_cast<float>(channel) * light + 0.5f));
            };
            row[x] = (pixel & 0xff000000u) | lit((pixel >> 16) & 0xff, light_r) << 16 |
                     lit((pixel >> 8) & 0xff, light_g) << 8 | lit(pixel & 0xff, light_b);
        }
    }
}

namespace {

// Eight pixels at once as sixteen 16-bit lanes, each pixel's blue and green in one lane and
// red and alpha in the next: the even bytes (blue, red) and the odd ones (green; alpha is
// dropped) are narrowed side by side. The same arithmetic as quantise_565 of one pixel, with
// x / 255 as (x + 1 + (x >> 8)) >> 8, exact for the sizes here (at most 63 x 255 + 127).
[[gnu::always_inline]] inline void quantise_eight(std::uint32_t* eight_pixels) {
    using Lanes16 = std::uint16_t __attribute__((vector_size(32)));
    Lanes16 pixels;
    std::memcpy(&pixels, eight_pixels, sizeof pixels);
    auto narrow = [](Lanes16 x) { return static_cast<Lanes16>((x + 1 + (x >> 8)) >> 8); };
    // Blue and red: 32 levels each.
    const Lanes16 blue_red = narrow((pixels & 0xff) * 31 + 127);
    // Green: 64 levels (the alpha lanes compute alongside and are replaced).
    const Lanes16 green = narrow((pixels >> 8) * 63 + 127);
    const Lanes16 wide_blue_red = (blue_red << 3) | (blue_red >> 2);
    const Lanes16 wide_green = (green << 2) | (green >> 4);
    // Green into the blue lanes' high bytes, opaque alpha into the red lanes'.
    const Lanes16 blue_lanes = {0xffff, 0, 0xffff, 0, 0xffff, 0, 0xffff, 0,
                                0xffff, 0, 0xffff, 0, 0xffff, 0, 0xffff, 0};
    const Lanes16 opaque = ~blue_lanes & 0xff00;
    pixels = wide_blue_red | ((wide_green << 8) & blue_lanes) | opaque;
    std::memcpy(eight_pixels, &pixels, sizeof pixels);
}

[[gnu::always_inline]] inline void quantise_rows(std::uint32_t* pixels, int stride,
                                                 const PixelBox& box) {
    for (int y = box.top; y < box.bottom; ++y) {
        std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        int x = box.left;
        for (; x + 8 <= box.right; x += 8) {
            quantise_eight(row + x);
        }
        for (; x < box.right; ++x) {
            row[x] = quantise_565(row[x]);
        }
    }
}

// The same rows for AVX2, where eight pixels fit one register.
__attribute__((target("avx2"))) void quantise_rows_avx2(std::uint32_t* pixels, int stride,
                                                        const PixelBox& box) {
    quantise_rows(pixels, stride, box);
}

void quantise_rows_baseline(std::uint32_t* pixels, int stride, const PixelBox& box) {
    quantise_rows(pixels, stride, box);
}

}  // namespace

void quantise_565(std::uint32_t* pixels, int stride, const PixelBox& box) {
    if (lanes::processor_has_avx2()) {
        quantise_rows_avx2(pixels, stride, box);
    } else {
        quantise_rows_baseline(pixels, stride, box);
    }
}

}  // namespace tavo::render
