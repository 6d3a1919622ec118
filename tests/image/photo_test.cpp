/*
 * Tests the photo decoder from the outside: pictures painted in memory are encoded by the fixture,
 * decoded again, and compared by size and by the colours of their quadrants. Tables hold the
 * formats, orientations, reduced sizes and bad inputs, and their rows become separately named
 * tests. Small helpers forge header sizes or cut files short, so that a refusal can be checked by
 * its message. The last tests feed randomly damaged bytes, a still with a video behind it, and
 * files on disk.
 */
#include "platform/image/photo.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/image/photo_checks.hpp"
#include "tests/image/picture_fixture.hpp"

namespace tavo::image {
namespace {

using test::Colour;
using test::distance;
using test::expect_quadrants;
using test::Picture;
using test::premultiplied;

const Colour red{220, 30, 30};
const Colour green{30, 200, 40};
const Colour blue{30, 40, 210};
const Colour white{250, 250, 250};
// Premultiplied this is 0x80640000, because 200 at alpha 128 comes to 100.
const Colour half_red{200, 0, 0, 128};

// One row of the format table. The tolerance is the largest gap allowed in a channel after
// decoding, so lossless formats use 0 and must match exactly.
struct Encoding {
    const char* name;
    std::function<std::vector<std::uint8_t>(const Picture&)> encode;
    int tolerance;  // lossy codecs move colours a little
    bool keeps_alpha;
};

// Rows whose encoder drops alpha, or has nowhere to store it, say false for keeps_alpha. The
// 16-bit bitmap cuts the low three bits of each channel, a loss of at most 7, hence its tolerance
// of 8.
const Encoding encodings[] = {
    {"jpeg", [](const Picture& p) { return test::encode_jpeg(p); }, 8, false},
    {"jpeg_adobe_cmyk",
     [](const Picture& p) { return test::encode_jpeg_as(p, test::JpegLayout::adobe_cmyk); }, 8,
     false},
    {"png", [](const Picture& p) { return test::encode_png(p); }, 0, true},
    {"png_interlaced", [](const Picture& p) { return test::encode_png(p, true); }, 0, true},
    {"png_rgb16", [](const Picture& p) { return test::encode_png_as(p, test::PngLayout::rgb16); },
     0, false},
    {"png_palette",
     [](const Picture& p) { return test::encode_png_as(p, test::PngLayout::palette); }, 0, true},
    {"webp_lossless", [](const Picture& p) { return test::encode_webp(p, true); }, 0, true},
    {"webp_lossy", [](const Picture& p) { return test::encode_webp(p, false); }, 12, true},
    {"bmp4", [](const Picture& p) { return test::encode_bmp(p, 4); }, 0, false},
    {"bmp8", [](const Picture& p) { return test::encode_bmp(p, 8); }, 0, false},
    {"bmp16", [](const Picture& p) { return test::encode_bmp(p, 16); }, 8, false},  // 5 bits
    {"bmp24", [](const Picture& p) { return test::encode_bmp(p, 24); }, 0, false},
    {"bmp24_top_down", [](const Picture& p) { return test::encode_bmp(p, 24, true); }, 0, false},
    {"bmp32_alpha", [](const Picture& p) { return test::encode_bmp(p, 32); }, 0, true},
};

class PhotoFormats : public ::testing::TestWithParam<Encoding> {};

TEST_P(PhotoFormats, DecodeToPremultipliedArgbAtFullSize) {
    const Encoding& encoding = GetParam();
    // An encoder without alpha would store half_red as opaque red and the comparison would fail,
    // so those formats get an opaque corner instead.
    const Colour corner = encoding.keeps_alpha ? half_red : white;
    const Picture picture = test::quadrants(48, 32, red, green, blue, corner);

    const PixelImage image = decode_photo(encoding.encode(picture));

    EXPECT_EQ(image.width, 48);
    EXPECT_EQ(image.height, 32);
    EXPECT_EQ(image.logical_width, 48);
    EXPECT_EQ(image.logical_height, 32);
    expect_quadrants(image, red, green, blue, corner, encoding.tolerance);
}

TEST(PhotoGrey, SpreadsTheGreyOverThreeChannels) {
    // The grey encoders read the red channel alone. Green and blue stay 0 here, so a result of
    // equal channels can only come from the decoder spreading the one stored value.
    const Picture picture =
        test::quadrants(16, 16, {10, 0, 0}, {90, 0, 0}, {160, 0, 0}, {250, 0, 0});
    for (const auto& [bytes, tolerance] :
         {std::pair{test::encode_png_as(picture, test::PngLayout::grey), 0},
          std::pair{test::encode_jpeg_as(picture, test::JpegLayout::grey), 3}}) {
        const PixelImage image = decode_photo(bytes);
        expect_quadrants(image, {10, 10, 10}, {90, 90, 90}, {160, 160, 160}, {250, 250, 250},
                         tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Each, PhotoFormats, ::testing::ValuesIn(encodings),
                         [](const auto& info) { return std::string(info.param.name); });

// The upright picture is red | green over blue | white. Each orientation stores it turned the
// other way, listed here as its stored quadrants; decoding must give the upright picture back.
struct Orientation {
    int tag;
    bool quarter;  // stored 32 x 48 instead of 48 x 32
    Colour top_left, top_right, bottom_left, bottom_right;
};

// Tag 6, for example, stores green, white over red, blue. A quarter turn clockwise brings the
// bottom left red to the top left and the top left green to the top right, which gives red, green
// over blue, white again.
const Orientation orientations[] = {
    {1, false, red, green, blue, white}, {2, false, green, red, white, blue},
    {3, false, white, blue, green, red}, {4, false, blue, white, red, green},
    {5, true, red, blue, green, white},  {6, true, green, white, red, blue},
    {7, true, white, green, blue, red},  {8, true, blue, red, white, green},
};

struct OrientedCase {
    Orientation orientation;
    const char* format;
};

class PhotoOrientation : public ::testing::TestWithParam<OrientedCase> {};

TEST_P(PhotoOrientation, ComesOutUpright) {
    const auto& [o, format] = GetParam();
    // The stored picture has its sides swapped for the quarter turns, so that all eight tags come
    // out at 48 x 32.
    const Picture stored = test::quadrants(o.quarter ? 32 : 48, o.quarter ? 48 : 32, o.top_left,
                                           o.top_right, o.bottom_left, o.bottom_right);
    const std::string kind = format;
    // WebP is written lossless here, which is why only JPEG needs a tolerance in the final check.
    const auto bytes = kind == "jpeg"  ? test::encode_jpeg(stored, 95, o.tag)
                       : kind == "png" ? test::encode_png(stored, false, o.tag)
                                       : test::encode_webp(stored, true, o.tag);
    // Checking the tag first tells a tag that was not read apart from a turn that was done
    // wrongly; the pixels alone would not show which.
    ASSERT_EQ(photo_orientation(bytes), o.tag);

    const PixelImage image = decode_photo(bytes);

    // A missed quarter turn shows up here as 32 x 48 and ends the test before the colours are
    // sampled.
    ASSERT_EQ(image.width, 48);
    ASSERT_EQ(image.height, 32);
    EXPECT_EQ(image.logical_width, 48);
    EXPECT_EQ(image.logical_height, 32);
    expect_quadrants(image, red, green, blue, white, kind == "jpeg" ? 8 : 0);
}

// Crosses the three formats that carry an orientation with the eight tags, giving 24 cases.
std::vector<OrientedCase> oriented_cases() {
    std::vector<OrientedCase> cases;
    for (const char* format : {"jpeg", "png", "webp"}) {
        for (const auto& orientation : orientations) {
            cases.push_back({orientation, format});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Each, PhotoOrientation, ::testing::ValuesIn(oriented_cases()),
                         [](const auto& info) {
                             // Names read like "jpeg_6". The parts are joined with an underscore
                             // because GoogleTest accepts only letters, digits and underscores in
                             // them.
                             return std::string(info.param.format) + "_" +
                                    std::to_string(info.param.orientation.tag);
                         });

TEST(PhotoOrientationTag, IsOneWithoutExifOrWithAnOddValue) {
    const Picture picture = test::quadrants(16, 16, red, green, blue, white);
    EXPECT_EQ(photo_orientation(test::encode_jpeg(picture)), 1);
    EXPECT_EQ(photo_orientation(test::encode_png(picture)), 1);
    EXPECT_EQ(photo_orientation(test::encode_webp(picture, true)), 1);
    // The valid tags are 1 to 8, so 9 and 0 sit just outside either end and must count as upright.
    EXPECT_EQ(photo_orientation(test::encode_jpeg(picture, 90, 9)), 1);
    EXPECT_EQ(photo_orientation(test::encode_jpeg(picture, 90, 0)), 1);
}

// One reduced decode: what is stored, the box asked for, and the size that must come out.
struct Downscale {
    const char* name;
    std::function<std::vector<std::uint8_t>(const Picture&)> encode;
    // Size as written to the file, before any orientation is applied; the box in options and the
    // wanted size refer to the upright picture.
    int stored_width, stored_height;
    PhotoOptions options;
    int want_width, want_height;  // decoded, upright
    int tolerance;
};

// The result covers the box and may exceed it on one side. For 1600 x 1200 in a 500 x 300 box, two
// eighths give 400 x 300, which is too narrow, so three eighths give 600 x 450. For 900 x 600 in
// 300 x 150, a factor of 4 would leave 225 columns, so 3 is used. Halving 1001 x 801 rounds up to
// 501 x 401, as the odd last column and row still count. For WebP, 800 rows shrink to 250 and 1000
// columns to 312.5, rounded to 313.
const Downscale downscales[] = {
    // DCT scaling to the smallest eighth that covers the box.
    {"jpeg_quarter",
     [](const Picture& p) { return test::encode_jpeg(p); },
     1600,
     1200,
     {.max_width = 400, .max_height = 300},
     400,
     300,
     8},
    {"jpeg_three_eighths",
     [](const Picture& p) { return test::encode_jpeg(p); },
     1600,
     1200,
     {.max_width = 500, .max_height = 300},
     600,
     450,
     8},
    {"jpeg_width_only",
     [](const Picture& p) { return test::encode_jpeg(p); },
     1600,
     1200,
     {.max_width = 200},
     200,
     150,
     8},
    {"jpeg_box_larger_than_photo",
     [](const Picture& p) { return test::encode_jpeg(p); },
     640,
     480,
     {.max_width = 1280, .max_height = 720},
     640,
     480,
     8},
    // A photo turned a quarter: the box applies to the upright picture.
    {"jpeg_oriented",
     [](const Picture& p) { return test::encode_jpeg(p, 95, 6); },
     1200,
     1600,
     {.max_width = 400, .max_height = 300},
     400,
     300,
     8},
    // Whole-factor box averaging, row by row.
    {"png_quarter",
     [](const Picture& p) { return test::encode_png(p); },
     1000,
     800,
     {.max_width = 250, .max_height = 200},
     250,
     200,
     0},
    {"png_interlaced_third",
     [](const Picture& p) { return test::encode_png(p, true); },
     900,
     600,
     {.max_width = 300, .max_height = 150},
     300,
     200,
     0},
    {"bmp_half_uneven",
     [](const Picture& p) { return test::encode_bmp(p, 24); },
     1001,
     801,
     {.max_width = 500, .max_height = 400},
     501,
     401,
     0},
    // The WebP decoder scales to the exact covering size.
    {"webp_cover",
     [](const Picture& p) { return test::encode_webp(p, true); },
     1000,
     800,
     {.max_width = 250, .max_height = 250},
     313,
     250,
     4},
};

class PhotoDownscale : public ::testing::TestWithParam<Downscale> {};

TEST_P(PhotoDownscale, DecodesSmallerAndKeepsTheLogicalSize) {
    const Downscale& c = GetParam();
    // Derived from the sizes instead of stored in the row: a picture stored upright but wanted
    // lying must have been turned. Only 1200 x 1600 to 400 x 300 meets this. A new turned row has
    // to keep these proportions, or the wrong quadrants get painted.
    const bool quarter = c.stored_height > c.stored_width && c.want_width > c.want_height;
    // The turned quadrants are those of tag 6 in the orientations table, so both branches decode
    // to the same upright picture.
    const Picture stored =
        quarter ? test::quadrants(c.stored_width, c.stored_height, green, white, red, blue)
                : test::quadrants(c.stored_width, c.stored_height, red, green, blue, white);

    const PixelImage image = decode_photo(c.encode(stored), c.options);

    EXPECT_EQ(image.width, c.want_width);
    EXPECT_EQ(image.height, c.want_height);
    // The logical size stays that of the full picture, whatever the reduction, and is given
    // upright, so a quarter turn swaps the stored sides.
    EXPECT_EQ(image.logical_width, quarter ? c.stored_height : c.stored_width);
    EXPECT_EQ(image.logical_height, quarter ? c.stored_width : c.stored_height);
    // Rows are packed without padding, so the pixel count is exactly width times height.
    EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) * image.height);
    expect_quadrants(image, red, green, blue, white, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Each, PhotoDownscale, ::testing::ValuesIn(downscales),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PhotoDownscaleAveraging, MixesTheColoursOfEachBox) {
    // Alternating black and white columns reduced by two give mid grey.
    Picture stripes{8, 2, std::vector<Colour>(16)};
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 2; ++y) {
            stripes.at(x, y) = x % 2 ? Colour{255, 255, 255} : Colour{0, 0, 0};
        }
    }
    // Both directions shrink by two, so each result pixel averages two black and two white ones.
    // That is 127.5, and the tolerance of 1 accepts it rounded either way.
    const PixelImage image =
        decode_photo(test::encode_png(stripes), {.max_width = 4, .max_height = 1});
    // The size must hold before pixels[0] is read, since an empty image would have no such
    // element.
    ASSERT_EQ(image.width, 4);
    ASSERT_EQ(image.height, 1);
    EXPECT_LE(distance(image.pixels[0], 0xff808080u), 1);
}

// Rewrites a PNG's IHDR size, with a fresh CRC, so the header promises a huge picture.
std::vector<std::uint8_t> png_claiming(std::uint32_t width, std::uint32_t height) {
    // Starts from a real 8 x 8 file, so that nothing but the promised size is out of order.
    auto bytes = test::encode_png(test::quadrants(8, 8, red, green, blue, white));
    for (int i = 0; i < 4; ++i) {
        // The 8 signature bytes, the chunk length and the chunk type come first, so the width
        // starts at byte 16 and the height at 20. PNG numbers are big-endian: 100000 becomes 00 01
        // 86 a0.
        bytes[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        bytes[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    // The checksum covers the 4 type bytes and 13 data bytes from byte 12, and is stored right
    // after them at 29. With a stale one the file could be refused for its checksum, and the size
    // limit would go untested.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, bytes.data() + 12, 17));
    for (int i = 0; i < 4; ++i) {
        bytes[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
    return bytes;
}

// Rewrites a JPEG's frame header size.
std::vector<std::uint8_t> jpeg_claiming(std::uint16_t width, std::uint16_t height) {
    auto bytes = test::encode_jpeg(test::quadrants(8, 8, red, green, blue, white));
    // Starts behind the two-byte start marker and looks for the baseline frame header, ff c0. The
    // bound keeps the last byte written, i + 8, inside the file.
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xff && bytes[i + 1] == 0xc0) {
            // After the marker come two length bytes and one precision byte, then height before
            // width, both big-endian: 60000 is stored as ea 60.
            bytes[i + 5] = static_cast<std::uint8_t>(height >> 8);
            bytes[i + 6] = static_cast<std::uint8_t>(height);
            bytes[i + 7] = static_cast<std::uint8_t>(width >> 8);
            bytes[i + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    }
    return bytes;
}

// Forges a bitmap's size. No checksum covers the header, so the two fields are all that has to
// change.
std::vector<std::uint8_t> bmp_claiming(std::int32_t width, std::int32_t height) {
    auto bytes = test::encode_bmp(test::quadrants(8, 8, red, green, blue, white), 24);
    for (int i = 0; i < 4; ++i) {
        // The 14-byte file header and the 4-byte header size put the width at byte 18 and the
        // height at 22. Bitmap fields are little-endian, hence the rising shift.
        bytes[18 + i] = static_cast<std::uint8_t>(width >> (8 * i));
        bytes[22 + i] = static_cast<std::uint8_t>(height >> (8 * i));
    }
    return bytes;
}

// Keeps the leading share of the file, rounded down to whole bytes: 0.6 of 1001 bytes leaves 600.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, double keep) {
    bytes.resize(static_cast<std::size_t>(bytes.size() * keep));
    return bytes;
}

std::vector<std::uint8_t> text(const std::string& words) {
    return std::vector<std::uint8_t>(words.begin(), words.end());
}

// One input that must be refused, and how.
struct BadPicture {
    const char* name;
    // A function and not the bytes themselves, so the picture is made when its own test runs and
    // not while the table is built.
    std::function<std::vector<std::uint8_t>()> bytes;
    PhotoOptions options;
    // Text that must occur somewhere in the error message; the whole message is not compared.
    const char* reason;
};

// Its 4096 pixels lie just above the 4000 allowed in the over_limit rows, so those rows test the
// limit closely.
const Picture sample = test::quadrants(64, 64, red, green, blue, white);

// Detail everywhere, so that image data, not headers, fills most of the file.
Picture gradient() {
    Picture picture{160, 160, std::vector<Colour>(160 * 160)};
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 160; ++x) {
            // The casts wrap at 256, which keeps the values jumping: x 100, y 10 gives red 710 -
            // 512 = 198, green 50 and blue 1000 - 768 = 232.
            picture.at(x, y) = {static_cast<std::uint8_t>(x * 7 + y),
                                static_cast<std::uint8_t>(y * 5), static_cast<std::uint8_t>(x * y)};
        }
    }
    return picture;
}

// The bomb rows are tiny files whose header alone promises too much, so they must be refused from
// the header. The over_limit rows are sound pictures refused because of the caller's own limit.
// The truncated rows keep a valid header and lose image data; the JPEG one uses the gradient so
// that the cut falls in that data.
const BadPicture bad_pictures[] = {
    {"empty", [] { return std::vector<std::uint8_t>{}; }, {}, "empty"},
    {"text",
     [] { return text("not a picture at all"); },
     {},
     "not a JPEG, PNG, WebP, BMP, HEIF or AVIF"},
    {"png_bomb", [] { return png_claiming(100000, 100000); }, {}, "more than the limit"},
    {"jpeg_bomb", [] { return jpeg_claiming(60000, 60000); }, {}, "more than the limit"},
    {"bmp_bomb", [] { return bmp_claiming(60000, 60000); }, {}, "more than the limit"},
    {"jpeg_over_limit",
     [] { return test::encode_jpeg(sample); },
     {.max_pixels = 4000},
     "more than the limit"},
    {"png_over_limit",
     [] { return test::encode_png(sample); },
     {.max_pixels = 4000},
     "more than the limit"},
    {"webp_over_limit",
     [] { return test::encode_webp(sample, true); },
     {.max_pixels = 4000},
     "more than the limit"},
    {"bmp_over_limit",
     [] { return test::encode_bmp(sample, 24); },
     {.max_pixels = 4000},
     "more than the limit"},
    {"bmp_no_pixels", [] { return bmp_claiming(0, 8); }, {}, "no pixels"},
    {"jpeg_truncated", [] { return cut(test::encode_jpeg(gradient()), 0.6); }, {}, "truncated"},
    {"png_truncated", [] { return cut(test::encode_png(sample), 0.5); }, {}, "truncated"},
    {"webp_truncated", [] { return cut(test::encode_webp(sample, true), 0.5); }, {}, "truncated"},
    {"bmp_truncated", [] { return cut(test::encode_bmp(sample, 24), 0.5); }, {}, "truncated"},
    {"jpeg_header_only", [] { return cut(test::encode_jpeg(sample), 0.05); }, {}, "JPEG"},
    {"bmp_compressed",
     [] {
         // Built with 8 bits because run-length coding of this kind belongs to that depth; only
         // the compression field is then changed.
         auto bytes = test::encode_bmp(sample, 8);
         bytes[30] = 1;  // RLE8
         return bytes;
     },
     {},
     "not supported"},
    {"bmp_odd_header",
     [] {
         auto bytes = test::encode_bmp(sample, 24);
         // Byte 14 is the low byte of the header size, so the 40 written by encode_bmp becomes 20.
         bytes[14] = 20;
         return bytes;
     },
     {},
     "unknown bitmap header"},
    {"png_damaged",
     [] {
         auto bytes = test::encode_png(sample);
         // Inverts one byte halfway through and leaves the length alone, so the reader meets
         // damage and not an early end.
         bytes[bytes.size() / 2] ^= 0xff;
         return bytes;
     },
     {},
     "bad PNG data"},
};

class PhotoBadInput : public ::testing::TestWithParam<BadPicture> {};

TEST_P(PhotoBadInput, IsRefusedWithTheReason) {
    const BadPicture& c = GetParam();
    try {
        // The third argument is the name the error has to carry, which the first check below looks
        // for.
        decode_photo(c.bytes(), c.options, "photo.x");
        // Reached only when nothing was thrown. An exception of another type is not caught here,
        // and GoogleTest reports it as a failure.
        FAIL() << "decoded";
    } catch (const ImageError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("photo.x"), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(Each, PhotoBadInput, ::testing::ValuesIn(bad_pictures),
                         [](const auto& info) { return std::string(info.param.name); });

// Damaged copies of good pictures: each must decode to a sane picture or be refused with an
// ImageError, never crash or read outside its buffer (the sanitizer build watches).
TEST(PhotoDamagedBytes, DecodeOrFailCleanly) {
    // The fixed seed repeats the same damage on every run with one standard library, so a failure
    // can be reproduced. Adding an original or drawing another number shifts all the damage that
    // follows.
    std::mt19937 random(12345);
    const Picture picture = gradient();
    std::vector<std::vector<std::uint8_t>> originals = {
        test::encode_jpeg(picture),          test::encode_jpeg(picture, 80, 6),
        test::encode_png(picture),           test::encode_png(picture, true, 3),
        test::encode_webp(picture, true),    test::encode_webp(picture, false, 8),
        test::encode_bmp(sample, 8),         test::encode_bmp(picture, 24),
        test::encode_bmp(picture, 32, true),
    };
    // Phones' formats where this libheif can write them, turned and with a profile.
    for (const test::HeifCodec codec : {test::HeifCodec::hevc, test::HeifCodec::av1}) {
        // An empty answer means the encoder is there. Without it the format is left out and the
        // test goes on with the others.
        if (test::heif_encoder_missing(codec).empty()) {
            originals.push_back(test::encode_heif(
                picture, codec,
                {.orientation = 6, .icc_profile = test::icc_profile(test::RgbSpace::display_p3)}));
        }
    }
    originals.push_back(test::with_colour_profile(test::encode_jpeg(picture),
                                                  test::icc_profile(test::RgbSpace::adobe_rgb)));
    int refused = 0;
    int decoded = 0;
    for (const auto& original : originals) {
        for (int round = 0; round < 150; ++round) {
            auto bytes = original;
            // The positions are drawn for the uncut length. Every original must hold at least one
            // byte, or size() - 1 would wrap round.
            std::uniform_int_distribution<std::size_t> where(0, bytes.size() - 1);
            // Mostly the headers, where sizes and offsets live; sometimes anywhere.
            std::uniform_int_distribution<std::size_t> head(
                0, std::min<std::size_t>(bytes.size() - 1, 160));
            // Runs through 1, 2, 3, 4. As odd rounds hit the head of the file, those make 2 or 4
            // changes and even rounds 1 or 3.
            const int flips = 1 + round % 4;
            for (int f = 0; f < flips; ++f) {
                // The mask is 1 to 255 and never 0, so each step really changes the byte it hits;
                // a later one may land there again.
                bytes[round % 2 ? head(random) : where(random)] ^=
                    static_cast<std::uint8_t>(1 + random() % 255);
            }
            // Every fifth round also shortens the file, 30 of the 150. The + 1 keeps at least one
            // byte and at most the full length.
            if (round % 5 == 0) {
                bytes.resize(where(random) + 1);
            }
            try {
                // The limit keeps a damaged size field from asking for a huge picture, while the
                // undamaged 160 x 160 ones fit with ease.
                const PixelImage image = decode_photo(bytes, {.max_pixels = 4'000'000});
                ASSERT_GT(image.width, 0);
                ASSERT_GT(image.height, 0);
                ASSERT_EQ(image.pixels.size(),
                          static_cast<std::size_t>(image.width) * image.height);
                ++decoded;
            } catch (const ImageError&) {
                ++refused;
            }
        }
    }
    // Both outcomes must occur. If all copies were refused, or none, the damage would be too
    // strong or too weak to test anything.
    EXPECT_GT(refused, 0);
    EXPECT_GT(decoded, 0);
}

// A motion photo: the still as a JPEG with an XMP block naming the video, then the video's MP4
// boxes appended after the JPEG's end (here holding another JPEG, as some phones add).
std::vector<std::uint8_t> motion_photo(const std::vector<std::uint8_t>& still) {
    // The zero byte ends the identifier inside an XMP segment. It is appended as a character
    // because a string literal would stop at it.
    const std::string xmp =
        std::string("http://ns.adobe.com/xap/1.0/") + '\0' +
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description "
        "GCamera:MotionPhoto=\"1\" GCamera:MotionPhotoVersion=\"1\"/></rdf:RDF></x:xmpmeta>";
    // The two-byte start marker has to stay in front, so the still is split there and the new
    // segment goes between.
    std::vector<std::uint8_t> bytes(still.begin(), still.begin() + 2);
    // A JPEG segment length counts its own two bytes but not the marker.
    const std::size_t length = xmp.size() + 2;
    bytes.insert(bytes.end(), {0xff, 0xe1, static_cast<std::uint8_t>(length >> 8),
                               static_cast<std::uint8_t>(length)});
    bytes.insert(bytes.end(), xmp.begin(), xmp.end());
    bytes.insert(bytes.end(), still.begin() + 2, still.end());
    // A whole MP4 box: its first four bytes give its own size, 20, in big-endian order.
    const std::vector<std::uint8_t> ftyp = {0,   0,   0, 20, 'f', 't', 'y', 'p', 'm', 'p',
                                            '4', '2', 0, 0,  0,   0,   'i', 's', 'o', 'm'};
    bytes.insert(bytes.end(), ftyp.begin(), ftyp.end());
    // The quadrants run in the opposite order to the still's, so decoding the wrong JPEG would
    // show in the pixels.
    const auto other = test::encode_jpeg(test::quadrants(64, 64, white, blue, green, red));
    // Random filler that follows the second JPEG, from a fixed seed so the file is the same each
    // time.
    std::vector<std::uint8_t> mdat(4000);
    std::mt19937 random(7);
    std::generate(mdat.begin(), mdat.end(), [&] { return static_cast<std::uint8_t>(random()); });
    mdat.insert(mdat.begin(), other.begin(), other.end());
    // A box size includes its own 8 bytes of size and type.
    const std::size_t box = mdat.size() + 8;
    bytes.insert(
        bytes.end(),
        {static_cast<std::uint8_t>(box >> 24), static_cast<std::uint8_t>(box >> 16),
         static_cast<std::uint8_t>(box >> 8), static_cast<std::uint8_t>(box), 'm', 'd', 'a', 't'});
    bytes.insert(bytes.end(), mdat.begin(), mdat.end());
    return bytes;
}

TEST(PhotoMotionPhoto, DecodesAsTheStillItShows) {
    // The orientation sits in an Exif segment, which uses the same marker as the XMP block now in
    // front of it. A reader that stopped at the first such segment would lose the turn and the
    // pixels would differ.
    const auto still = test::encode_jpeg(sample, 95, 6);
    // Runs once at full size and once reduced, since the two may take different ways through the
    // decoder.
    for (const PhotoOptions& options : {PhotoOptions{}, PhotoOptions{.max_width = 16}}) {
        const PixelImage motion = decode_photo(motion_photo(still), options);
        const PixelImage reference = decode_photo(still, options);
        EXPECT_EQ(motion.width, reference.width);
        EXPECT_EQ(motion.height, reference.height);
        // Exact equality is fair even for a lossy format, as both sides decode the same compressed
        // data.
        EXPECT_EQ(motion.pixels, reference.pixels);
    }
}

TEST(PhotoFiles, DecodeFromDiskAndNameTheFileInErrors) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("tavo-photo-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "photo.jpg.png").string();  // the name misleads
    test::write_file(path, test::encode_png(sample));

    const PixelImage image = decode_photo_file(path);
    EXPECT_EQ(image.width, 64);

    // Joined with the empty name, the path leads to the folder itself, which exists but is no
    // file.
    for (const auto& [name, reason] :
         {std::pair{"missing.jpg", "no such file"}, std::pair{"", "not a regular file"}}) {
        const std::string bad = (folder / name).string();
        try {
            // Records the failure without leaving the test, so the other name is still tried and
            // the folder is still removed.
            decode_photo_file(bad);
            ADD_FAILURE() << "decoded " << bad;
        } catch (const ImageError& error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tavo::image
