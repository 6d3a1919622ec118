#include "platform/render/effects.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tavo::render {

namespace {

struct Channels {
    int a, r, g, b;
};

Channels split(std::uint32_t pixel) {
    return {static_cast<int>(pixel >> 24), static_cast<int>((pixel >> 16) & 0xff),
            static_cast<int>((pixel >> 8) & 0xff), static_cast<int>(pixel & 0xff)};
}

std::uint32_t join(int a, int r, int g, int b) {
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
           static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
}

// The toned colour of a premultiplied pixel, each channel kept at most its alpha.
Channels toned(const Channels& c, ToneMode mode) {
    switch (mode) {
        case ToneMode::Grayscale: {
            const int y = (77 * c.r + 150 * c.g + 29 * c.b + 128) >> 8;
            return {c.a, y, y, y};
        }
        case ToneMode::Sepia: {
            const int r = (101 * c.r + 197 * c.g + 48 * c.b + 128) >> 8;
            const int g = (89 * c.r + 176 * c.g + 43 * c.b + 128) >> 8;
            const int b = (70 * c.r + 137 * c.g + 34 * c.b + 128) >> 8;
            return {c.a, std::min(r, c.a), std::min(g, c.a), std::min(b, c.a)};
        }
        case ToneMode::Negative:
            return {c.a, c.a - c.r, c.a - c.g, c.a - c.b};
    }
    return c;
}

}  // namespace

void apply_tone(std::uint32_t* pixels, int stride, const PixelBox& box, const Tone& tone) {
    const int level = static_cast<int>(std::lround(clamp_unit(tone.level) * 256.0f));
    if (level == 0 || box.empty()) {
        return;
    }
    for (int y = box.top; y < box.bottom; ++y) {
        std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = box.left; x < box.right; ++x) {
            const std::uint32_t pixel = row[x];
            if (pixel == 0) {
                continue;
            }
            const Channels c = split(pixel);
            const Channels t = toned(c, tone.mode);
            row[x] = join(c.a, c.r + (((t.r - c.r) * level) >> 8),
                          c.g + (((t.g - c.g) * level) >> 8), c.b + (((t.b - c.b) * level) >> 8));
        }
    }
}

void apply_gradient(std::uint32_t* pixels, int stride, const PixelBox& box,
                    const Gradient& gradient, const Affine2D& transform, const Rectangle& area) {
    if (box.empty() || area.empty() || !transform.invertible()) {
        return;
    }
    // 256 steps between the two colours, as 0..256 factors per premultiplied channel.
    constexpr int steps = 256;
    std::array<std::array<int, 4>, steps> factors{};
    for (int i = 0; i < steps; ++i) {
        const float t = static_cast<float>(i) / (steps - 1);
        auto mix = [t](float a, float b) { return clamp_unit(a + (b - a) * t); };
        const float alpha = mix(gradient.first.a, gradient.second.a);
        auto factor = [](float value) { return static_cast<int>(std::lround(value * 256.0f)); };
        factors[i] = {factor(alpha), factor(mix(gradient.first.r, gradient.second.r) * alpha),
                      factor(mix(gradient.first.g, gradient.second.g) * alpha),
                      factor(mix(gradient.first.b, gradient.second.b) * alpha)};
    }
    // The blend parameter is affine in the pixel position: t = base + along_x x + along_y y.
    const double radians = gradient.rotation * 3.14159265358979323846 / 180.0;
    const double dx = std::cos(radians), dy = std::sin(radians);
    const double extent = std::abs(dx) + std::abs(dy);
    const Affine2D to_local = transform.inverse();
    // u, v in area fractions of a buffer position p: affine too.
    auto parameter = [&](double px, double py) {
        const Vector2 local = to_local.apply(px, py);
        const double u = (local.x - area.x) / area.width - 0.5 - gradient.offset_2d.x;
        const double v = (local.y - area.y) / area.height - 0.5 - gradient.offset_2d.y;
        return (u * dx + v * dy) / extent + 0.5 - gradient.offset;
    };
    const double origin = parameter(0.5, 0.5);
    const double along_x = parameter(1.5, 0.5) - origin;
    const double along_y = parameter(0.5, 1.5) - origin;
    for (int y = box.top; y < box.bottom; ++y) {
        std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        double t = origin + along_y * y + along_x * box.left;
        for (int x = box.left; x < box.right; ++x, t += along_x) {
            const std::uint32_t pixel = row[x];
            if (pixel == 0) {
                continue;
            }
            const int index = static_cast<int>(std::clamp(t, 0.0, 1.0) * (steps - 1) + 0.5);
            const auto& f = factors[index];
            const Channels c = split(pixel);
            row[x] =
                join((c.a * f[0]) >> 8, (c.r * f[1]) >> 8, (c.g * f[2]) >> 8, (c.b * f[3]) >> 8);
        }
    }
}

void quantise_565(std::uint32_t* pixels, int stride, const PixelBox& box) {
    // One table per channel width turns the work into three look-ups a pixel.
    std::array<std::uint8_t, 256> five{}, six{};
    for (std::uint32_t value = 0; value < 256; ++value) {
        const std::uint32_t q = quantise_565(value << 16 | value << 8 | value);
        five[value] = static_cast<std::uint8_t>(q & 0xff);
        six[value] = static_cast<std::uint8_t>((q >> 8) & 0xff);
    }
    for (int y = box.top; y < box.bottom; ++y) {
        std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = box.left; x < box.right; ++x) {
            const std::uint32_t pixel = row[x];
            row[x] = 0xff000000u | static_cast<std::uint32_t>(five[(pixel >> 16) & 0xff]) << 16 |
                     static_cast<std::uint32_t>(six[(pixel >> 8) & 0xff]) << 8 | five[pixel & 0xff];
        }
    }
}

}  // namespace tavo::render
