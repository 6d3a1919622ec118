// JPEG through libjpeg(-turbo), with DCT scaling for downscaled decoding.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/image/photo_formats.hpp"

extern "C" {
#include <jpeglib.h>

#include <jerror.h>  // needs jpeglib.h first
}

namespace tavo::image::detail {
namespace {

// Carries libjpeg's formatted message from on_error to decode_jpeg, which catches it and reports
// it through fail() with the picture's label.
struct JpegFailure {
    std::string message;
};

// libjpeg reports errors through these hooks; a fatal one leaves by exception, warnings about
// missing data are remembered (a cut file decodes as grey otherwise).
struct ErrorHandler {
    // Must stay the first member: libjpeg hands back only a pointer to this manager, and
    // on_message casts that pointer to the whole ErrorHandler.
    jpeg_error_mgr manager{};
    bool data_ended = false;
};

// libjpeg does not expect error_exit to return, so this throws. The message is formatted into a
// local buffer and copied into the exception before the stack unwinds.
[[noreturn]] void on_error(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX] = {};
    (*info->err->format_message)(info, text);
    throw JpegFailure{text};
}

// Replaces libjpeg's printing to stderr. A negative level is a warning and levels from 0 up are
// trace output; of all these only the early end of the data is kept, and decoding goes on until
// decode_rows looks at the flag.
void on_message(j_common_ptr info, int level) {
    auto* handler = reinterpret_cast<ErrorHandler*>(info->err);
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        handler->data_ended = true;
    }
}

struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorHandler errors;
    Decompressor() {
        // The order matters: jpeg_std_error fills in every hook, so the two replacements come
        // after it, and all of them must be in place before jpeg_create_decompress, which can
        // already report an error.
        info.err = jpeg_std_error(&errors.manager);
        errors.manager.error_exit = on_error;
        errors.manager.emit_message = on_message;
        jpeg_create_decompress(&info);
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

std::uint32_t from_cmyk(const std::uint8_t* cmyk, bool inverted) {
    // Adobe writes inverted CMYK; the product of the inks gives each colour.
    std::uint32_t c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    // After this step each value is the light left by an ink, 255 meaning no ink. With c = 200 and
    // k = 128, red is 200 * 128 / 255 = 100.
    if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
    }
    return premultiply(c * k / 255, m * k / 255, y * k / 255, 255);
}

void decode_rows(Decompressor& jpeg, const DecodeRequest& request, PixelImage& image) {
    jpeg_decompress_struct& info = jpeg.info;
    // The decoder reads straight from request.bytes, which must stay alive until decoding ends.
    // When the bytes run out, this source raises JWRN_JPEG_EOF and supplies an end marker of its
    // own, so a cut file shows up only through data_ended.
    jpeg_mem_src(&info, request.bytes.data(), static_cast<unsigned long>(request.bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        fail(request, "no JPEG image inside");
    }
    // Tested on the header alone, before jpeg_start_decompress and PixelImage allocate memory for
    // the size it claims.
    check_size(request, info.image_width, info.image_height);

    const TargetSize target = target_for(request, static_cast<int>(info.image_width),
                                         static_cast<int>(info.image_height));
    info.scale_denom = 8;
    info.scale_num = 8;
    if (target.width > 0) {
        // The smallest eighth that still covers the target.
        for (unsigned eighths = 1; eighths < 8; ++eighths) {
            // Rounds up as libjpeg does for its output size. For 4000 x 3000 and a target of 1000
            // x 750, one eighth gives 500 x 375, too small; two eighths give exactly 1000 x 750.
            // If nothing up to seven covers the target, the scale stays 8/8, which does, since
            // target_for never exceeds the stored size.
            if ((info.image_width * eighths + 7) / 8 >= static_cast<unsigned>(target.width) &&
                (info.image_height * eighths + 7) / 8 >= static_cast<unsigned>(target.height)) {
                info.scale_num = eighths;
                break;
            }
        }
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // Both RGB orders give the same 32-bit pixel, alpha in the top byte, on either byte order, so
    // rows can be decoded straight into the image. libjpeg turns YCCK into CMYK but not CMYK into
    // RGB; from_cmyk does that last step.
    info.out_color_space =
        cmyk ? JCS_CMYK
             : (std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB);
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);

    image = PixelImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    // The logical size keeps the full stored dimensions even when the pixels were scaled down.
    image.logical_width = static_cast<int>(info.image_width);
    image.logical_height = static_cast<int>(info.image_height);
    // One row of four-byte CMYK pixels, reused for each scanline; it stays empty for other
    // pictures, which need no intermediate copy.
    std::vector<std::uint8_t> cmyk_row(cmyk ? info.output_width * 4 : 0);
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW row = cmyk ? cmyk_row.data() : reinterpret_cast<JSAMPROW>(image.row(y));
        if (jpeg_read_scanlines(&info, &row, 1) != 1) {
            fail(request, "the image data ends early");
        }
        if (cmyk) {
            std::uint32_t* out = image.row(y);
            for (int x = 0; x < image.width; ++x) {
                out[x] = from_cmyk(&cmyk_row[static_cast<std::size_t>(x) * 4],
                                   info.saw_Adobe_marker != 0);
            }
        }
        // Checked after each row, so a cut file fails at once instead of filling the remaining
        // rows with grey.
        if (jpeg.errors.data_ended) {
            fail(request, "the file is truncated");
        }
    }
    // Finishing reads on to the end marker, so data missing after the last row is noticed only
    // here; hence the second check.
    jpeg_finish_decompress(&info);
    if (jpeg.errors.data_ended) {
        fail(request, "the file is truncated");
    }
}

}  // namespace

PixelImage decode_jpeg(const DecodeRequest& request) {
    Decompressor jpeg;
    PixelImage image;
    try {
        // Only JpegFailure is translated below. The ImageError that fail() throws inside
        // decode_rows passes through with its own message.
        decode_rows(jpeg, request, image);
    } catch (const JpegFailure& failure) {
        fail(request, "bad JPEG data (" + failure.message + ")");
    }
    return image;
}

namespace {

// Calls visit(marker, segment) for each marker segment before the first scan, until it
// returns false.
template <typename Visit>
void walk_segments(std::span<const std::uint8_t> bytes, Visit visit) {
    // Skips the two-byte start-of-image marker.
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xff) {
            return;
        }
        const std::uint8_t marker = bytes[at + 1];
        // A marker may be preceded by extra 0xff fill bytes; step over them one at a time.
        if (marker == 0xff) {
            ++at;
            continue;
        }
        if (marker == 0xda || marker == 0xd9) {
            return;
        }
        // The big-endian length counts its own two bytes but not the marker. With length 16 the
        // payload is 14 bytes from at + 4, and the next marker is at at + 18.
        const std::size_t length = (static_cast<std::size_t>(bytes[at + 2]) << 8) | bytes[at + 3];
        // A length below 2 would make length - 2 wrap around, and one past the end would put the
        // subspan outside the bytes.
        if (length < 2 || at + 2 + length > bytes.size()) {
            return;
        }
        if (!visit(marker, bytes.subspan(at + 4, length - 2))) {
            return;
        }
        at += 2 + length;
    }
}

// The segment must be strictly longer than the text, so a bare tag with nothing after it does not
// match.
bool starts_with(std::span<const std::uint8_t> segment, std::string_view text) {
    return segment.size() > text.size() &&
           std::equal(text.begin(), text.end(), segment.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

int jpeg_orientation(std::span<const std::uint8_t> bytes) {
    // The EXIF block is an APP1 segment.
    int orientation = 1;
    walk_segments(bytes, [&](std::uint8_t marker, std::span<const std::uint8_t> segment) {
        // APP1 also carries other data, such as XMP, so the tag decides. The first Exif segment
        // ends the walk, whatever orientation it yields.
        if (marker == 0xe1 && segment.size() > 6 && starts_with(segment, "Exif")) {
            orientation = exif_block_orientation(segment);
            return false;
        }
        return true;
    });
    return orientation;
}

std::vector<std::uint8_t> jpeg_colour_profile(std::span<const std::uint8_t> bytes) {
    // APP2 segments "ICC_PROFILE\0", each with its number (from 1) and the count of them.
    static constexpr std::string_view tag{"ICC_PROFILE\0", 12};
    // Indexed by number - 1 and sized by the first segment's count, so segments may come in any
    // order: 2, 1, 3 of 3 still join as 1, 2, 3. The spans point into bytes; nothing is copied
    // before the join.
    std::vector<std::span<const std::uint8_t>> parts;
    bool consistent = true;
    walk_segments(bytes, [&](std::uint8_t marker, std::span<const std::uint8_t> segment) {
        if (marker != 0xe2 || segment.size() < tag.size() + 2 || !starts_with(segment, tag)) {
            return true;
        }
        const std::size_t number = segment[12];
        const std::size_t count = segment[13];
        if (parts.empty()) {
            parts.resize(count);
        }
        // Rejects a number outside 1 to count, a count that differs from the first one, and a
        // repeated number. A first count of 0 leaves parts empty and fails here too.
        if (number < 1 || number > parts.size() || count != parts.size() ||
            !parts[number - 1].empty()) {
            consistent = false;
            return false;
        }
        parts[number - 1] = segment.subspan(14);
        return true;
    });
    std::vector<std::uint8_t> profile;
    for (const auto& part : parts) {
        // A part that never arrived makes the whole profile unusable, so the result is empty
        // rather than a profile with a gap.
        if (part.empty()) {
            consistent = false;
        }
        profile.insert(profile.end(), part.begin(), part.end());
    }
    return consistent ? profile : std::vector<std::uint8_t>{};
}

}  // namespace tavo::image::detail
