// Windows bitmaps: uncompressed 1, 4, 8 (palette), 16, 24 and 32 bits, with bit-field masks.
#include <array>
#include <bit>
#include <vector>

#include "platform/image/photo_formats.hpp"

namespace tavo::image::detail {
namespace {

// Reads `size` bytes, at most four, as a little-endian number, starting from the highest byte:
// 0x36 0x01 gives 0x0136 = 310. The caller must have checked that the range lies inside `bytes`.
std::uint32_t little(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    }
    return value;
}

// One colour channel described by a bit mask, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t maximum = 0;

    // The mask 0x03e0 gives shift 5 and maximum 31. A zero mask marks an absent channel and leaves
    // maximum at 0, which is why read() returns early for it instead of dividing.
    explicit Channel(std::uint32_t bits = 0) : mask(bits) {
        if (mask != 0) {
            shift = std::countr_zero(mask);
            maximum = mask >> shift;
        }
    }
    std::uint32_t read(std::uint32_t pixel, std::uint32_t absent) const {
        if (mask == 0) {
            return absent;
        }
        // Scales with rounding: a five-bit 16 gives (16 * 255 + 15) / 31 = 132, and 31 gives 255.
        // The 64-bit value keeps the product from overflowing when a mask is wide.
        const std::uint64_t value = (pixel & mask) >> shift;
        return static_cast<std::uint32_t>((value * 255 + maximum / 2) / maximum);
    }
};

}  // namespace

PixelImage decode_bmp(const DecodeRequest& request) {
    const auto bytes = request.bytes;
    // The 14-byte file header and the smallest, 12-byte bitmap header make 26 bytes, which covers
    // the two fields read before the real header size is checked.
    if (bytes.size() < 26) {
        fail(request, "the file is truncated (no bitmap header)");
    }
    const std::uint32_t pixel_offset = little(bytes, 10, 4);
    const std::uint32_t header_size = little(bytes, 14, 4);
    if (header_size != 12 && header_size < 40) {
        fail(request, "unknown bitmap header of " + std::to_string(header_size) + " bytes");
    }
    if (14 + static_cast<std::size_t>(header_size) > bytes.size()) {
        fail(request, "the file is truncated (bitmap header)");
    }
    // The 12-byte header has unsigned 16-bit sizes and neither a compression field nor a palette
    // count, so its fields sit at other offsets and the missing ones are taken as 0.
    const bool core = header_size == 12;
    // Version 3 and later sizes are signed: a negative height stores the rows top down.
    const std::int64_t width = core ? std::int64_t{little(bytes, 18, 2)}
                                    : std::int64_t{static_cast<std::int32_t>(little(bytes, 18, 4))};
    const std::int64_t raw_height =
        core ? std::int64_t{little(bytes, 20, 2)}
             : std::int64_t{static_cast<std::int32_t>(little(bytes, 22, 4))};
    const int bits = static_cast<int>(little(bytes, core ? 24 : 28, 2));
    const std::uint32_t compression = core ? 0 : little(bytes, 30, 4);
    const bool top_down = raw_height < 0;
    // In 64 bits even the lowest 32-bit height can be negated without overflow.
    const std::int64_t height = top_down ? -raw_height : raw_height;
    check_size(request, width, height);

    // Masks: given after the header (BI_BITFIELDS) or inside a V4/V5 header, else the defaults.
    Channel red, green, blue, alpha;
    if (compression == 3 || compression == 6) {
        // Headers of 52 bytes or more carry the masks inside, at their offset 40; shorter ones are
        // followed by them. A 40-byte header and a 108-byte one both lead to 14 + 40 = 54.
        const std::size_t masks = 14 + (header_size >= 52 ? 40 : header_size);
        if (bits != 16 && bits != 32) {
            fail(request, "bit-field masks on a " + std::to_string(bits) + "-bit bitmap");
        }
        if (masks + 12 > bytes.size()) {
            fail(request, "the file is truncated (colour masks)");
        }
        red = Channel(little(bytes, masks, 4));
        green = Channel(little(bytes, masks + 4, 4));
        blue = Channel(little(bytes, masks + 8, 4));
        // Without an alpha mask the channel stays absent, and the pixel loop then reads alpha as
        // 255, opaque.
        if ((compression == 6 || header_size >= 56) && masks + 16 <= bytes.size()) {
            alpha = Channel(little(bytes, masks + 12, 4));
        }
    } else if (compression != 0) {
        fail(request,
             "compressed bitmaps (method " + std::to_string(compression) + ") are not supported");
    } else if (bits == 16) {
        red = Channel(0x7c00);
        green = Channel(0x03e0);
        blue = Channel(0x001f);
    } else if (bits == 24 || bits == 32) {
        red = Channel(0xff0000);
        green = Channel(0x00ff00);
        blue = Channel(0x0000ff);
    }

    std::vector<std::uint32_t> palette;
    if (bits == 1 || bits == 4 || bits == 8) {
        const std::uint32_t used = core ? 0 : little(bytes, 46, 4);
        // Zero, or more entries than an index can reach, means a full palette: at 4 bits, 0 and 20
        // both give 16, while 10 stays 10.
        const std::uint32_t count = used == 0 || used > (1u << bits) ? (1u << bits) : used;
        const std::size_t entry = core ? 3 : 4;
        const std::size_t start = 14 + header_size;
        if (start + count * entry > bytes.size()) {
            fail(request, "the file is truncated (palette)");
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t at = start + i * entry;
            // Entries are stored blue, green, red, hence the reversed offsets; the fourth byte of
            // the longer entries is not used.
            palette.push_back(premultiply(bytes[at + 2], bytes[at + 1], bytes[at], 255));
        }
    } else if (bits != 16 && bits != 24 && bits != 32) {
        fail(request, std::to_string(bits) + "-bit bitmaps are not supported");
    }

    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, and (120 +
    // 31) / 32 * 4 = 16 bytes.
    const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    // The offset is tested first, because the unsigned subtraction would wrap around if it lay
    // past the end.
    if (pixel_offset > bytes.size() ||
        stride * static_cast<std::size_t>(height) > bytes.size() - pixel_offset) {
        fail(request, "the file is truncated (pixel rows)");
    }

    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    RowReducer reducer(w, h, reduction_for(w, h, target_for(request, w, h)));
    std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        // The reducer is fed from the top of the picture down, so a bottom-up bitmap is read from
        // its end: with h = 3, y = 0 takes stored row 2.
        const int stored = top_down ? y : h - 1 - y;
        const std::uint8_t* source = bytes.data() + pixel_offset + stride * stored;
        for (int x = 0; x < w; ++x) {
            if (!palette.empty()) {
                const int per_byte = 8 / bits;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0. An index past a short palette becomes opaque black.
                const int shift = 8 - bits * (x % per_byte + 1);
                const std::uint32_t index = (source[x / per_byte] >> shift) & ((1u << bits) - 1);
                row[x] = index < palette.size() ? palette[index] : 0xff000000u;
                continue;
            }
            const std::size_t at = static_cast<std::size_t>(x) * (bits / 8);
            std::uint32_t pixel = 0;
            for (int b = bits / 8 - 1; b >= 0; --b) {
                pixel = (pixel << 8) | source[at + static_cast<std::size_t>(b)];
            }
            row[x] = premultiply(red.read(pixel, 0), green.read(pixel, 0), blue.read(pixel, 0),
                                 alpha.read(pixel, 255));
        }
        reducer.add_row(row.data());
    }
    PixelImage image = reducer.take();
    // The pixels may have been reduced by now; the logical size keeps the bitmap's own dimensions.
    image.logical_width = w;
    image.logical_height = h;
    return image;
}

}  // namespace tavo::image::detail
