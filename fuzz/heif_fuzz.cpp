// HEIC/HEIF and AVIF decoding through libheif (the container's turn, the colour box, the
// reduced decode for a bounded size), and our readers of embedded ICC profiles with the
// conversion to sRGB of whatever profile they yield. The first byte picks the bound and
// whether the bytes are read as a HEIF file or as a profile; bad input must end in ImageError
// or leave the picture as it was, never crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/image/photo.hpp"
#include "platform/image/photo_formats.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    namespace detail = tavo::image::detail;
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    detail::DecodeRequest request{bytes, "fuzz", {}, 1};
    // Small pictures only: the fuzzer looks for faults, not for memory to fill.
    request.options.max_pixels = 4 << 20;
    request.options.max_width = (data[0] & 0x0f) * 8;
    request.options.max_height = ((data[0] >> 4) & 0x07) * 8;
    if (data[0] & 0x80) {
        // The bytes as a profile, and as the pictures that carry one.
        tavo::PixelImage patch(4, 2);
        for (std::size_t i = 0; i < patch.pixels.size(); ++i) {
            patch.pixels[i] = 0xff000000u | static_cast<std::uint32_t>(i * 0x1f3d5b);
        }
        patch.pixels[1] = 0x80402010u;  // translucent
        detail::convert_to_srgb(patch, bytes);
        detail::jpeg_colour_profile(bytes);
        detail::png_colour_profile(bytes);
        detail::webp_colour_profile(bytes);
        return 0;
    }
    try {
        tavo::PixelImage image = detail::decode_heif(request);
        if (image.width <= 0 || image.height <= 0 ||
            image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
            __builtin_trap();  // a decoded picture has its pixels
        }
    } catch (const tavo::image::ImageError&) {
    }
    return 0;
}
