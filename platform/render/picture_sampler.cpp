#include "platform/render/picture_sampler.hpp"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/render/pixel_lanes.hpp"

// The 32-byte vectors below only pass between functions of this file that are always inlined,
// so the calling convention the compiler warns about never applies (see TAVO_ALWAYS_INLINE).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tavo::render {

namespace {

// Eight pixels at a time, one 32-bit lane each; the same lanes seen as sixteen 16-bit lanes
// (two channels of a pixel side by side) or as thirty-two bytes. The AVX2 build of the row
// loops keeps a vector in one register, the baseline build in two.
constexpr int group = 8;
using U32 = std::uint32_t __attribute__((vector_size(32)));
using I32 = std::int32_t __attribute__((vector_size(32)));
using U16 = std::uint16_t __attribute__((vector_size(32)));
using U8 = std::uint8_t __attribute__((vector_size(32)));

// Every function below that takes or returns those vectors is inlined: the row loops are
// built twice (AVX2 and baseline), and an out-of-line call between the two would disagree on
// how a 32-byte vector is passed.
#define TAVO_ALWAYS_INLINE inline __attribute__((always_inline))
#define TAVO_INLINE_LAMBDA __attribute__((always_inline))

constexpr std::uint32_t pair_mask = 0x00ff00ffu;

TAVO_ALWAYS_INLINE U32 load_group(const std::uint32_t* pixels) {
    U32 result;
    std::memcpy(&result, pixels, sizeof result);
    return result;
}

TAVO_ALWAYS_INLINE void store_group(std::uint32_t* pixels, const U32& value) {
    std::memcpy(pixels, &value, sizeof value);
}

TAVO_ALWAYS_INLINE I32 clamp_lanes(const I32& lanes, std::int32_t high) {
    const I32 value = lanes < 0 ? 0 : lanes;
    return value > high ? high : value;
}

// A 16-bit value in both halves of each 32-bit lane.
TAVO_ALWAYS_INLINE U16 both_halves(const U32& value) {
    return (U16)(value | value << 16);
}

// The tint as whole-number multipliers of premultiplied channels: 8 fraction bits for plain
// texels, 10 for bilinear sums. A channel's multiplier never exceeds alpha's, so pixels stay
// valid (alpha at least each colour).
struct TintFactors {
    U16 red_blue{}, alpha_green{};  // 0..256, lanes paired as the channels are
    std::uint32_t alpha = 0, red = 0, green = 0, blue = 0;  // 0..1024
};

TintFactors tint_factors(const Colour& tint) {
    const double a = clamp_unit(tint.a);
    auto factor = [a](float channel, double one) {
        return static_cast<std::uint32_t>(std::lround(clamp_unit(channel) * a * one));
    };
    TintFactors f;
    const std::uint32_t a8 = factor(1, 256), r8 = factor(tint.r, 256), g8 = factor(tint.g, 256),
                        b8 = factor(tint.b, 256);
    f.red_blue = (U16)(U32{} + (r8 << 16 | b8));
    f.alpha_green = (U16)(U32{} + (a8 << 16 | g8));
    f.alpha = factor(1, 1024);
    f.red = factor(tint.r, 1024);
    f.green = factor(tint.g, 1024);
    f.blue = factor(tint.b, 1024);
    return f;
}

// Source pixels onto target pixels. OVER rounds d * (255 - a) / 255 as exactly as 8 bits
// allow; both modes stop each channel at 255, so even a target that is not validly
// premultiplied never carries into its neighbour.
template <bool additive>
TAVO_ALWAYS_INLINE U32 blend_group(const U32& source, const U32& target) {
    if constexpr (additive) {
        const U8 below = (U8)target;
        U8 sum = below + (U8)source;
        sum |= (U8)(sum < below);
        return (U32)sum;
    } else {
        const U16 keep = both_halves(255 - (source >> 24));
        U16 red_blue = (U16)(target & pair_mask) * keep + 128;
        U16 alpha_green = (U16)(target >> 8 & pair_mask) * keep + 128;
        red_blue = ((red_blue + (red_blue >> 8)) >> 8) + (U16)(source & pair_mask);
        alpha_green = ((alpha_green + (alpha_green >> 8)) >> 8) + (U16)(source >> 8 & pair_mask);
        red_blue = red_blue > 255 ? 255 : red_blue;
        alpha_green = alpha_green > 255 ? 255 : alpha_green;
        return (U32)red_blue | (U32)alpha_green << 8;
    }
}

// Whether every lane is zero.
TAVO_ALWAYS_INLINE bool none_set(const U32& lanes) {
    std::uint64_t words[4];
    std::memcpy(words, &lanes, sizeof words);
    return (words[0] | words[1] | words[2] | words[3]) == 0;
}

// Plain texels times the tint.
TAVO_ALWAYS_INLINE U32 tint_texels(const U32& texels, const TintFactors& f) {
    const U16 red_blue = ((U16)(texels & pair_mask) * f.red_blue + 128) >> 8;
    const U16 alpha_green = ((U16)(texels >> 8 & pair_mask) * f.alpha_green + 128) >> 8;
    return (U32)red_blue | (U32)alpha_green << 8;
}

// Replaces the `count` target pixels of a row, a group at a time, by `each(index of the group's
// first pixel, its target pixels)`; the last, shorter group works on a copy so that nothing
// beyond the row is read or written.
template <typename Each>
TAVO_ALWAYS_INLINE void for_groups(std::uint32_t* target, int count, Each&& each) {
    int done = 0;
    for (; done + group <= count; done += group) {
        store_group(target + done, each(done, load_group(target + done)));
    }
    if (done < count) {
        std::uint32_t rest[group] = {};
        const auto size = static_cast<std::size_t>(count - done) * sizeof(std::uint32_t);
        std::memcpy(rest, target + done, size);
        store_group(rest, each(done, load_group(rest)));
        std::memcpy(target + done, rest, size);
    }
}

struct ShiftJob {
    const Canvas* canvas;
    PixelBox area;
    TexelBlock block;
    int shift_x, shift_y;  // target (x, y) shows texel (x - shift_x, y - shift_y)
    bool clamp_edges;
    bool additive;
    TintFactors factors;
};

// `tinted`: false where the tint is white at full alpha, which leaves texels as they are;
// `opaque_block`: the block's alpha is taken as 255.
template <bool additive, bool tinted, bool opaque_block>
TAVO_ALWAYS_INLINE void shifted_rows_with(const ShiftJob& job) {
    auto tint = [&](const U32& texels) TAVO_INLINE_LAMBDA {
        if constexpr (tinted) {
            return tint_texels(texels, job.factors);
        } else {
            return texels;
        }
    };
    const TexelBlock& block = job.block;
    const U32 opaque = U32{} + (opaque_block ? 0xff000000u : 0u);
    for (int y = job.area.top; y < job.area.bottom; ++y) {
        int line = y - job.shift_y;
        if (line < 0 || line >= block.height) {
            if (!job.clamp_edges) {
                continue;
            }
            line = std::clamp(line, 0, block.height - 1);
        }
        const std::uint32_t* texels =
            block.pixels + static_cast<std::ptrdiff_t>(line) * block.stride;
        std::uint32_t* row =
            job.canvas->pixels + static_cast<std::ptrdiff_t>(y) * job.canvas->stride;
        // The stretch of the row over the block, and what lies left and right of it.
        const int left = job.area.left, right = job.area.right;
        const int inside_left = std::clamp(job.shift_x, left, right);
        const int inside_right = std::clamp(job.shift_x + block.width, inside_left, right);
        auto edge = [&](int from, int to, std::uint32_t texel) TAVO_INLINE_LAMBDA {
            if (!job.clamp_edges || from >= to) {
                return;
            }
            const U32 edge_texel = tint((U32{} + texel) | opaque);
            for_groups(row + from, to - from, [&](int, const U32& target) TAVO_INLINE_LAMBDA {
                return blend_group<additive>(edge_texel, target);
            });
        };
        edge(left, inside_left, texels[0]);
        const std::uint32_t* first = texels + (inside_left - job.shift_x);
        if constexpr (!additive && !tinted && opaque_block) {
            // An opaque untinted picture replaces what lies below: a plain copy.
            std::uint32_t* out = row + inside_left;
            for (int x = 0; x < inside_right - inside_left; ++x) {
                out[x] = first[x] | 0xff000000u;
            }
            edge(inside_right, right, texels[block.width - 1]);
            continue;
        }
        std::uint32_t rest[group] = {};
        for_groups(row + inside_left, inside_right - inside_left,
                   [&](int at, const U32& target) TAVO_INLINE_LAMBDA {
                       const int count = std::min(group, inside_right - inside_left - at);
                       U32 source;
                       if (count == group) {
                           source = load_group(first + at);
                       } else {
                           std::memcpy(rest, first + at, static_cast<std::size_t>(count) * 4);
                           source = load_group(rest);
                       }
                       if (!opaque_block && none_set(source)) {
                           return target;  // transparent texels change nothing
                       }
                       return blend_group<additive>(tint(source | opaque), target);
                   });
        edge(inside_right, right, texels[block.width - 1]);
    }
}

TAVO_ALWAYS_INLINE void shifted_rows(const ShiftJob& job) {
    const TintFactors& f = job.factors;
    const bool tinted = f.alpha != 1024 || f.red != 1024 || f.green != 1024 || f.blue != 1024;
    auto rows = [&]<bool additive, bool opaque>() TAVO_INLINE_LAMBDA {
        tinted ? shifted_rows_with<additive, true, opaque>(job)
               : shifted_rows_with<additive, false, opaque>(job);
    };
    if (job.additive) {
        job.block.opaque ? rows.operator()<true, true>() : rows.operator()<true, false>();
    } else {
        job.block.opaque ? rows.operator()<false, true>() : rows.operator()<false, false>();
    }
}

struct BilinearJob {
    const Canvas* canvas;
    PixelBox area;
    TexelBlock block;
    pixman_transform_t inverse;  // target to block, 16.16
    bool clamp_edges;
    bool additive;
    TintFactors factors;
};

// The block position, 16.16, of the texel centre above and left of target pixel (x, y)'s
// centre; false where the map does not reach.
bool texel_position(const pixman_transform_t& inverse, int x, int y, std::int64_t& u,
                    std::int64_t& v) {
    pixman_vector_t centre{{pixman_int_to_fixed(x) + pixman_fixed_1 / 2,
                            pixman_int_to_fixed(y) + pixman_fixed_1 / 2, pixman_fixed_1}};
    if (!pixman_transform_point_3d(&inverse, &centre)) {
        return false;
    }
    u = centre.vector[0] - pixman_fixed_1 / 2;
    v = centre.vector[1] - pixman_fixed_1 / 2;
    return true;
}

std::int64_t floor_divide(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// Narrows [first, last) to the steps i where low <= start + i * step < high.
void limit_steps(std::int64_t start, std::int64_t step, std::int64_t low, std::int64_t high,
                 std::int64_t& first, std::int64_t& last) {
    if (step == 0) {
        if (start < low || start >= high) {
            last = first;
        }
        return;
    }
    std::int64_t from, to;
    if (step > 0) {
        from = -floor_divide(start - low, step);  // ceil((low - start) / step)
        to = -floor_divide(start - high, step);
    } else {
        from = floor_divide(start - high, -step) + 1;
        to = floor_divide(start - low, -step) + 1;
    }
    first = std::max(first, from);
    last = std::min(last, to);
}

template <bool clamp_edges, bool additive>
TAVO_ALWAYS_INLINE void bilinear_rows_with(const BilinearJob& job) {
    const TexelBlock& block = job.block;
    const TintFactors& f = job.factors;
    const std::int64_t du = job.inverse.matrix[0][0], dv = job.inverse.matrix[1][0];
    const U32 opaque = U32{} + (block.opaque ? 0xff000000u : 0u);
    const U32 steps = U32{0, 1, 2, 3, 4, 5, 6, 7};
    const std::int32_t last_column = block.width - 1, last_line = block.height - 1;
    const bool direct_offsets =
        static_cast<std::int64_t>(block.height) * block.stride < (std::int64_t{1} << 31);
    // Positions whose four texels may show: all of them with repeating edges (kept well inside
    // 32 bits), within one texel of the block without.
    constexpr std::int64_t one = 65536;
    const std::int64_t low_u = clamp_edges ? -(one << 14) : -one;
    const std::int64_t low_v = low_u;
    const std::int64_t high_u = clamp_edges ? (one << 14) : block.width * one;
    const std::int64_t high_v = clamp_edges ? (one << 14) : block.height * one;
    for (int y = job.area.top; y < job.area.bottom; ++y) {
        std::int64_t u = 0, v = 0;
        if (!texel_position(job.inverse, job.area.left, y, u, v)) {
            continue;
        }
        std::int64_t first = 0, last = job.area.width();
        limit_steps(u, du, low_u, high_u, first, last);
        limit_steps(v, dv, low_v, high_v, first, last);
        if (first >= last) {
            continue;
        }
        std::uint32_t* row = job.canvas->pixels +
                             static_cast<std::ptrdiff_t>(y) * job.canvas->stride + job.area.left +
                             first;
        // Wrapping arithmetic: lanes past the end of the row may leave 32 bits, harmlessly.
        const auto start_u = static_cast<std::uint32_t>(u + first * du);
        const auto start_v = static_cast<std::uint32_t>(v + first * dv);
        const auto step_u = static_cast<std::uint32_t>(du), step_v = static_cast<std::uint32_t>(dv);
        for_groups(
            row, static_cast<int>(last - first), [&](int at, const U32& target) TAVO_INLINE_LAMBDA {
                const U32 lane = steps + static_cast<std::uint32_t>(at);
                const I32 us = (I32)(start_u + lane * step_u), vs = (I32)(start_v + lane * step_v);
                const I32 column = us >> 16, line = vs >> 16;
                // The texels of the group after next are asked for now: scaled down, a group's
                // texels lie far from the last group's, and each read would wait for memory.
                for (const std::uint32_t lane_ahead : {2u * group, 3u * group - 1}) {
                    const std::uint32_t ahead = static_cast<std::uint32_t>(at) + lane_ahead;
                    const auto ahead_column = std::clamp(
                        static_cast<std::int32_t>(start_u + ahead * step_u) >> 16, 0, last_column);
                    const auto ahead_line = std::clamp(
                        static_cast<std::int32_t>(start_v + ahead * step_v) >> 16, 0, last_line);
                    const std::uint32_t* texel =
                        block.pixels + static_cast<std::ptrdiff_t>(ahead_line) * block.stride +
                        ahead_column;
                    __builtin_prefetch(texel);
                    __builtin_prefetch(texel + (ahead_line < last_line ? block.stride : 0));
                }
                const I32 left = clamp_lanes(column, last_column);
                const I32 right = clamp_lanes(column + 1, last_column);
                const I32 top = clamp_lanes(line, last_line);
                const I32 bottom = clamp_lanes(line + 1, last_line);
                U32 top_left, top_right, bottom_left, bottom_right;
                // Positions move in a straight line, so the first and last lanes tell whether
                // the whole group's texels lie inside the block: then one offset per pixel
                // finds all four.
                const bool inside = direct_offsets && column[0] >= 0 && column[0] < last_column &&
                                    column[group - 1] >= 0 && column[group - 1] < last_column &&
                                    line[0] >= 0 && line[0] < last_line && line[group - 1] >= 0 &&
                                    line[group - 1] < last_line;
                if (inside) {
                    const I32 offsets = line * block.stride + column;
                    for (int k = 0; k < group; ++k) {
                        const std::uint32_t* texel = block.pixels + offsets[k];
                        top_left[k] = texel[0];
                        top_right[k] = texel[1];
                        bottom_left[k] = texel[block.stride];
                        bottom_right[k] = texel[block.stride + 1];
                    }
                } else {
                    for (int k = 0; k < group; ++k) {
                        const std::uint32_t* above =
                            block.pixels + static_cast<std::ptrdiff_t>(top[k]) * block.stride;
                        const std::uint32_t* below =
                            block.pixels + static_cast<std::ptrdiff_t>(bottom[k]) * block.stride;
                        top_left[k] = above[left[k]];
                        top_right[k] = above[right[k]];
                        bottom_left[k] = below[left[k]];
                        bottom_right[k] = below[right[k]];
                    }
                }
                if (!block.opaque && none_set(top_left | top_right | bottom_left | bottom_right)) {
                    return target;  // transparent texels change nothing
                }
                top_left |= opaque;
                top_right |= opaque;
                bottom_left |= opaque;
                bottom_right |= opaque;
                if constexpr (!clamp_edges) {
                    // Texels beyond the block are transparent.
                    const U32 in_left = (U32)((U32)column < (U32{} + block.width));
                    const U32 in_right = (U32)((U32)(column + 1) < (U32{} + block.width));
                    const U32 in_top = (U32)((U32)line < (U32{} + block.height));
                    const U32 in_bottom = (U32)((U32)(line + 1) < (U32{} + block.height));
                    top_left &= in_left & in_top;
                    top_right &= in_right & in_top;
                    bottom_left &= in_left & in_bottom;
                    bottom_right &= in_right & in_bottom;
                }
                // Weights in 7 bits: across first, two channels per lane (at most 255 * 128).
                const U32 wx = (U32)(us >> 9) & 0x7f, wy = (U32)(vs >> 9) & 0x7f;
                const U16 across = both_halves(wx), stay = both_halves(128 - wx);
                auto blend_across = [&](const U32& a, const U32& b) TAVO_INLINE_LAMBDA {
                    return (U16)(a & pair_mask) * stay + (U16)(b & pair_mask) * across;
                };
                const U16 upper_rb = blend_across(top_left, top_right);
                const U16 upper_ag = blend_across(top_left >> 8, top_right >> 8);
                const U16 lower_rb = blend_across(bottom_left, bottom_right);
                const U16 lower_ag = blend_across(bottom_left >> 8, bottom_right >> 8);
                // Then down, one channel per lane (at most 255 * 128 * 128), times the tint,
                // rounded.
                auto channel = [&](const U16& upper_pair, const U16& lower_pair, int half,
                                   std::uint32_t factor) TAVO_INLINE_LAMBDA {
                    const U32 upper = half ? (U32)upper_pair >> 16 : (U32)upper_pair & 0xffff;
                    const U32 lower = half ? (U32)lower_pair >> 16 : (U32)lower_pair & 0xffff;
                    const U32 sum = (upper << 7) + (lower - upper) * wy;
                    return (sum * factor + (1u << 23)) >> 24;
                };
                const U32 source = channel(upper_ag, lower_ag, 1, f.alpha) << 24 |
                                   channel(upper_rb, lower_rb, 1, f.red) << 16 |
                                   channel(upper_ag, lower_ag, 0, f.green) << 8 |
                                   channel(upper_rb, lower_rb, 0, f.blue);
                return blend_group<additive>(source, target);
            });
    }
}

TAVO_ALWAYS_INLINE void bilinear_rows(const BilinearJob& job) {
    if (job.clamp_edges) {
        job.additive ? bilinear_rows_with<true, true>(job) : bilinear_rows_with<true, false>(job);
    } else {
        job.additive ? bilinear_rows_with<false, true>(job) : bilinear_rows_with<false, false>(job);
    }
}

// Axis-aligned pictures with repeating edges and no colour tint: a row's texel positions move
// along one texel row pair, so each row first blends its two texel rows down into pixels of
// their own (vector by vector), then across. Where a group's eight positions fall on
// consecutive texels, as they do near scale 1, those pixels come in two plain loads. Rounding
// after each direction keeps every step in 16-bit lanes; the result is within one level of
// the general path's.
struct ScaledJob {
    const Canvas* canvas;
    PixelBox area;
    TexelBlock block;
    pixman_transform_t inverse;  // target to block, 16.16, without turn
    bool additive;
    TintFactors factors;
};

// a * (128 - w) + b * w over 128, rounded, two channels a lane.
TAVO_ALWAYS_INLINE U32 mix(const U32& a, const U32& b, const U16& stay, const U16& move) {
    const U16 red_blue = ((U16)(a & pair_mask) * stay + (U16)(b & pair_mask) * move + 64) >> 7;
    const U16 alpha_green =
        ((U16)(a >> 8 & pair_mask) * stay + (U16)(b >> 8 & pair_mask) * move + 64) >> 7;
    return (U32)red_blue | (U32)alpha_green << 8;
}

// The most texels a group's columns may repeat or skip and still be read by plain loads (one
// load per shift), not texel by texel: scales from about 0.7 to 1.6.
constexpr std::int32_t maximum_shift = 3;

// `plain`: opaque texels at full alpha, laid over: the sample replaces the pixel.
template <bool additive, bool plain>
TAVO_ALWAYS_INLINE void scaled_rows_with(const ScaledJob& job) {
    const TexelBlock& block = job.block;
    const U32 opaque = U32{} + (block.opaque ? 0xff000000u : 0u);
    const U32 steps = U32{0, 1, 2, 3, 4, 5, 6, 7};
    const std::int32_t last_column = block.width - 1, last_line = block.height - 1;
    const std::int64_t du = job.inverse.matrix[0][0];
    const int width = job.area.width();
    std::int64_t u = 0, first_v = 0;
    if (!texel_position(job.inverse, job.area.left, job.area.top, u, first_v)) {
        return;
    }
    const std::int64_t u_last = u + (width - 1) * du;
    const auto clamp_column = [&](std::int64_t at) {
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(at >> 16, 0, static_cast<std::int64_t>(last_column)));
    };
    // The texel columns the rows read, blended down; a group past them reads zeros.
    const std::int32_t from_column = clamp_column(std::min(u, u_last));
    const std::int32_t to_column = std::min(last_column, clamp_column(std::max(u, u_last)) + 1);
    const int columns = to_column - from_column + 1;
    thread_local std::vector<std::uint32_t> blended;
    blended.assign(static_cast<std::size_t>(columns + 2 * group), 0);
    const auto start_u = static_cast<std::uint32_t>(u);
    const auto step_u = static_cast<std::uint32_t>(du);
    for (int y = job.area.top; y < job.area.bottom; ++y) {
        std::int64_t row_u = 0, v = 0;
        if (!texel_position(job.inverse, job.area.left, y, row_u, v)) {
            continue;
        }
        const std::int64_t line = v >> 16;
        const auto wy = static_cast<std::uint32_t>((v >> 9) & 0x7f);
        const std::uint32_t* above =
            block.pixels +
            static_cast<std::ptrdiff_t>(std::clamp<std::int64_t>(line, 0, last_line)) *
                block.stride +
            from_column;
        const std::uint32_t* below =
            block.pixels +
            static_cast<std::ptrdiff_t>(std::clamp<std::int64_t>(line + 1, 0, last_line)) *
                block.stride +
            from_column;
        const U16 stay_down = both_halves(U32{} + (128 - wy)), down = both_halves(U32{} + wy);
        for (int c = 0; c < columns; c += group) {
            const int count = std::min(group, columns - c);
            U32 upper{}, lower{};
            if (count == group) {
                upper = load_group(above + c);
                lower = load_group(below + c);
            } else {
                for (int k = 0; k < count; ++k) {
                    upper[k] = above[c + k];
                    lower[k] = below[c + k];
                }
            }
            store_group(blended.data() + c, mix(upper | opaque, lower | opaque, stay_down, down));
        }
        std::uint32_t* row = job.canvas->pixels +
                             static_cast<std::ptrdiff_t>(y) * job.canvas->stride + job.area.left;
        const std::uint32_t* sums = blended.data();
        for_groups(row, width, [&](int at, const U32& target) TAVO_INLINE_LAMBDA {
            const U32 lane = steps + static_cast<std::uint32_t>(at);
            const I32 us = (I32)(start_u + lane * step_u);
            const I32 column = us >> 16;
            U32 left, right;
            // Near scale 1 a group's columns run on from its first one but for a few repeated
            // (scaled up) or skipped (scaled down) texels: lane k reads column[0] + k + its
            // shift, and each shift's pixels come in one plain load, chosen lane by lane.
            const I32 shift = column - column[0] - (I32)steps;
            const std::int32_t last_shift = shift[group - 1];
            const std::int32_t first = column[0] - from_column;
            if (column[0] >= 0 && column[group - 1] < last_column && last_shift >= -maximum_shift &&
                last_shift <= maximum_shift && first + std::min(last_shift, 0) >= 0) {
                const std::uint32_t* base = sums + first;
                left = load_group(base);
                right = load_group(base + 1);
                const std::int32_t towards = last_shift < 0 ? -1 : 1;
                for (std::int32_t d = towards; d != last_shift + towards; d += towards) {
                    const U32 take = (U32)(shift == d);
                    left = (load_group(base + d) & take) | (left & ~take);
                    right = (load_group(base + d + 1) & take) | (right & ~take);
                }
            } else {
                const I32 lefts = clamp_lanes(column, last_column) - from_column;
                const I32 rights = clamp_lanes(column + 1, last_column) - from_column;
                for (int k = 0; k < group; ++k) {
                    // Lanes past the row's end may point anywhere: they read the first column.
                    const bool real = at + k < width;
                    left[k] = sums[real ? lefts[k] : 0];
                    right[k] = sums[real ? rights[k] : 0];
                }
            }
            const U32 wx = (U32)(us >> 9) & 0x7f;
            const U32 sample = mix(left, right, both_halves(128 - wx), both_halves(wx));
            if constexpr (plain) {
                return sample;
            } else {
                return blend_group<additive>(tint_texels(sample, job.factors), target);
            }
        });
    }
}

// Upscaled rows, texel rows first: each texel row the band reads is blended across once, into
// a row of target pixels, and every target row between two such rows blends the pair down.
// Where several target rows fall between the same texel rows (scaled up two times or more)
// the across step, which gathers texels one by one, runs once per texel row instead of once
// per target row. Rounding after each direction as above, the other way round: within one
// level of the rows above before the tint and the blend.
template <bool additive, bool plain>
TAVO_ALWAYS_INLINE void across_once_rows_with(const ScaledJob& job) {
    const TexelBlock& block = job.block;
    const std::uint32_t opaque = block.opaque ? 0xff000000u : 0u;
    const std::int32_t last_column = block.width - 1, last_line = block.height - 1;
    const int width = job.area.width();
    std::int64_t u = 0, v = 0;
    if (!texel_position(job.inverse, job.area.left, job.area.top, u, v)) {
        return;
    }
    // Each target column's two texel columns and its weight, the same for every row; the
    // lanes past the row's end read the first column.
    const std::size_t padded = static_cast<std::size_t>(width + group);
    thread_local std::vector<std::int32_t> lefts, rights;
    thread_local std::vector<std::uint32_t> weights;
    lefts.assign(padded, 0);
    rights.assign(padded, 0);
    weights.assign(padded, 0);
    const auto start_u = static_cast<std::uint32_t>(u);
    const auto step_u = static_cast<std::uint32_t>(job.inverse.matrix[0][0]);
    for (int x = 0; x < width; ++x) {
        const auto at = static_cast<std::int32_t>(start_u + static_cast<std::uint32_t>(x) * step_u);
        const std::int32_t column = at >> 16;
        lefts[static_cast<std::size_t>(x)] = std::clamp(column, 0, last_column);
        rights[static_cast<std::size_t>(x)] = std::clamp(column + 1, 0, last_column);
        weights[static_cast<std::size_t>(x)] = static_cast<std::uint32_t>(at >> 9) & 0x7f;
    }
    // Two texel rows blended across, and which rows they are (-1: none yet).
    thread_local std::vector<std::uint32_t> across[2];
    std::int64_t across_line[2] = {-1, -1};
    across[0].assign(padded, 0);
    across[1].assign(padded, 0);
    auto blend_across = [&](std::int64_t line, std::vector<std::uint32_t>& out) {
        const std::uint32_t* texels =
            block.pixels + static_cast<std::ptrdiff_t>(line) * block.stride;
        for (int x = 0; x < width; x += group) {
            U32 left, right, wx;
            for (int k = 0; k < group; ++k) {
                const auto i = static_cast<std::size_t>(x + k);
                left[k] = texels[lefts[i]] | opaque;
                right[k] = texels[rights[i]] | opaque;
                wx[k] = weights[i];
            }
            store_group(out.data() + x, mix(left, right, both_halves(128 - wx), both_halves(wx)));
        }
    };
    // The blended row of texel row `line`, made if neither buffer holds it; `keep` is the
    // buffer that must stay.
    auto row_of = [&](std::int64_t line, int keep) -> const std::uint32_t* {
        for (int i = 0; i < 2; ++i) {
            if (across_line[i] == line) {
                return across[i].data();
            }
        }
        const int free = keep == 0 ? 1 : 0;
        blend_across(line, across[free]);
        across_line[free] = line;
        return across[free].data();
    };
    for (int y = job.area.top; y < job.area.bottom; ++y) {
        std::int64_t row_u = 0;
        if (!texel_position(job.inverse, job.area.left, y, row_u, v)) {
            continue;
        }
        const std::int64_t line = v >> 16;
        const auto wy = static_cast<std::uint32_t>((v >> 9) & 0x7f);
        const std::int64_t top = std::clamp<std::int64_t>(line, 0, last_line);
        const std::int64_t bottom = std::clamp<std::int64_t>(line + 1, 0, last_line);
        const std::uint32_t* upper = row_of(top, -1);
        const int upper_buffer = across_line[0] == top ? 0 : 1;
        const std::uint32_t* lower = row_of(bottom, upper_buffer);
        const U16 stay_down = both_halves(U32{} + (128 - wy)), down = both_halves(U32{} + wy);
        std::uint32_t* row = job.canvas->pixels +
                             static_cast<std::ptrdiff_t>(y) * job.canvas->stride + job.area.left;
        for_groups(row, width, [&](int at, const U32& target) TAVO_INLINE_LAMBDA {
            const U32 above = load_group(upper + at), below = load_group(lower + at);
            if constexpr (plain) {
                return mix(above, below, stay_down, down);
            } else {
                if (!block.opaque && none_set(above | below)) {
                    return target;  // transparent texels change nothing
                }
                return blend_group<additive>(
                    tint_texels(mix(above, below, stay_down, down), job.factors), target);
            }
        });
    }
}

// Whether texel rows serve two target rows or more, so that blending them across once pays.
bool rows_shared(const ScaledJob& job) {
    return job.inverse.matrix[1][1] <= pixman_fixed_1 / 2;
}

TAVO_ALWAYS_INLINE void scaled_rows(const ScaledJob& job, bool across_once) {
    const bool plain = !job.additive && job.block.opaque && job.factors.alpha == 1024 &&
                       job.factors.red == 1024 && job.factors.green == 1024 &&
                       job.factors.blue == 1024;
    if (across_once) {
        if (job.additive) {
            across_once_rows_with<true, false>(job);
        } else {
            plain ? across_once_rows_with<false, true>(job)
                  : across_once_rows_with<false, false>(job);
        }
        return;
    }
    if (job.additive) {
        scaled_rows_with<true, false>(job);
    } else {
        plain ? scaled_rows_with<false, true>(job) : scaled_rows_with<false, false>(job);
    }
}

// The row loops built twice: for AVX2, where a vector is one register, and for the x86-64
// baseline.
__attribute__((target("avx2"))) void shifted_rows_avx2(const ShiftJob& job) {
    shifted_rows(job);
}
void shifted_rows_baseline(const ShiftJob& job) {
    shifted_rows(job);
}
__attribute__((target("avx2"))) void bilinear_rows_avx2(const BilinearJob& job) {
    bilinear_rows(job);
}
void bilinear_rows_baseline(const BilinearJob& job) {
    bilinear_rows(job);
}
__attribute__((target("avx2"))) void scaled_rows_avx2(const ScaledJob& job, bool across_once) {
    scaled_rows(job, across_once);
}
void scaled_rows_baseline(const ScaledJob& job, bool across_once) {
    scaled_rows(job, across_once);
}

bool near_integer(double value) {
    return std::abs(value - std::round(value)) < 1e-4;
}

}  // namespace

bool fixed_inverse(const Affine2D& to_target, pixman_transform_t& inverse) {
    if (!to_target.invertible()) {
        return false;
    }
    const Affine2D back = to_target.inverse();
    pixman_f_transform_t matrix{};
    matrix.m[0][0] = back.xx;
    matrix.m[0][1] = back.xy;
    matrix.m[0][2] = back.x0;
    matrix.m[1][0] = back.yx;
    matrix.m[1][1] = back.yy;
    matrix.m[1][2] = back.y0;
    matrix.m[2][2] = 1;
    return pixman_transform_from_pixman_f_transform(&inverse, &matrix);
}

bool whole_pixel_shift(const Affine2D& t) {
    return std::abs(t.xx - 1) < 1e-6 && std::abs(t.yy - 1) < 1e-6 && t.xy == 0 && t.yx == 0 &&
           near_integer(t.x0) && near_integer(t.y0);
}

bool sample_picture(const Canvas& canvas, const PixelBox& area, const TexelBlock& block,
                    const Affine2D& to_target, bool clamp_edges, const Colour& tint, Blend blend,
                    const SamplerWays& ways) {
    if (block.width <= 0 || block.height <= 0 || block.width > sampler_maximum_side ||
        block.height > sampler_maximum_side || !to_target.invertible()) {
        return false;
    }
    if (area.empty() || tint.a <= 0) {
        return true;
    }
    const bool additive = blend == Blend::Additive;
    const TintFactors factors = tint_factors(tint);
    const bool avx2 = !ways.baseline && lanes::processor_has_avx2();
    if (whole_pixel_shift(to_target)) {
        const auto limit = [](double value) {
            return static_cast<int>(std::lround(std::clamp(value, -1.0e8, 1.0e8)));
        };
        const ShiftJob job{&canvas,     area,     block,  limit(to_target.x0), limit(to_target.y0),
                           clamp_edges, additive, factors};
        avx2 ? shifted_rows_avx2(job) : shifted_rows_baseline(job);
        return true;
    }
    BilinearJob job{&canvas, area, block, {}, clamp_edges, additive, factors};
    if (!fixed_inverse(to_target, job.inverse)) {
        return false;
    }
    const pixman_fixed_t(&m)[3][3] = job.inverse.matrix;
    // Tinted or not: the tint multiplies each sample's channels as a plain texel's.
    if (clamp_edges && m[0][1] == 0 && m[1][0] == 0 && m[0][0] > 0 && m[1][1] > 0 && m[2][0] == 0 &&
        m[2][1] == 0 && m[2][2] == pixman_fixed_1) {
        const ScaledJob scaled{&canvas, area, block, job.inverse, additive, factors};
        const bool across_once = ways.rows_across_once && rows_shared(scaled);
        avx2 ? scaled_rows_avx2(scaled, across_once) : scaled_rows_baseline(scaled, across_once);
        return true;
    }
    avx2 ? bilinear_rows_avx2(job) : bilinear_rows_baseline(job);
    return true;
}

}  // namespace tavo::render
