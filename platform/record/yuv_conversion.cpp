#include "platform/record/yuv_conversion.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

namespace tavo {
namespace {

// BT.601 weights (Kr 0.299, Kb 0.114) scaled to the limited range: 219 steps of luma and 224 of
// chroma for 255 of each primary.
constexpr double luma_scale = 219.0 / 255.0;
constexpr double chroma_scale = 224.0 / 255.0;
constexpr int fraction_bits = 16;

constexpr int fixed(double value) {
    const double scaled = value * (1 << fraction_bits);
    return static_cast<int>(scaled + (scaled >= 0 ? 0.5 : -0.5));
}

constexpr int y_red = fixed(0.299 * luma_scale);
constexpr int y_green = fixed(0.587 * luma_scale);
constexpr int y_blue = fixed(0.114 * luma_scale);
constexpr int y_offset = (16 << fraction_bits) + (1 << (fraction_bits - 1));

// Each chroma sample weighs the two pixels of its column pair alike and four rows 1:3:3:1 (the
// two of its block and one either side, the picture's edge rows standing in for the missing
// ones): sixteen weights in all, hence four more fraction bits. The green weight is what makes
// the three sum to zero, so that every grey has neutral chroma exactly.
constexpr int u_red = fixed(-0.299 / 1.772 * chroma_scale);
constexpr int u_blue = fixed(0.5 * chroma_scale);
constexpr int u_green = -u_red - u_blue;
constexpr int v_red = fixed(0.5 * chroma_scale);
constexpr int v_blue = fixed(-0.114 / 1.402 * chroma_scale);
constexpr int v_green = -v_red - v_blue;
constexpr int chroma_bits = fraction_bits + 4;
constexpr int chroma_offset = (128 << chroma_bits) + (1 << (chroma_bits - 1));
constexpr int weighted_maximum = 16 * 255;

static_assert(((255 * (y_red + y_green + y_blue) + y_offset) >> fraction_bits) == 235,
              "white must give 235");
static_assert(weighted_maximum * (u_blue - u_red - u_green) + chroma_offset < (1 << 30) &&
                  weighted_maximum * (v_red - v_green - v_blue) + chroma_offset < (1 << 30),
              "weighted sums fit in 32 bits");

// One pixel's luma and one chroma sample, for the columns the vectors leave over. The
// vector loops below compute exactly the same expressions.
inline std::uint8_t luma_of(std::uint32_t pixel) {
    const std::uint32_t red = (pixel >> 16) & 0xFF;
    const std::uint32_t green = (pixel >> 8) & 0xFF;
    const std::uint32_t blue = pixel & 0xFF;
    return static_cast<std::uint8_t>((red * y_red + green * y_green + blue * y_blue + y_offset) >>
                                     fraction_bits);
}

// rows: the four rows of the filter, the block's own two in the middle.
inline void chroma_of_pair(const std::uint32_t* const rows[4], int x, std::uint8_t* u,
                           std::uint8_t* v) {
    int red = 0;
    int green = 0;
    int blue = 0;
    for (int row = 0; row < 4; ++row) {
        const int weight = row == 0 || row == 3 ? 1 : 3;
        for (const std::uint32_t pixel : {rows[row][x], rows[row][x + 1]}) {
            red += weight * static_cast<int>((pixel >> 16) & 0xFF);
            green += weight * static_cast<int>((pixel >> 8) & 0xFF);
            blue += weight * static_cast<int>(pixel & 0xFF);
        }
    }
    *u = static_cast<std::uint8_t>(
        (red * u_red + green * u_green + blue * u_blue + chroma_offset) >> chroma_bits);
    *v = static_cast<std::uint8_t>(
        (red * v_red + green * v_green + blue * v_blue + chroma_offset) >> chroma_bits);
}

using Words = std::uint32_t __attribute__((vector_size(32)));
using SignedWords = std::int32_t __attribute__((vector_size(32)));
using Bytes8 = std::uint8_t __attribute__((vector_size(8)));
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Bytes32 = std::uint8_t __attribute__((vector_size(32)));

// Eight pixels per vector; the loop takes sixteen columns of two rows at a time, which give
// sixteen luma bytes per row and eight chroma samples.
constexpr int block_columns = 16;

#define TAVO_ALWAYS_INLINE inline __attribute__((always_inline))

// The helpers take their vectors by reference: passing them by value would give the baseline
// path a different calling convention from the AVX2 one.
TAVO_ALWAYS_INLINE void load_words(const std::uint32_t* from, Words& words) {
    std::memcpy(&words, from, sizeof words);
}

TAVO_ALWAYS_INLINE void luma_words(const Words& pixels, Words& luma) {
    const Words red = (pixels >> 16) & 0xFF;
    const Words green = (pixels >> 8) & 0xFF;
    const Words blue = pixels & 0xFF;
    luma = (red * y_red + green * y_green + blue * y_blue + y_offset) >> fraction_bits;
}

TAVO_ALWAYS_INLINE void store_luma(std::uint8_t* to, const Words& left, const Words& right) {
    Words first;
    Words second;
    luma_words(left, first);
    luma_words(right, second);
    // Each word holds a value under 256. clang narrows the sixteen words with two packs; GCC 12
    // makes better code of picking out the lowest bytes.
#if defined(__clang__)
    using Words16 = std::uint32_t __attribute__((vector_size(64)));
    const Words16 both = __builtin_shufflevector(first, second, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                                 11, 12, 13, 14, 15);
    const Bytes16 bytes = __builtin_convertvector(both, Bytes16);
#else
    const Bytes32 first_bytes = (Bytes32)first;
    const Bytes32 second_bytes = (Bytes32)second;
    const Bytes16 bytes = __builtin_shufflevector(first_bytes, second_bytes, 0, 4, 8, 12, 16, 20,
                                                  24, 28, 32, 36, 40, 44, 48, 52, 56, 60);
#endif
    std::memcpy(to, &bytes, sizeof bytes);
}

TAVO_ALWAYS_INLINE void store_chroma(std::uint8_t* to, const SignedWords& value) {
    const Bytes32 words = (Bytes32)(value >> chroma_bits);
    const Bytes8 bytes = __builtin_shufflevector(words, words, 0, 4, 8, 12, 16, 20, 24, 28);
    std::memcpy(to, &bytes, sizeof bytes);
}

// Blue and red side by side in 16-bit fields, or green with alpha above it: the weighted pixels
// of a chroma sample (at most 16 x 255) add up without carrying into each other.
constexpr std::uint32_t fields = 0x00FF00FF;

TAVO_ALWAYS_INLINE void weighted_fields(const Words& before, const Words& top, const Words& bottom,
                                        const Words& after, int shift, Words& sum) {
    const Words middle = ((top >> shift) & fields) + ((bottom >> shift) & fields);
    sum = ((before >> shift) & fields) + middle + middle + middle + ((after >> shift) & fields);
}

TAVO_ALWAYS_INLINE void pair_sums(const Words& left, const Words& right, Words& sums) {
    sums = __builtin_shufflevector(left, right, 0, 2, 4, 6, 8, 10, 12, 14) +
           __builtin_shufflevector(left, right, 1, 3, 5, 7, 9, 11, 13, 15);
}

// Rows 2j and 2j + 1 of the picture into the same rows of Y and row j of U and V. rows holds
// the row above the pair, the pair, and the row below it.
TAVO_ALWAYS_INLINE void convert_row_pair(const std::uint32_t* const rows[4], int width,
                                         std::uint8_t* y_top, std::uint8_t* y_bottom,
                                         std::uint8_t* u, std::uint8_t* v) {
    int x = 0;
    for (; x + block_columns <= width; x += block_columns) {
        // Left and right halves of sixteen columns in the four rows.
        Words before_left;
        Words before_right;
        Words top_left;
        Words top_right;
        Words bottom_left;
        Words bottom_right;
        Words after_left;
        Words after_right;
        load_words(rows[0] + x, before_left);
        load_words(rows[0] + x + 8, before_right);
        load_words(rows[1] + x, top_left);
        load_words(rows[1] + x + 8, top_right);
        load_words(rows[2] + x, bottom_left);
        load_words(rows[2] + x + 8, bottom_right);
        load_words(rows[3] + x, after_left);
        load_words(rows[3] + x + 8, after_right);
        store_luma(y_top + x, top_left, top_right);
        store_luma(y_bottom + x, bottom_left, bottom_right);

        Words red_blue_left;
        Words red_blue_right;
        Words green_alpha_left;
        Words green_alpha_right;
        weighted_fields(before_left, top_left, bottom_left, after_left, 0, red_blue_left);
        weighted_fields(before_right, top_right, bottom_right, after_right, 0, red_blue_right);
        weighted_fields(before_left, top_left, bottom_left, after_left, 8, green_alpha_left);
        weighted_fields(before_right, top_right, bottom_right, after_right, 8, green_alpha_right);
        Words red_blue_sums;
        Words green_alpha_sums;
        pair_sums(red_blue_left, red_blue_right, red_blue_sums);
        pair_sums(green_alpha_left, green_alpha_right, green_alpha_sums);
        const SignedWords red = (SignedWords)(red_blue_sums >> 16);
        const SignedWords green = (SignedWords)(green_alpha_sums & 0xFFFF);
        const SignedWords blue = (SignedWords)(red_blue_sums & 0xFFFF);
        const SignedWords u_sum = red * u_red + green * u_green + blue * u_blue + chroma_offset;
        const SignedWords v_sum = red * v_red + green * v_green + blue * v_blue + chroma_offset;
        store_chroma(u + x / 2, u_sum);
        store_chroma(v + x / 2, v_sum);
    }
    for (; x < width; x += 2) {
        y_top[x] = luma_of(rows[1][x]);
        y_top[x + 1] = luma_of(rows[1][x + 1]);
        y_bottom[x] = luma_of(rows[2][x]);
        y_bottom[x + 1] = luma_of(rows[2][x + 1]);
        chroma_of_pair(rows, x, u + x / 2, v + x / 2);
    }
}

TAVO_ALWAYS_INLINE void convert_picture(const std::uint32_t* pixels, std::size_t stride_pixels,
                                        int width, int height, const YuvPlanes& planes) {
    const auto row_at = [&](int row) {
        return pixels + static_cast<std::size_t>(row) * stride_pixels;
    };
    for (int row = 0; row < height; row += 2) {
        const std::uint32_t* const rows[4] = {row_at(row > 0 ? row - 1 : 0), row_at(row),
                                              row_at(row + 1),
                                              row_at(row + 2 < height ? row + 2 : row + 1)};
        const auto line = [](std::uint8_t* plane, int line_size, int index) {
            return plane + static_cast<std::size_t>(index) * static_cast<std::size_t>(line_size);
        };
        convert_row_pair(rows, width, line(planes.y, planes.y_line_size, row),
                         line(planes.y, planes.y_line_size, row + 1),
                         line(planes.u, planes.u_line_size, row / 2),
                         line(planes.v, planes.v_line_size, row / 2));
    }
}

void convert_baseline(const std::uint32_t* pixels, std::size_t stride_pixels, int width, int height,
                      const YuvPlanes& planes) {
    convert_picture(pixels, stride_pixels, width, height, planes);
}

#if defined(__x86_64__) || defined(__i386__)
#define TAVO_HAS_AVX2_PATH 1
__attribute__((target("avx2"))) void convert_avx2(const std::uint32_t* pixels,
                                                  std::size_t stride_pixels, int width, int height,
                                                  const YuvPlanes& planes) {
    convert_picture(pixels, stride_pixels, width, height, planes);
}
#else
#define TAVO_HAS_AVX2_PATH 0
#endif

void check_arguments(const std::uint32_t* pixels, std::size_t stride_pixels, int width, int height,
                     const YuvPlanes& planes) {
    const auto size = std::to_string(width) + "x" + std::to_string(height);
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) {
        throw std::invalid_argument("yuv420 conversion needs a positive even size, not " + size);
    }
    if (pixels == nullptr || planes.y == nullptr || planes.u == nullptr || planes.v == nullptr) {
        throw std::invalid_argument("yuv420 conversion of " + size + " without pixels or planes");
    }
    if (stride_pixels < static_cast<std::size_t>(width)) {
        throw std::invalid_argument("yuv420 conversion: a row stride of " +
                                    std::to_string(stride_pixels) + " pixels is under the width " +
                                    std::to_string(width));
    }
    if (planes.y_line_size < width || planes.u_line_size < width / 2 ||
        planes.v_line_size < width / 2) {
        throw std::invalid_argument(
            "yuv420 conversion: plane line sizes " + std::to_string(planes.y_line_size) + ", " +
            std::to_string(planes.u_line_size) + ", " + std::to_string(planes.v_line_size) +
            " are too small for " + size);
    }
}

}  // namespace

bool vector_instructions_available(VectorInstructions instructions) {
    switch (instructions) {
        case VectorInstructions::baseline:
            return true;
        case VectorInstructions::avx2:
#if TAVO_HAS_AVX2_PATH
            return __builtin_cpu_supports("avx2");
#else
            return false;
#endif
    }
    return false;
}

VectorInstructions best_vector_instructions() {
    static const VectorInstructions best = vector_instructions_available(VectorInstructions::avx2)
                                               ? VectorInstructions::avx2
                                               : VectorInstructions::baseline;
    return best;
}

void convert_to_yuv420(const std::uint32_t* pixels, std::size_t stride_pixels, int width,
                       int height, const YuvPlanes& planes) {
    convert_to_yuv420(pixels, stride_pixels, width, height, planes, best_vector_instructions());
}

void convert_to_yuv420(const std::uint32_t* pixels, std::size_t stride_pixels, int width,
                       int height, const YuvPlanes& planes, VectorInstructions instructions) {
    check_arguments(pixels, stride_pixels, width, height, planes);
    if (!vector_instructions_available(instructions)) {
        throw std::invalid_argument("yuv420 conversion: this processor has no AVX2");
    }
#if TAVO_HAS_AVX2_PATH
    if (instructions == VectorInstructions::avx2) {
        convert_avx2(pixels, stride_pixels, width, height, planes);
        return;
    }
#endif
    convert_baseline(pixels, stride_pixels, width, height, planes);
}

}  // namespace tavo
