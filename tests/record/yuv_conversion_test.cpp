/*
 * Checks convert_to_yuv420, which turns 32-bit pixels into separate Y, U and V planes, on every
 * instruction path the machine offers. Solid colours are held to exact bytes, larger pictures to
 * swscale within one step, and small ones to a floating-point model of the chroma filter. Where
 * swscale is the reference, the paths must also agree with each other byte for byte. Output planes
 * start out filled with a marker byte, so the tests can also tell whether row padding was written
 * or whether a refused call wrote anything at all.
 */
#include "platform/record/yuv_conversion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace tavo {
namespace {

// As a sample, 165 is a legal value too, so finding it proves nothing inside a picture. It only
// tells something about bytes that no conversion should write.
constexpr std::uint8_t untouched = 0xA5;

// The baseline always comes first, and AgainstSwscale relies on that: it holds every later result
// against entry 0. On a machine without AVX2 the list has one entry and the tests cover the
// baseline alone.
std::vector<VectorInstructions> every_available_path() {
    std::vector<VectorInstructions> paths{VectorInstructions::baseline};
    if (vector_instructions_available(VectorInstructions::avx2)) {
        paths.push_back(VectorInstructions::avx2);
    }
    return paths;
}

// Anything other than avx2 reads as baseline, so a further path needs its own name here or failure
// traces will mislabel it.
std::string name_of(VectorInstructions instructions) {
    return instructions == VectorInstructions::avx2 ? "avx2" : "baseline";
}

// A picture in its own buffer, rows stride pixels apart; the pixels past the width are
// garbage that must not matter.
struct Picture {
    int width;
    int height;
    // Counted in pixels, not bytes. It must stay declared before pixels: members are initialised
    // in declaration order, and the size of pixels is computed from it.
    std::size_t stride;
    std::vector<std::uint32_t> pixels;

    Picture(int w, int h, int extra_stride = 0)
        : width(w),
          height(h),
          stride(static_cast<std::size_t>(w + extra_stride)),
          pixels(stride * static_cast<std::size_t>(h), 0x12345678u) {}
    std::uint32_t& at(int x, int y) {
        return pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)];
    }
};

// The three planes, each row padding bytes longer than its width, all bytes preset.
struct Planes {
    int width;
    int height;
    // The same number of bytes follows each row in all three planes. With width 46 and padding 13,
    // luma rows are 59 bytes apart and chroma rows 23 + 13 = 36.
    int padding;
    std::vector<std::uint8_t> y;
    std::vector<std::uint8_t> u;
    std::vector<std::uint8_t> v;

    // Chroma sizes use integer halves, so width and height are expected to be even; an odd size
    // would drop the last column or row.
    Planes(int w, int h, int pad)
        : width(w),
          height(h),
          padding(pad),
          y(static_cast<std::size_t>((w + pad) * h), untouched),
          u(static_cast<std::size_t>((w / 2 + pad) * (h / 2)), untouched),
          v(static_cast<std::size_t>((w / 2 + pad) * (h / 2)), untouched) {}
    // Hands out raw pointers into the vectors, so the view is good only while this object lives
    // and its vectors are not resized.
    YuvPlanes view() {
        return {y.data(), width + padding,    u.data(), width / 2 + padding,
                v.data(), width / 2 + padding};
    }
    // Returns int rather than the stored byte, so callers can subtract two samples and get a
    // signed difference, and failure messages print a number instead of a character.
    int luma(int x, int row) const {
        return y[static_cast<std::size_t>(row * (width + padding) + x)];
    }
    int chroma(const std::vector<std::uint8_t>& plane, int x, int row) const {
        return plane[static_cast<std::size_t>(row * (width / 2 + padding) + x)];
    }
    bool padding_untouched() const {
        const auto check = [&](const std::vector<std::uint8_t>& plane, int plane_width) {
            const int line = plane_width + padding;
            for (std::size_t i = 0; i < plane.size(); ++i) {
                // The remainder is the column within a row. With a width of 46 and a line of 59,
                // columns 46 to 58 are padding and must still hold the marker; columns 0 to 45 are
                // skipped.
                if (static_cast<int>(i) % line >= plane_width && plane[i] != untouched) {
                    return false;
                }
            }
            return true;
        };
        return check(y, width) && check(u, width / 2) && check(v, width / 2);
    }
    // Stricter than padding_untouched: the picture area counts as well, so this suits only calls
    // that must not write at all.
    bool all_untouched() const {
        const auto same = [](const std::vector<std::uint8_t>& plane) {
            return std::all_of(plane.begin(), plane.end(),
                               [](std::uint8_t b) { return b == untouched; });
        };
        return same(y) && same(u) && same(v);
    }
};

// The reference: the same picture through swscale, as the recorder used to convert it. Its
// vector code reads and writes past the ends of rows, so it works on roomy copies.
Planes convert_with_swscale(const Picture& picture) {
    constexpr int slack = 64;
    const int width = picture.width;
    const int height = picture.height;
    std::vector<std::uint32_t> source(picture.pixels);
    // The copy keeps the picture's stride, so a read past the end of a row lands in the next row.
    // Only the last row needs extra room, and these 256 pixels give it.
    source.resize(source.size() + slack * 4);
    // Bytes per row of each plane. At width 720 that is 784 for luma and 424 for each chroma
    // plane; the unset fourth entry is zero because there is no fourth plane.
    const int line_sizes[4] = {width + slack, width / 2 + slack, width / 2 + slack};
    std::vector<std::uint8_t> planes[3];
    for (int i = 0; i < 3; ++i) {
        planes[i].resize(static_cast<std::size_t>(line_sizes[i] * (height + 2)));
    }
    Planes out(width, height, 0);
    // RGB32 is a packed 32-bit value in native byte order, alpha in the top byte and blue in the
    // lowest, which matches how the tests build their pixels.
    SwsContext* context =
        sws_getContext(width, height, AV_PIX_FMT_RGB32, width, height, AV_PIX_FMT_YUV420P,
                       SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (context == nullptr) {
        // A fatal assertion needs a function returning void, so this records a failure and goes
        // on. The planes returned still hold only the marker byte.
        ADD_FAILURE() << "no swscale context";
        return out;
    }
    const std::uint8_t* source_planes[4] = {reinterpret_cast<const std::uint8_t*>(source.data())};
    // swscale takes strides in bytes, while convert_to_yuv420 takes them in pixels, hence the
    // factor of four here only.
    const int source_strides[4] = {static_cast<int>(picture.stride * 4)};
    std::uint8_t* destinations[4] = {planes[0].data(), planes[1].data(), planes[2].data()};
    sws_scale(context, source_planes, source_strides, 0, height, destinations, line_sizes);
    sws_freeContext(context);
    std::vector<std::uint8_t>* compact[3] = {&out.y, &out.u, &out.v};
    for (int i = 0; i < 3; ++i) {
        const int plane_width = i == 0 ? width : width / 2;
        const int rows = i == 0 ? height : height / 2;
        for (int row = 0; row < rows; ++row) {
            // Drops the slack after each row. The result was built with padding 0, so its rows lie
            // exactly plane_width apart.
            std::copy_n(planes[i].begin() + row * line_sizes[i], plane_width,
                        compact[i]->begin() + row * plane_width);
        }
    }
    return out;
}

struct Difference {
    int y = 0;
    int u = 0;
    int v = 0;
};

// Gives the largest absolute difference per plane. Each side indexes with its own padding, so
// padded planes can be held against compact ones, but both must have the same width and height
// because the loops follow ours.
Difference largest_difference(const Planes& ours, const Planes& theirs) {
    Difference most;
    for (int row = 0; row < ours.height; ++row) {
        for (int x = 0; x < ours.width; ++x) {
            most.y = std::max(most.y, std::abs(ours.luma(x, row) - theirs.luma(x, row)));
        }
    }
    for (int row = 0; row < ours.height / 2; ++row) {
        for (int x = 0; x < ours.width / 2; ++x) {
            most.u = std::max(
                most.u, std::abs(ours.chroma(ours.u, x, row) - theirs.chroma(theirs.u, x, row)));
            most.v = std::max(
                most.v, std::abs(ours.chroma(ours.v, x, row) - theirs.chroma(theirs.v, x, row)));
        }
    }
    return most;
}

// ---------------------------------------------------------------------------------------------

struct SolidCase {
    const char* name;
    std::uint32_t pixel;
    // Expected bytes, rounded to the nearest integer. For red, Y is 16 + 219 * 0.299 = 81.48, so
    // 81; U is 128 - 224 * 0.299 / 1.772 = 90.2, so 90; V is 128 + 224 * 0.5 = 240.
    int y;
    int u;
    int v;
};

class SolidColour : public ::testing::TestWithParam<SolidCase> {};

TEST_P(SolidColour, GivesTheLimitedRangeValues) {
    const SolidCase& c = GetParam();
    for (const VectorInstructions path : every_available_path()) {
        SCOPED_TRACE(name_of(path));
        // Wide enough for the vectors and a few columns after them.
        Picture picture(38, 4);
        std::fill(picture.pixels.begin(), picture.pixels.end(), c.pixel);
        Planes planes(38, 4, 0);
        // In a picture of one colour the chroma filter averages equal pixels, edges included, so
        // every sample in a plane must be the same byte. At width 38, two groups of sixteen
        // columns leave six for the code after the vectors.
        convert_to_yuv420(picture.pixels.data(), picture.stride, 38, 4, planes.view(), path);
        EXPECT_TRUE(
            std::all_of(planes.y.begin(), planes.y.end(), [&](std::uint8_t b) { return b == c.y; }))
            << "y " << planes.luma(0, 0) << " and " << planes.luma(37, 3);
        EXPECT_TRUE(
            std::all_of(planes.u.begin(), planes.u.end(), [&](std::uint8_t b) { return b == c.u; }))
            << "u " << planes.chroma(planes.u, 0, 0) << " and " << planes.chroma(planes.u, 18, 1);
        EXPECT_TRUE(
            std::all_of(planes.v.begin(), planes.v.end(), [&](std::uint8_t b) { return b == c.v; }))
            << "v " << planes.chroma(planes.v, 0, 0) << " and " << planes.chroma(planes.v, 18, 1);
    }
}

// BT.601, Y 16..235 and chroma 16..240; alpha plays no part.
INSTANTIATE_TEST_SUITE_P(Colours, SolidColour,
                         ::testing::Values(SolidCase{"black", 0xFF000000u, 16, 128, 128},
                                           SolidCase{"white", 0xFFFFFFFFu, 235, 128, 128},
                                           SolidCase{"red", 0xFFFF0000u, 81, 90, 240},
                                           SolidCase{"green", 0xFF00FF00u, 145, 54, 34},
                                           SolidCase{"blue", 0xFF0000FFu, 41, 240, 110},
                                           SolidCase{"grey", 0xFF808080u, 126, 128, 128},
                                           SolidCase{"transparent_white", 0x00FFFFFFu, 235, 128,
                                                     128},
                                           SolidCase{"half_alpha_red", 0x80FF0000u, 81, 90, 240}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------

struct CompareCase {
    const char* name;
    int width;
    int height;
    int extra_stride;  // pixels past the width in each source row
    int padding;       // bytes past the width in each plane row
};

class AgainstSwscale : public ::testing::TestWithParam<CompareCase> {};

// Noise covers every value; the eight corner colours push every sum to its extremes.
void paint(Picture& picture, std::mt19937& random, bool corners) {
    for (int row = 0; row < picture.height; ++row) {
        for (int x = 0; x < picture.width; ++x) {
            std::uint32_t pixel = static_cast<std::uint32_t>(random());
            // The three low bits of the draw switch red, green and blue fully on or off. A draw
            // ending in binary 101 sets bits 0 and 2, giving red and blue: 0xFFFF00FF. Noise keeps
            // the random alpha, which must not affect the result.
            if (corners) {
                pixel = 0xFF000000u | ((pixel & 1) ? 0xFF0000u : 0) | ((pixel & 2) ? 0xFF00u : 0) |
                        ((pixel & 4) ? 0xFFu : 0);
            }
            picture.at(x, row) = pixel;
        }
    }
}

TEST_P(AgainstSwscale, WithinOneStepOnEveryPlane) {
    const CompareCase& c = GetParam();
    // Seeding from the size makes every run paint the same pictures, so a failure can be repeated.
    // The corner pass carries on from where the noise pass left the generator.
    std::mt19937 random(static_cast<unsigned>(c.width * 1000 + c.height));
    for (const bool corners : {false, true}) {
        SCOPED_TRACE(corners ? "corner colours" : "noise");
        Picture picture(c.width, c.height, c.extra_stride);
        paint(picture, random, corners);
        const Planes theirs = convert_with_swscale(picture);
        std::vector<Planes> results;
        for (const VectorInstructions path : every_available_path()) {
            SCOPED_TRACE(name_of(path));
            Planes ours(c.width, c.height, c.padding);
            convert_to_yuv420(picture.pixels.data(), picture.stride, c.width, c.height, ours.view(),
                              path);
            const Difference most = largest_difference(ours, theirs);
            // One step is allowed because the two converters may round differently. Between our
            // own paths no difference is allowed, as the loop below checks.
            EXPECT_LE(most.y, 1);
            EXPECT_LE(most.u, 1);
            EXPECT_LE(most.v, 1);
            EXPECT_TRUE(ours.padding_untouched());
            // The move empties ours, so every check on it has to come before this.
            results.push_back(std::move(ours));
        }
        for (std::size_t i = 1; i < results.size(); ++i) {
            EXPECT_EQ(results[i].y, results[0].y) << "the paths differ";
            EXPECT_EQ(results[i].u, results[0].u) << "the paths differ";
            EXPECT_EQ(results[i].v, results[0].v) << "the paths differ";
        }
    }
}

// Widths around the sixteen columns the vectors take at a time; heights from 8 up, where
// swscale's chroma filter has its settled shape.
INSTANTIATE_TEST_SUITE_P(Sizes, AgainstSwscale,
                         ::testing::Values(CompareCase{"narrow", 2, 8, 0, 0},
                                           CompareCase{"vector_and_tail", 34, 8, 0, 0},
                                           CompareCase{"exact_vectors", 32, 10, 0, 0},
                                           CompareCase{"wide_strip", 720, 16, 0, 0},
                                           CompareCase{"longer_rows", 50, 12, 7, 0},
                                           CompareCase{"padded_planes", 46, 14, 0, 13},
                                           CompareCase{"both", 720, 20, 33, 32},
                                           CompareCase{"recording_size", 720, 1280, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------

// Under eight rows swscale shapes its chroma filter differently (at two rows it takes the
// bottom row alone), so small pictures are checked against the filter itself, computed in
// floating point: each chroma sample weighs its two columns alike and the rows around it
// 1:3:3:1, the edge rows repeated past the picture.
struct Reference {
    // Takes channels from 0 to 255. The weights add up to 1, so black gives 16 and white gives 16
    // + 219 = 235.
    static double luma(double red, double green, double blue) {
        return 16 + 219.0 / 255 * (0.299 * red + 0.587 * green + 0.114 * blue);
    }
    // This is blue minus luma, divided by 1.772, which makes the blue weight (1 - 0.114) / 1.772 =
    // 0.5. The three weights cancel for any grey, leaving 128. The V formula does the same with
    // red and 1.402.
    static double u(double red, double green, double blue) {
        return 128 + 224.0 / 255 * (-0.299 / 1.772 * red - 0.587 / 1.772 * green + 0.5 * blue);
    }
    static double v(double red, double green, double blue) {
        return 128 + 224.0 / 255 * (0.5 * red - 0.587 / 1.402 * green - 0.114 / 1.402 * blue);
    }
};

TEST(SmallPictures, FollowTheChromaFilter) {
    std::mt19937 random(7);
    // Two by two is a single chroma sample; widths 34 and 18 leave two columns after the groups of
    // sixteen.
    for (const auto& [size_width, size_height] : {std::pair{2, 2}, {2, 4}, {34, 6}, {18, 2}}) {
        // The lambda below captures height, and before C++20 a lambda cannot capture a structured
        // binding, so both are copied into plain variables.
        const int width = size_width;
        const int height = size_height;
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Picture picture(width, height, 3);
        paint(picture, random, false);
        const auto channel = [&](int x, int row, int shift) {
            // Repeats the edge rows: row -1 reads row 0, and row height reads the last one.
            row = std::clamp(row, 0, height - 1);
            return static_cast<double>((picture.at(x, row) >> shift) & 0xFF);
        };
        for (const VectorInstructions path : every_available_path()) {
            SCOPED_TRACE(name_of(path));
            Planes planes(width, height, 5);
            convert_to_yuv420(picture.pixels.data(), picture.stride, width, height, planes.view(),
                              path);
            for (int row = 0; row < height; ++row) {
                for (int x = 0; x < width; ++x) {
                    const double expected = Reference::luma(channel(x, row, 16), channel(x, row, 8),
                                                            channel(x, row, 0));
                    EXPECT_LE(std::abs(planes.luma(x, row) - expected), 1.0) << x << "," << row;
                }
            }
            for (int row = 0; row < height / 2; ++row) {
                for (int x = 0; x < width / 2; ++x) {
                    double sums[3] = {0, 0, 0};
                    for (int k = -1; k <= 2; ++k) {
                        // Two columns times 1 + 3 + 3 + 1 makes 16, so the weights add up to 1. In
                        // a picture two rows high, rows -1 to 2 clamp to 0, 0, 1, 1; each real row
                        // then weighs 4, and the sample is the plain average of its four pixels.
                        const double weight = (k == -1 || k == 2 ? 1.0 : 3.0) / 16;
                        for (int column = 2 * x; column <= 2 * x + 1; ++column) {
                            for (int c = 0; c < 3; ++c) {
                                // The shift runs 16, 8, 0, so sums holds red, green and blue in
                                // the order Reference expects.
                                sums[c] += weight * channel(column, 2 * row + k, 16 - 8 * c);
                            }
                        }
                    }
                    EXPECT_LE(std::abs(planes.chroma(planes.u, x, row) -
                                       Reference::u(sums[0], sums[1], sums[2])),
                              1.0)
                        << x << "," << row;
                    EXPECT_LE(std::abs(planes.chroma(planes.v, x, row) -
                                       Reference::v(sums[0], sums[1], sums[2])),
                              1.0)
                        << x << "," << row;
                }
            }
            EXPECT_TRUE(planes.padding_untouched());
        }
    }
}

// ---------------------------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    int width;
    int height;
    // In pixels, while the two line sizes below are in bytes. One chroma size serves both the U
    // and the V plane.
    int stride;
    int y_line;
    int chroma_line;
    bool without_pixels;
};

class RefusedArguments : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedArguments, ThrowAndWriteNothing) {
    const RefusalCase& c = GetParam();
    // White converts to 235, 128 and 128, none of which equals the marker, so any sample written
    // by mistake would show up in the final check.
    std::vector<std::uint32_t> pixels(64 * 16, 0xFFFFFFFFu);
    Planes planes(16, 8, 16);  // room for anything the cases ask
    YuvPlanes view = planes.view();
    // Only the line sizes the converter is told about change; the buffers behind the pointers keep
    // their full size.
    view.y_line_size = c.y_line;
    view.u_line_size = c.chroma_line;
    view.v_line_size = c.chroma_line;
    const std::uint32_t* source = c.without_pixels ? nullptr : pixels.data();
    for (const VectorInstructions path : every_available_path()) {
        SCOPED_TRACE(name_of(path));
        EXPECT_THROW(convert_to_yuv420(source, static_cast<std::size_t>(c.stride), c.width,
                                       c.height, view, path),
                     std::invalid_argument);
    }
    // One check after the loop covers all paths, since nothing resets the planes between calls.
    EXPECT_TRUE(planes.all_untouched());
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedArguments,
                         ::testing::Values(RefusalCase{"odd_width", 15, 8, 16, 16, 8, false},
                                           RefusalCase{"odd_height", 16, 7, 16, 16, 8, false},
                                           RefusalCase{"no_width", 0, 8, 16, 16, 8, false},
                                           RefusalCase{"negative_height", 16, -2, 16, 16, 8, false},
                                           RefusalCase{"short_stride", 16, 8, 14, 16, 8, false},
                                           RefusalCase{"short_luma_line", 16, 8, 16, 15, 8, false},
                                           RefusalCase{"short_chroma_line", 16, 8, 16, 16, 7,
                                                       false},
                                           RefusalCase{"no_pixels", 16, 8, 16, 16, 8, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavo
