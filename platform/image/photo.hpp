#pragma once
// Photo decoding: JPEG, PNG, WebP, BMP, HEIC/HEIF and AVIF into premultiplied ARGB32 in sRGB
// (an embedded ICC profile or wide-gamut primaries are converted), upright by the photo's EXIF
// orientation or, for HEIF and AVIF, its container's, decoded downscaled when it is much larger
// than it will be drawn.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/core/pixel_image.hpp"

namespace tavo::image {

// Thrown for a picture that cannot be decoded; the message names it and says why.
class ImageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct PhotoOptions {
    // The largest size the photo will be drawn at, upright (0: no bound). A larger photo is
    // decoded at the smallest size the format allows that still covers this box; the result
    // keeps the full upright size in logical_width and logical_height.
    int max_width = 0;
    int max_height = 0;
    // Photos with more pixels than this are refused before any pixel memory is taken.
    std::int64_t max_pixels = 100'000'000;
};

// Decodes the file; the format is found from its first bytes, not from its name.
PixelImage decode_photo_file(const std::string& path, const PhotoOptions& options = {});
// Decodes a picture held in memory; `label` names it in error messages.
PixelImage decode_photo(std::span<const std::uint8_t> bytes, const PhotoOptions& options = {},
                        const std::string& label = "picture");

// EXIF orientation (1 to 8) of a JPEG, PNG or WebP picture; 1 when it carries none, and for
// HEIF and AVIF, which the decoder turns by their container.
int photo_orientation(std::span<const std::uint8_t> bytes);

}  // namespace tavo::image
