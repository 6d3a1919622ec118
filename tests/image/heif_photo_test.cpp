// HEIC and AVIF photos as phones save them: turned by the container, refused by the header when
// too large, cut files refused; and every format's ICC profile (or nclx primaries) carried to
// sRGB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/image/photo.hpp"
#include "tests/image/photo_checks.hpp"
#include "tests/image/picture_fixture.hpp"

namespace tavo::image {
namespace {

using test::Colour;
using test::HeifCodec;
using test::Picture;

// The four corner colours lie far apart: each pair differs by at least 170 in some channel, so a
// swapped corner cannot pass for coding loss.
const Colour red{220, 30, 30};
const Colour green{30, 200, 40};
const Colour blue{30, 40, 210};
const Colour white{250, 250, 250};

// Undoes premultiplication on a pixel laid out as alpha, red, green, blue from the top byte down.
// Each channel is scaled by 255 / alpha with rounding and capped at 255. Red 200 at alpha 128 is
// held as 100, and (100 * 255 + 64) / 128 gives 199, so a level may be lost. Alpha 0 gives black,
// which also avoids dividing by zero.
Colour straight(std::uint32_t pixel) {
    const std::uint32_t alpha = pixel >> 24;
    const auto channel = [&](int shift) {
        const std::uint32_t value = (pixel >> shift) & 0xff;
        return static_cast<std::uint8_t>(alpha ? std::min(255u, (value * 255 + alpha / 2) / alpha)
                                               : 0);
    };
    return {channel(16), channel(8), channel(0), static_cast<std::uint8_t>(alpha)};
}

// The largest difference in any one channel, alpha included, so a tolerance of 2 means that no
// channel may be off by more than 2.
int distance(Colour a, Colour b) {
    return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green),
                     std::abs(a.blue - b.blue), std::abs(a.alpha - b.alpha)});
}

const char* codec_name(HeifCodec codec) {
    return codec == HeifCodec::hevc ? "heic" : "avif";
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, and from a helper it would
// leave only the helper. Inside a loop over codecs it therefore ends the whole test, not just that
// turn. The name declared in the if keeps the text local to the check.
#define SKIP_WITHOUT_ENCODER(codec)                                                        \
    if (const std::string missing = test::heif_encoder_missing(codec); !missing.empty()) { \
        GTEST_SKIP() << missing;                                                           \
    }

void expect_upright(const PixelImage& image) {
    test::expect_quadrants(image, red, green, blue, white, 10);
}

// The upright picture is red | green over blue | white; each orientation stores it turned the
// other way (its stored quadrants), and the container's irot/imir boxes say how to turn it back.
struct Orientation {
    // The orientation number from 1 to 8, as EXIF counts them; it is handed to the encoder as the
    // turn to record.
    int tag;
    const char* name;
    bool quarter;  // stored 32 x 48
    // The corners as stored, before the container's turn is applied.
    Colour top_left, top_right, bottom_left, bottom_right;
};

// Entries stand in tag order, so tag n is at index n - 1, and other tests take orientations[5] for
// tag 6. To follow that one: stored as green | white over red | blue, a clockwise quarter turn
// moves the bottom left red to the top left, green to the top right, blue to the bottom left and
// white to the bottom right, which is the upright picture.
const Orientation orientations[] = {
    {1, "upright", false, red, green, blue, white},
    {2, "mirrored", false, green, red, white, blue},
    {3, "turned_180", false, white, blue, green, red},
    {4, "flipped", false, blue, white, red, green},
    {5, "transposed", true, red, blue, green, white},
    {6, "turned_90", true, green, white, red, blue},
    {7, "transversed", true, white, green, blue, red},
    {8, "turned_270", true, blue, red, white, green},
};

struct OrientedHeif {
    HeifCodec codec;
    Orientation orientation;
};

class HeifOrientation : public ::testing::TestWithParam<OrientedHeif> {};

// Stores the picture turned, lets the container describe the way back, and expects the same 48 x
// 32 result for all eight orientations. The sides differ in length so that a missed quarter turn
// shows in the size as well as in the corners.
TEST_P(HeifOrientation, ComesOutUprightByItsContainer) {
    const auto& [codec, o] = GetParam();
    SKIP_WITHOUT_ENCODER(codec);
    const Picture stored = test::quadrants(o.quarter ? 32 : 48, o.quarter ? 48 : 32, o.top_left,
                                           o.top_right, o.bottom_left, o.bottom_right);
    const auto bytes = test::encode_heif(stored, codec, {.orientation = o.tag});
    // The decoder has already applied the container's turn, so a caller that also applies
    // photo_orientation must be told 1, meaning nothing is left to do.
    EXPECT_EQ(photo_orientation(bytes), 1) << "no second turn by EXIF";

    const PixelImage image = decode_photo(bytes);

    // Fatal checks, because comparing corners makes no sense once the size is wrong.
    ASSERT_EQ(image.width, 48);
    ASSERT_EQ(image.height, 32);
    EXPECT_EQ(image.logical_width, 48);
    EXPECT_EQ(image.logical_height, 32);
    expect_upright(image);
}

// Crosses both codecs with the eight orientations, which makes 16 cases.
std::vector<OrientedHeif> oriented_heifs() {
    std::vector<OrientedHeif> cases;
    for (const HeifCodec codec : {HeifCodec::hevc, HeifCodec::av1}) {
        for (const Orientation& orientation : orientations) {
            cases.push_back({codec, orientation});
        }
    }
    return cases;
}

// Names a case by codec and turn, such as heic_turned_90. GoogleTest needs these names to be
// unique and made of letters, digits and underscores, so entries in the table must keep to that.
INSTANTIATE_TEST_SUITE_P(Each, HeifOrientation, ::testing::ValuesIn(oriented_heifs()),
                         [](const auto& info) {
                             return std::string(codec_name(info.param.codec)) + "_" +
                                    info.param.orientation.name;
                         });

TEST(HeifExifOrientation, IsNotAppliedOnTopOfTheContainersTurn) {
    // Phones also copy the turn into the EXIF block; the container's alone counts.
    SKIP_WITHOUT_ENCODER(HeifCodec::hevc);
    // Index 5 is tag 6, a quarter turn. Applying it twice would bring back a 32 x 48 picture, so
    // the width check alone would show a second turn.
    const Orientation& turned = orientations[5];
    const Picture stored = test::quadrants(32, 48, turned.top_left, turned.top_right,
                                           turned.bottom_left, turned.bottom_right);
    const PixelImage image = decode_photo(
        test::encode_heif(stored, HeifCodec::hevc, {.orientation = 6, .exif_orientation = 6}));
    ASSERT_EQ(image.width, 48);
    expect_upright(image);
}

TEST(HeifPrimaryImage, IsTheOneShownOfSeveral) {
    // A burst or an edited copy: another image stored first, the primary one after it.
    for (const HeifCodec codec : {HeifCodec::hevc, HeifCodec::av1}) {
        SCOPED_TRACE(codec_name(codec));
        SKIP_WITHOUT_ENCODER(codec);
        // Differs from the primary in both size and colour: picking the first stored image would
        // give a width of 64 and white corners.
        const Picture other = test::quadrants(64, 64, white, white, white, white);
        const Picture primary = test::quadrants(48, 32, red, green, blue, white);
        const PixelImage image = decode_photo(test::encode_heif(primary, codec, {.ahead = &other}));
        ASSERT_EQ(image.width, 48);
        expect_upright(image);
    }
}

TEST(HeifAlpha, ComesOutPremultiplied) {
    for (const HeifCodec codec : {HeifCodec::hevc, HeifCodec::av1}) {
        SCOPED_TRACE(codec_name(codec));
        SKIP_WITHOUT_ENCODER(codec);
        // Only the bottom right quarter is half transparent. Its red of 200 becomes about 100 when
        // premultiplied, since 200 * 128 / 255 is 100.4.
        const Colour half_red{200, 0, 0, 128};
        const PixelImage image = decode_photo(
            test::encode_heif(test::quadrants(48, 32, red, green, blue, half_red), codec));
        test::expect_quadrants(image, red, green, blue, half_red, 10);
    }
}

TEST(HeifDownscale, DecodesToTheBoxAndKeepsTheUprightSize) {
    for (const HeifCodec codec : {HeifCodec::hevc, HeifCodec::av1}) {
        SCOPED_TRACE(codec_name(codec));
        SKIP_WITHOUT_ENCODER(codec);
        // Stored as a portrait turned a quarter: the box applies to the upright landscape.
        const Orientation& turned = orientations[5];
        // Upright this is 1280 x 960, which fits the 320 x 240 box at exactly a quarter. Fitting
        // the stored 960 x 1280 portrait instead would give 180 x 240, turned to 240 x 180, so the
        // checks below tell the two apart.
        const Picture stored = test::quadrants(960, 1280, turned.top_left, turned.top_right,
                                               turned.bottom_left, turned.bottom_right);
        const PixelImage image = decode_photo(test::encode_heif(stored, codec, {.orientation = 6}),
                                              {.max_width = 320, .max_height = 240});
        EXPECT_EQ(image.width, 320);
        EXPECT_EQ(image.height, 240);
        // The logical size stays that of the full upright picture, however small the decoded
        // pixels are.
        EXPECT_EQ(image.logical_width, 1280);
        EXPECT_EQ(image.logical_height, 960);
        expect_upright(image);
    }
}

// Rewrites the size in the picture's ispe box, so that the header promises a huge picture.
std::vector<std::uint8_t> claiming(std::vector<std::uint8_t> bytes, std::uint32_t width,
                                   std::uint32_t height) {
    const std::string tag = "ispe";
    // Finds the first ispe box only. The bytes are overwritten in place, so box lengths and
    // offsets elsewhere in the file stay true.
    const auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    EXPECT_NE(at, bytes.end());
    // Skips 8 bytes: the four letters of the tag, then four of version and flags. Width and height
    // follow as 32-bit numbers.
    auto field = at + 8;  // after the version and flags
    for (const std::uint32_t value : {width, height}) {
        // Writes the highest byte first, as the container stores its numbers: 20000 becomes 00 00
        // 4e 20.
        for (int shift = 24; shift >= 0; shift -= 8) {
            *field++ = static_cast<std::uint8_t>(value >> shift);
        }
    }
    return bytes;
}

// Keeps the leading part of the file, rounded down to whole bytes: 1000 bytes at 0.6 leave 600.
// The fraction must not exceed 1, or resize would add zeros instead of cutting.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, double keep) {
    bytes.resize(static_cast<std::size_t>(bytes.size() * keep));
    return bytes;
}

// Detail everywhere, so that the coded image, not the header, fills most of the file.
Picture detailed() {
    Picture picture{256, 256, std::vector<Colour>(256 * 256)};
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // The casts wrap at 256, which makes neighbouring pixels jump. Multiplication binds
            // before the exclusive or, so at x = 40, y = 10 the channels are 290 - 256 = 34, 50 ^
            // 40 = 26 and 400 - 256 = 144.
            picture.at(x, y) = {static_cast<std::uint8_t>(x * 7 + y),
                                static_cast<std::uint8_t>(y * 5 ^ x),
                                static_cast<std::uint8_t>(x * y)};
        }
    }
    return picture;
}

struct BadHeif {
    const char* name;
    // A function rather than ready bytes, so that encoding happens inside the test, after the
    // check that an encoder exists, and not while the table is being built.
    std::function<std::vector<std::uint8_t>(HeifCodec)> bytes;
    PhotoOptions options;
    // Text that must occur somewhere in the error message; it need not be the whole message.
    const char* reason;
};

// Each entry aims at a different point of refusal. The limit is tried with a false header of 400
// million pixels and with a true one of 256 x 256 = 65536 against 4000. The cuts leave 60 percent
// of the file, which reaches into the coded image, or 2 percent, which ends within the header.
// That last entry asks only for the file name, leaving the wording of the reason open.
const BadHeif bad_heifs[] = {
    {"header_over_the_limit",
     [](HeifCodec codec) { return claiming(test::encode_heif(detailed(), codec), 20000, 20000); },
     {},
     "20000 x 20000 is more than the limit"},
    {"over_a_lower_limit",
     [](HeifCodec codec) { return test::encode_heif(detailed(), codec); },
     {.max_pixels = 4000},
     "more than the limit"},
    {"truncated",
     [](HeifCodec codec) { return cut(test::encode_heif(detailed(), codec), 0.6); },
     {},
     "truncated"},
    {"coded_with_an_unknown_codec",
     [](HeifCodec codec) {
         // The image item names a codec libheif does not know.
         auto bytes = test::encode_heif(detailed(), codec);
         // The four-letter item type under which the container lists an image of this codec.
         const std::string type = codec == HeifCodec::hevc ? "hvc1" : "av01";
         const auto at = std::search(bytes.begin(), bytes.end(), type.begin(), type.end());
         // The replacement is also four letters, so no box changes its length. Copying exactly 4
         // leaves out the string's closing zero.
         std::copy_n("vvc1", 4, at);
         return bytes;
     },
     {},
     "not supported"},
    {"cut_in_its_header",
     [](HeifCodec codec) { return cut(test::encode_heif(detailed(), codec), 0.02); },
     {},
     "photo.heic"},
};

struct BadHeifCase {
    HeifCodec codec;
    BadHeif bad;
};

class HeifBadInput : public ::testing::TestWithParam<BadHeifCase> {};

// Each case must end in an ImageError that carries both the file name given to decode_photo and
// the expected reason. Any other exception type is not caught here and fails the test.
TEST_P(HeifBadInput, IsRefusedWithTheReason) {
    const auto& [codec, bad] = GetParam();
    SKIP_WITHOUT_ENCODER(codec);
    try {
        decode_photo(bad.bytes(codec), bad.options, "photo.heic");
        // Reached only if nothing was thrown; FAIL returns from the test at once.
        FAIL() << "decoded";
    } catch (const ImageError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("photo.heic"), std::string::npos) << message;
        EXPECT_NE(message.find(bad.reason), std::string::npos) << message;
    }
}

// Every bad file is tried with both codecs, since the two may be refused by different decoders.
std::vector<BadHeifCase> bad_heif_cases() {
    std::vector<BadHeifCase> cases;
    for (const HeifCodec codec : {HeifCodec::hevc, HeifCodec::av1}) {
        for (const BadHeif& bad : bad_heifs) {
            cases.push_back({codec, bad});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Each, HeifBadInput, ::testing::ValuesIn(bad_heif_cases()),
                         [](const auto& info) {
                             return std::string(codec_name(info.param.codec)) + "_" +
                                    info.param.bad.name;
                         });

TEST(HeifLookalikes, AVideoInTheSameContainerIsNotTakenForAPhoto) {
    // An MP4's file-type box names video brands only.
    std::vector<std::uint8_t> mp4 = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm',
                                     0, 0, 2, 0,  'i', 's', 'o', 'm', 'm', 'p', '4', '1'};
    // The box above is 24 bytes long, as its first four bytes say: size, type, main brand, version
    // and two further brands of four bytes each. Zeros follow, so the data does not simply end
    // with the box.
    mp4.resize(400, 0);
    try {
        decode_photo(mp4, {}, "clip.mp4");
        FAIL() << "decoded";
    } catch (const ImageError& error) {
        EXPECT_NE(std::string(error.what()).find("not a JPEG, PNG, WebP, BMP, HEIF or AVIF"),
                  std::string::npos)
            << error.what();
    }
}

// ---- colour: a patch in a wide space must come out as the same colour in sRGB ----

struct Matrix {
    // Rows are the resulting sRGB channels, columns the source channels. Each row of the matrices
    // below adds up to about 1, so white and greys stay neutral.
    double m[3][3];
};

// Linear light of each space into linear sRGB (both with the D65 white).
const Matrix p3_to_srgb{{{1.2249401, -0.2249404, 0.0},
                         {-0.0420569, 1.0420571, 0.0},
                         {-0.0196376, -0.0786361, 1.0982735}}};
// Adobe RGB shares its red and blue primaries with sRGB, so only the green column spills into
// other channels.
const Matrix adobe_to_srgb{
    {{1.3982832, -0.3982831, 0.0}, {0.0, 1.0, 0.0}, {0.0, -0.0429383, 1.0429383}}};

// The sRGB transfer curve for values from 0 to 1, with its straight piece near black. Display P3
// uses the same curve.
double srgb_to_linear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double linear_to_srgb(double v) {
    // Colours outside the sRGB gamut come out of the matrix below 0 or above 1. Without the clamp
    // they would not fit the 8-bit channel they are later stored in.
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// Computes the expected colour independently of the decoder: to linear light, through the matrix,
// back to the sRGB curve. Every space other than adobe_rgb is treated as Display P3, so it must
// not be asked about sRGB itself. The colour has to be straight, not premultiplied, because the
// curves are not linear; alpha passes through unchanged.
Colour in_srgb(Colour c, test::RgbSpace space) {
    const bool adobe = space == test::RgbSpace::adobe_rgb;
    const Matrix& matrix = adobe ? adobe_to_srgb : p3_to_srgb;
    const double source[3] = {c.red / 255.0, c.green / 255.0, c.blue / 255.0};
    double linear[3];
    for (int i = 0; i < 3; ++i) {
        // Adobe RGB has a plain power curve with the exponent 563 / 256, about 2.2, and no
        // straight piece.
        linear[i] = adobe ? std::pow(source[i], 563.0 / 256.0) : srgb_to_linear(source[i]);
    }
    std::uint8_t out[3];
    for (int i = 0; i < 3; ++i) {
        const double value =
            matrix.m[i][0] * linear[0] + matrix.m[i][1] * linear[1] + matrix.m[i][2] * linear[2];
        out[i] = static_cast<std::uint8_t>(std::lround(linear_to_srgb(value) * 255));
    }
    return {out[0], out[1], out[2], c.alpha};
}

// Read as Display P3 it becomes about 216, 81, 74 in sRGB. Red moves by 16 levels, so a profile
// that was ignored cannot slip through a tolerance of 2.
const Colour brick{200, 90, 80};  // a red inside both gamuts once converted

struct Profiled {
    const char* name;
    // The picture with no profile (as sRGB), and the same picture with a profile.
    std::function<std::vector<std::uint8_t>(const Picture&)> plain;
    std::function<std::vector<std::uint8_t>(const Picture&, test::RgbSpace)> profiled;
    // Set only where an encoder may be missing and the test has to be skipped; empty for the other
    // formats.
    std::optional<HeifCodec> codec;
};

std::vector<std::uint8_t> heif_with_profile(const Picture& p, HeifCodec codec,
                                            test::RgbSpace space) {
    return test::encode_heif(p, codec, {.icc_profile = test::icc_profile(space)});
}

// The order counts: colour_cases takes index 1 for the PNG entry.
const Profiled profiled_formats[] = {
    {"jpeg",
     [](const Picture& p) { return test::encode_jpeg(p); },
     [](const Picture& p, test::RgbSpace s) {
         // The profile is added to a finished encoding made by the same call as the plain one, so
         // both files hold the same coded colours.
         return test::with_colour_profile(test::encode_jpeg(p), test::icc_profile(s));
     },
     {}},
    {"png",
     [](const Picture& p) { return test::encode_png(p); },
     [](const Picture& p, test::RgbSpace s) {
         return test::with_colour_profile(test::encode_png(p), test::icc_profile(s));
     },
     {}},
    {"webp",
     [](const Picture& p) { return test::encode_webp(p, true); },
     [](const Picture& p, test::RgbSpace s) {
         return test::with_colour_profile(test::encode_webp(p, true), test::icc_profile(s));
     },
     {}},
    // The plain HEIF carries an sRGB profile: the same coded colours, only the space differs.
    {"heic",
     [](const Picture& p) { return heif_with_profile(p, HeifCodec::hevc, test::RgbSpace::srgb); },
     [](const Picture& p, test::RgbSpace s) { return heif_with_profile(p, HeifCodec::hevc, s); },
     HeifCodec::hevc},
    {"avif",
     [](const Picture& p) { return heif_with_profile(p, HeifCodec::av1, test::RgbSpace::srgb); },
     [](const Picture& p, test::RgbSpace s) { return heif_with_profile(p, HeifCodec::av1, s); },
     HeifCodec::av1},
};

struct ColourCase {
    Profiled format;
    test::RgbSpace space;
    Colour patch;
};

class PhotoColourProfile : public ::testing::TestWithParam<ColourCase> {};

// Decodes the picture twice, plain and with a profile, and checks that the second result equals
// the first one converted by in_srgb. Measuring from the decoded plain picture keeps coding loss
// out of the comparison.
TEST_P(PhotoColourProfile, IsConvertedToSrgbWithinTwoLevels) {
    const auto& [format, space, patch] = GetParam();
    if (format.codec) {
        SKIP_WITHOUT_ENCODER(*format.codec);
    }
    // All four quarters have the same colour, so the pixel read at 16, 16, where they meet, has no
    // edge beside it.
    const Picture picture = test::quadrants(32, 32, patch, patch, patch, patch);
    // Lossy codecs move the patch a little: the plain picture tells where it landed.
    const Colour coded = straight(decode_photo(format.plain(picture)).row(16)[16]);
    const Colour want = in_srgb(coded, space);

    const PixelImage image = decode_photo(format.profiled(picture, space));

    const Colour got = straight(image.row(16)[16]);
    // The int casts below make the channels print as numbers; 8-bit values would be printed as
    // characters.
    EXPECT_LE(distance(got, want), 2)
        << "coded " << int{coded.red} << "," << int{coded.green} << "," << int{coded.blue}
        << "; got " << int{got.red} << "," << int{got.green} << "," << int{got.blue} << "; want "
        << int{want.red} << "," << int{want.green} << "," << int{want.blue};
}

// Five formats in two spaces and one transparent PNG make 11 cases. PNG keeps alpha exactly, which
// a test of the premultiplied path needs.
std::vector<ColourCase> colour_cases() {
    std::vector<ColourCase> cases;
    for (const Profiled& format : profiled_formats) {
        cases.push_back({format, test::RgbSpace::display_p3, brick});
        cases.push_back({format, test::RgbSpace::adobe_rgb, brick});
    }
    // Half-transparent: converted through the premultiplied pixels.
    cases.push_back({profiled_formats[1], test::RgbSpace::display_p3, {200, 90, 80, 128}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Each, PhotoColourProfile, ::testing::ValuesIn(colour_cases()), [](const auto& info) {
        // The suffix for transparency keeps the two PNG cases in Display P3 from sharing a name.
        return std::string(info.param.format.name) +
               (info.param.space == test::RgbSpace::display_p3 ? "_display_p3" : "_adobe_rgb") +
               (info.param.patch.alpha == 255 ? "" : "_half_transparent");
    });

TEST(PhotoColourPrimaries, WidePrimariesInTheColourBoxAreConvertedToo) {
    // Phones often mark an AVIF or HEIC as Display P3 by its primaries (nclx) alone.
    for (const HeifCodec codec : {HeifCodec::hevc, HeifCodec::av1}) {
        SCOPED_TRACE(codec_name(codec));
        SKIP_WITHOUT_ENCODER(codec);
        const Picture picture = test::quadrants(32, 32, brick, brick, brick, brick);
        // The same picture is coded with primaries 1 as the reference and with 12 below; only the
        // marking differs, and 12 must come out as Display P3 would.
        const Colour coded = straight(
            decode_photo(test::encode_heif(picture, codec, {.nclx_primaries = 1})).row(16)[16]);
        const Colour got = straight(
            decode_photo(test::encode_heif(picture, codec, {.nclx_primaries = 12})).row(16)[16]);
        EXPECT_LE(distance(got, in_srgb(coded, test::RgbSpace::display_p3)), 2);
    }
}

TEST(PhotoColourLargePicture, EveryRowIsConverted) {
    // Large photos are converted in bands on several cores: each band, to the last row.
    const Picture picture = test::quadrants(2048, 1030, brick, brick, brick, brick);
    // PNG loses nothing, so the expected colour follows from brick itself and no plain picture has
    // to be decoded first.
    const PixelImage image = decode_photo(test::with_colour_profile(
        test::encode_png(picture), test::icc_profile(test::RgbSpace::display_p3)));
    const Colour want = in_srgb(brick, test::RgbSpace::display_p3);
    // A quarter of 1030 rows, rounded up, is 258, so bands of that height would meet between rows
    // 257 and 258 and between 515 and 516. Row 1029 is the last, and the columns are the two ends
    // of a row.
    for (const int y : {0, 257, 258, 515, 516, 773, 1029}) {
        for (const int x : {0, 2047}) {
            EXPECT_LE(distance(straight(image.row(y)[x]), want), 2) << x << ", " << y;
        }
    }
}

// Tries a valid sRGB profile, one with an overwritten header and one of only three bytes. None may
// change the colours or make decoding fail.
TEST(PhotoColourUnusableProfile, AnSrgbOrDamagedProfileLeavesTheColours) {
    const Picture picture = test::quadrants(32, 32, brick, brick, brick, brick);
    std::vector<std::uint8_t> damaged = test::icc_profile(test::RgbSpace::display_p3);
    std::fill(damaged.begin(), damaged.begin() + 64, 0xee);  // the header is gone
    for (const auto& profile :
         {test::icc_profile(test::RgbSpace::srgb), damaged, std::vector<std::uint8_t>{1, 2, 3}}) {
        for (const auto& bytes : {test::with_colour_profile(test::encode_png(picture), profile),
                                  test::with_colour_profile(test::encode_jpeg(picture), profile)}) {
            // JPEG shifts the patch slightly, so its results are compared with a JPEG that has no
            // profile, while PNG results are compared with brick directly.
            const Colour plain_jpeg =
                straight(decode_photo(test::encode_jpeg(picture)).row(16)[16]);
            const Colour got = straight(decode_photo(bytes).row(16)[16]);
            // A JPEG file starts with the byte 0xff and a PNG does not, which tells the two
            // encodings apart here.
            EXPECT_LE(distance(got, bytes[0] == 0xff ? plain_jpeg : brick), 1);
        }
    }
}

}  // namespace
}  // namespace tavo::image
