/*
 * Blends a block of premultiplied pixels, alpha in the top byte, over a rectangle of a canvas,
 * with one coverage value fading the whole block. The entry point rejects empty work, then picks
 * one of two wrappers around the same row loop according to the processor. That loop handles eight
 * pixels at a time and finishes each row with scalar helpers that use the same rounding, so a
 * pixel's result does not depend on which path it took.
 */
#include "platform/render/lay_over.hpp"

#include <algorithm>
#include <cstring>

#include "platform/render/pixel_lanes.hpp"

// Eight-pixel vectors pass only into always-inlined functions of this file, so the note that
// their passing convention differs with AVX concerns no real call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tavo::render {

namespace {

using EightPixelBytes = std::uint8_t __attribute__((vector_size(32)));
using EightPixelChannels = std::uint16_t __attribute__((vector_size(64)));

// x * a / 255 per channel, rounded as pixman rounds: t = x * a + 128; (t + (t >> 8)) >> 8.
[[gnu::always_inline]] inline EightPixelChannels multiply(EightPixelChannels x,
                                                          EightPixelChannels a) {
    // Sixteen bits are enough: the largest product gives 255 * 255 + 128 = 65153, and adding its
    // high byte, 254, makes 65407.
    const EightPixelChannels t = x * a + 128;
    return (t + (t >> 8)) >> 8;
}

inline std::uint32_t multiply_one(std::uint32_t pixel, std::uint32_t a) {
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t t = ((pixel >> shift) & 0xff) * a + 128;
        result |= ((t + (t >> 8)) >> 8) << shift;
    }
    return result;
}

// A zero alpha with non-zero colour keeps all of the pixel below and adds to it, so the sum can
// pass 255 and is clamped per channel to stop a carry into the next one.
inline std::uint32_t over_one(std::uint32_t source, std::uint32_t below) {
    const std::uint32_t rest = multiply_one(below, 255 - (source >> 24));
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t sum = ((source >> shift) & 0xff) + ((rest >> shift) & 0xff);
        result |= std::min<std::uint32_t>(sum, 255) << shift;
    }
    return result;
}

// Forced inline so that each wrapper compiles its own copy for its own instruction set. Nothing is
// clipped here: the area must already lie inside the canvas.
[[gnu::always_inline]] inline void lay_rows(const Canvas& canvas, const PixelBox& area,
                                            const std::uint32_t* source, std::size_t source_stride,
                                            int coverage) {
    const auto cover = static_cast<std::uint32_t>(std::clamp(coverage, 0, 255));
    const EightPixelChannels covers = EightPixelChannels{} + static_cast<std::uint16_t>(cover);
    const EightPixelChannels full = EightPixelChannels{} + 255;
    const int width = area.width();
    for (int y = area.top; y < area.bottom; ++y) {
        // The source starts at the area's top left corner, while canvas rows count from the canvas
        // origin.
        const std::uint32_t* from = source + static_cast<std::size_t>(y - area.top) * source_stride;
        std::uint32_t* row =
            canvas.pixels + static_cast<std::ptrdiff_t>(y) * canvas.stride + area.left;
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            // Two pixels a word: transparent groups are skipped, opaque ones copied.
            std::uint64_t words[4];
            std::memcpy(words, from + x, sizeof words);
            const std::uint64_t any = words[0] | words[1] | words[2] | words[3];
            if (any == 0) {
                continue;
            }
            constexpr std::uint64_t alphas = 0xff000000ff000000u;
            // The AND keeps all alpha bits only if all eight pixels have alpha 255.
            const std::uint64_t opaque = words[0] & words[1] & words[2] & words[3] & alphas;
            if (opaque == alphas && cover == 255) {
                std::memcpy(row + x, words, sizeof words);
                continue;
            }
            EightPixelBytes bytes;
            std::memcpy(&bytes, words, sizeof bytes);
            EightPixelChannels laid = __builtin_convertvector(bytes, EightPixelChannels);
            if (cover != 255) {
                laid = multiply(laid, covers);
            }
            // Spreads each pixel's alpha over its four channels. It is read after coverage is
            // applied, so an opaque pixel at coverage 128 has alpha 128 and leaves 127/255 of what
            // is below.
            const EightPixelChannels alpha = __builtin_shufflevector(
                laid, laid, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 19, 19, 19, 19,
                23, 23, 23, 23, 27, 27, 27, 27, 31, 31, 31, 31);
            EightPixelBytes below_bytes;
            std::memcpy(&below_bytes, row + x, sizeof below_bytes);
            const EightPixelChannels below =
                __builtin_convertvector(below_bytes, EightPixelChannels);
            EightPixelChannels sum = laid + multiply(below, full - alpha);
            // Clamp before narrowing, which keeps only the low byte: 260 would become 4.
            sum = sum < full ? sum : full;
            const EightPixelBytes result = __builtin_convertvector(sum, EightPixelBytes);
            std::memcpy(row + x, &result, sizeof result);
        }
        // Takes the last width % 8 pixels; a width of 19 leaves three.
        for (; x < width; ++x) {
            std::uint32_t pixel = from[x];
            if (pixel == 0) {
                continue;
            }
            if (cover != 255) {
                pixel = multiply_one(pixel, cover);
            }
            row[x] = over_one(pixel, row[x]);
        }
    }
}

// May run only after the processor check in lay_over, since it can contain AVX2 instructions.
__attribute__((target("avx2"))) void lay_rows_avx2(const Canvas& canvas, const PixelBox& area,
                                                   const std::uint32_t* source,
                                                   std::size_t source_stride, int coverage) {
    lay_rows(canvas, area, source, source_stride, coverage);
}

void lay_rows_baseline(const Canvas& canvas, const PixelBox& area, const std::uint32_t* source,
                       std::size_t source_stride, int coverage) {
    lay_rows(canvas, area, source, source_stride, coverage);
}

}  // namespace

void lay_over(const Canvas& canvas, const PixelBox& area, const std::uint32_t* source,
              std::size_t source_stride, int coverage) {
    // Coverage above 255 is let through here and clamped to 255 in the row loop.
    if (area.empty() || coverage <= 0) {
        return;
    }
    if (lanes::processor_has_avx2()) {
        lay_rows_avx2(canvas, area, source, source_stride, coverage);
    } else {
        lay_rows_baseline(canvas, area, source, source_stride, coverage);
    }
}

}  // namespace tavo::render
