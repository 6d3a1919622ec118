// Photo decoding: every format the sniffer knows (JPEG, PNG, WebP, BMP, HEIF, AVIF), our own
// marker, chunk and EXIF walks that find the orientation, and the reduced decode for a bounded
// size. The first byte picks the bound; bad input must end in ImageError, never a crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/image/photo.hpp"
#include "platform/image/photo_formats.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    tavo::image::PhotoOptions options;
    // Small pictures only: the fuzzer looks for faults, not for memory to fill.
    options.max_pixels = 4 << 20;
    options.max_width = (data[0] & 0x0f) * 4;
    options.max_height = (data[0] >> 4) * 4;
    tavo::image::photo_orientation(bytes);
    tavo::image::detail::exif_block_orientation(bytes);
    try {
        tavo::PixelImage image = tavo::image::decode_photo(bytes, options, "fuzz");
        if (image.width <= 0 || image.height <= 0) {
            __builtin_trap();  // a decoded picture has pixels
        }
    } catch (const tavo::image::ImageError&) {
    }
    return 0;
}
