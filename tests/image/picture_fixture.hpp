#pragma once
// Small pictures built in the tests and written with the real encoders: libjpeg with an EXIF
// block from libexif, libpng with an eXIf chunk, libwebp (and its muxer for EXIF), libheif's
// HEVC and AV1 encoders, hand-written bitmaps, and ICC profiles built with lcms2.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo::test {

struct Colour {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const Colour&) const = default;
};

// Straight (not premultiplied) RGBA, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;
    Colour& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Four flat quadrants: top-left, top-right, bottom-left, bottom-right.
Picture quadrants(int width, int height, Colour top_left, Colour top_right, Colour bottom_left,
                  Colour bottom_right);

// An EXIF block ("Exif\0\0" + TIFF) carrying only the orientation.
std::vector<std::uint8_t> exif_with_orientation(int orientation);

std::vector<std::uint8_t> encode_jpeg(const Picture& picture, int quality = 95,
                                      std::optional<int> orientation = {});
// Grey (from the red channel) or CMYK stored the way Adobe does (inverted, 255 = no ink).
enum class JpegLayout { grey, adobe_cmyk };
std::vector<std::uint8_t> encode_jpeg_as(const Picture& picture, JpegLayout layout);
std::vector<std::uint8_t> encode_png(const Picture& picture, bool interlaced = false,
                                     std::optional<int> orientation = {});
// Other PNG layouts: 16-bit RGB, 8-bit grey (from the red channel), palette with transparency.
enum class PngLayout { rgb16, grey, palette };
std::vector<std::uint8_t> encode_png_as(const Picture& picture, PngLayout layout);
std::vector<std::uint8_t> encode_webp(const Picture& picture, bool lossless,
                                      std::optional<int> orientation = {});
// bits: 4 or 8 (palette of the picture's colours), 16 (5-5-5), 24, or 32 (with an alpha mask);
// bottom-up unless top_down.
std::vector<std::uint8_t> encode_bmp(const Picture& picture, int bits, bool top_down = false);

// HEIC (HEVC) or AVIF (AV1) through libheif's encoders.
enum class HeifCodec { hevc, av1 };
struct HeifExtras {
    int orientation = 1;  // written as the container's irot/imir boxes, EXIF numbering
    std::vector<std::uint8_t> icc_profile;
    int nclx_primaries = 1;               // the colour box's primaries when there is no ICC profile
    std::optional<int> exif_orientation;  // an EXIF block beside the container's turn
    const Picture* ahead = nullptr;       // another image stored first, not the primary one
};
std::vector<std::uint8_t> encode_heif(const Picture& picture, HeifCodec codec,
                                      const HeifExtras& extras = {});
// Why this codec cannot be written here (its encoder is not installed); empty when it can.
std::string heif_encoder_missing(HeifCodec codec);

// RGB colour spaces as ICC profiles, built with lcms2.
enum class RgbSpace { srgb, display_p3, adobe_rgb };
std::vector<std::uint8_t> icc_profile(RgbSpace space);
// A JPEG, PNG or WebP picture with this ICC profile embedded as its format does.
std::vector<std::uint8_t> with_colour_profile(std::vector<std::uint8_t> picture,
                                              const std::vector<std::uint8_t>& profile);

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace tavo::test
