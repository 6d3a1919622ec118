/*
 * Turns the bytes of a picture file into an upright image, choosing the decoder by the leading
 * bytes rather than the file name. decode_photo_file reads the file and hands it to decode_photo,
 * which sniffs the format, reads the orientation, decodes, converts the colours to sRGB and turns
 * the pixels last; HEIF leaves early because its decoder does the final steps itself. The detail
 * functions are the shared tools for the format decoders: limits, target size, box averaging, Exif
 * orientation. Problems with the picture are thrown as ImageError with its label.
 */
#include "platform/image/photo.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/image/photo_formats.hpp"

extern "C" {
#include <libexif/exif-data.h>
}

namespace tavo::image {
namespace detail {

// Always throws. Callers rely on that and carry on as if the tested condition held, with no return
// of their own.
void fail(const DecodeRequest& request, const std::string& reason) {
    throw ImageError("cannot decode picture '" + request.label + "': " + reason);
}

void check_size(const DecodeRequest& request, std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) {
        fail(request,
             "it has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")");
    }
    // The side limits are tested first, so the product is at most 10^12 and cannot overflow 64
    // bits. They also let callers narrow both sides to int.
    if (width > 1'000'000 || height > 1'000'000 || width * height > request.options.max_pixels) {
        fail(request, std::to_string(width) + " x " + std::to_string(height) +
                          " is more than the limit of " +
                          std::to_string(request.options.max_pixels) + " pixels");
    }
}

// Gives the size to cover, in stored (unturned) coordinates. The stored sides must be positive, as
// they are divisors below; check_size makes sure of that. With both limits set, the box is not
// fitted to the photo's aspect. An empty result means no limit.
TargetSize target_for(const DecodeRequest& request, int stored_width, int stored_height) {
    int width = request.options.max_width;
    int height = request.options.max_height;
    if (width <= 0 && height <= 0) {
        return {};
    }
    // Orientations 5 to 8 turn the picture a quarter: the box turns with it.
    if (request.orientation >= 5) {
        // Example: 4000 x 3000 stored, orientation 6, max_width 600, height open. After the swap
        // the height is 600 and the width becomes 4000 * 600 / 3000 = 800, so the upright picture
        // is 600 x 800.
        std::swap(width, height);
    }
    // One side left open: follow the photo's aspect from the bounded side.
    if (width <= 0) {
        width = static_cast<int>(static_cast<std::int64_t>(stored_width) * height / stored_height);
    }
    if (height <= 0) {
        height = static_cast<int>(static_cast<std::int64_t>(stored_height) * width / stored_width);
    }
    // Never enlarges, and lifts a side that rounded down to 0: a 10000 x 3 strip limited to width
    // 100 gets height 3 * 100 / 10000 = 0, then 1.
    return {std::clamp(width, 1, stored_width), std::clamp(height, 1, stored_height)};
}

int reduction_for(int width, int height, TargetSize target) {
    if (target.width <= 0 || target.height <= 0) {
        return 1;
    }
    // The smaller quotient, rounded down, keeps both sides at or above the target. From 4000 x
    // 3000 to 800 x 700 the quotients are 5 and 4, so factor 4 gives 1000 x 750. A target larger
    // than the picture gives 1.
    return std::max(1, std::min(width / target.width, height / target.height));
}

// Shrinks a picture by a whole factor, which must be at least 1, while holding only one band of
// sums. Sizes round up, so leftover columns and rows still get a pixel: width 10 with factor 4
// gives 3. There are four sums per output pixel, one for each channel.
RowReducer::RowReducer(int width, int height, int factor)
    : width_(width),
      height_(height),
      factor_(factor),
      sums_(static_cast<std::size_t>((width + factor - 1) / factor) * 4, 0),
      image_((width + factor - 1) / factor, (height + factor - 1) / factor) {}

// Expects the rows from top to bottom, each width_ pixels long, and height_ of them in all; the
// last band is recognised by counting them.
void RowReducer::add_row(const std::uint32_t* row) {
    if (factor_ == 1) {
        std::copy_n(row, width_, image_.row(next_output_row_++));
        return;
    }
    // Box by box, so that no pixel needs a division to find its box.
    std::uint64_t* sum = sums_.data();
    for (int x = 0; x < width_; sum += 4) {
        // The inner loop advances x, and the outer one only moves on to the next box's sums. The
        // last box ends at width_ when the factor does not divide it.
        for (const int box_end = std::min(width_, x + factor_); x < box_end; ++x) {
            const std::uint32_t pixel = row[x];
            // The sums are 64-bit because a box can outgrow 32 bits: 255 * factor * factor passes
            // that limit once the factor exceeds 4104.
            sum[0] += pixel >> 24;
            sum[1] += (pixel >> 16) & 0xff;
            sum[2] += (pixel >> 8) & 0xff;
            sum[3] += pixel & 0xff;
        }
    }
    ++rows_in_band_;
    // The number of rows received so far. With height 10 and factor 4, the tenth row gives 2 * 4 +
    // 2 = 10, so the last band is emitted with only two rows.
    const int input_row = next_output_row_ * factor_ + rows_in_band_;
    if (rows_in_band_ == factor_ || input_row == height_) {
        emit_row();
    }
}

void RowReducer::emit_row() {
    std::uint32_t* out = image_.row(next_output_row_);
    for (int x = 0; x < image_.width; ++x) {
        // Edge boxes are divided by the pixels they really hold, or they would come out too dark.
        // For width 10 and factor 4, the third box has min(4, 10 - 8) = 2 columns; with two rows
        // its count is 4.
        const auto columns = static_cast<std::uint64_t>(std::min(factor_, width_ - x * factor_));
        const std::uint64_t count = columns * static_cast<std::uint64_t>(rows_in_band_);
        std::uint64_t* sum = &sums_[static_cast<std::size_t>(x) * 4];
        std::uint32_t value = 0;
        for (int c = 0; c < 4; ++c) {
            // Adding half the count rounds to the nearest value: a sum of 10 over 4 pixels gives
            // (10 + 2) / 4 = 3. The result cannot exceed 255, so the channels never spill into
            // each other. Each sum is cleared afterwards for the next band.
            value = (value << 8) | static_cast<std::uint32_t>((sum[c] + count / 2) / count);
            sum[c] = 0;
        }
        out[x] = value;
    }
    rows_in_band_ = 0;
    ++next_output_row_;
}

int exif_block_orientation(std::span<const std::uint8_t> block) {
    static constexpr std::uint8_t header[6] = {'E', 'x', 'i', 'f', 0, 0};
    std::vector<std::uint8_t> data;
    // libexif expects the "Exif" header with its two zero bytes. A block that starts directly with
    // the TIFF data gets it put in front, so both kinds can be passed in.
    if (block.size() < 6 || std::memcmp(block.data(), header, 6) != 0) {
        data.assign(header, header + 6);
    }
    data.insert(data.end(), block.begin(), block.end());
    // Six bytes of header and the eight of a TIFF header are the least that can hold anything.
    // This and every later failure gives 1, upright, so damaged metadata never stops a picture
    // from decoding.
    if (data.size() < 14) {
        return 1;
    }
    struct ExifFree {
        void operator()(ExifData* exif) const { exif_data_unref(exif); }
    };
    // The entry fetched below belongs to this object, so it must not be used after exif is
    // released.
    std::unique_ptr<ExifData, ExifFree> exif(
        exif_data_new_from_data(data.data(), static_cast<unsigned>(data.size())));
    if (!exif) {
        return 1;
    }
    ExifEntry* entry = exif_data_get_entry(exif.get(), EXIF_TAG_ORIENTATION);
    // The entry comes from the file, so its type and size are checked before two bytes are read
    // from it.
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || !entry->data ||
        entry->size < 2) {
        return 1;
    }
    // The block states its own byte order: the bytes 00 06 mean 6 in a big-endian block, but 1536
    // in a little-endian one, which the range check turns into 1.
    const int orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif.get()));
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

// Copies each stored pixel to its upright place. Orientation 1 and values out of range return the
// picture untouched, without a second buffer.
PixelImage apply_orientation(PixelImage stored, int orientation) {
    if (orientation <= 1 || orientation > 8) {
        return stored;
    }
    const bool quarter = orientation >= 5;
    const int w = stored.width;
    const int h = stored.height;
    // Orientations 5 to 8 exchange the sides, and the logical size has to follow. For w = 4, h = 3
    // and orientation 6, the result is 3 x 4 and the stored top left pixel goes to ux = 3 - 1 - 0
    // = 2, uy = 0, the top right corner.
    PixelImage upright(quarter ? h : w, quarter ? w : h);
    upright.logical_width = quarter ? stored.logical_height : stored.logical_width;
    upright.logical_height = quarter ? stored.logical_width : stored.logical_height;
    // Each orientation names where the stored picture's rows and columns must go.
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* source = stored.row(y);
        for (int x = 0; x < w; ++x) {
            int ux = x;
            int uy = y;
            switch (orientation) {
                case 2:
                    ux = w - 1 - x;
                    break;  // mirrored
                case 3:
                    ux = w - 1 - x;
                    uy = h - 1 - y;
                    break;  // half turn
                case 4:
                    uy = h - 1 - y;
                    break;  // flipped
                case 5:
                    ux = y;
                    uy = x;
                    break;  // transposed
                case 6:
                    ux = h - 1 - y;
                    uy = x;
                    break;  // quarter turn clockwise
                case 7:
                    ux = h - 1 - y;
                    uy = w - 1 - x;
                    break;  // transversed
                case 8:
                    ux = y;
                    uy = w - 1 - x;
                    break;  // quarter turn anticlockwise
                default:
                    break;
            }
            upright.row(uy)[ux] = source[x];
        }
    }
    return upright;
}

}  // namespace detail

namespace {

enum class Format { unknown, jpeg, png, webp, bmp, heif };

// An ISO media file whose brands name a still picture: HEIC/HEIF or AVIF.
bool heif_brands(std::span<const std::uint8_t> bytes) {
    // The box holds a four-byte size, "ftyp", the main brand at 8, a minor version at 12 and
    // further brands from 16. Sixteen bytes are enough for the main brand.
    if (bytes.size() < 16 || !std::equal(bytes.begin() + 4, bytes.begin() + 8, "ftyp")) {
        return false;
    }
    const std::size_t box = (static_cast<std::size_t>(bytes[0]) << 24) |
                            (static_cast<std::size_t>(bytes[1]) << 16) |
                            (static_cast<std::size_t>(bytes[2]) << 8) | bytes[3];
    // Keeps the search inside both the box and the bytes present. A box size of 24 leaves brands
    // at 16 and 20; one below 20 leaves only the main brand.
    const std::size_t end = std::min(box, bytes.size());
    const auto still = [&](std::size_t at) {
        const std::string_view brand(reinterpret_cast<const char*>(bytes.data() + at), 4);
        for (const char* known :
             {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif", "avis"}) {
            if (brand == known) {
                return true;
            }
        }
        return false;
    };
    if (still(8)) {
        return true;
    }
    // Then the compatible brands, after the minor version.
    for (std::size_t at = 16; at + 4 <= end; at += 4) {
        if (still(at)) {
            return true;
        }
    }
    return false;
}

Format sniff(std::span<const std::uint8_t> bytes) {
    const auto starts = [&](std::initializer_list<std::uint8_t> magic, std::size_t offset = 0) {
        // The length is tested first, so input shorter than a signature simply does not match.
        return bytes.size() >= offset + magic.size() &&
               std::equal(magic.begin(), magic.end(), bytes.begin() + offset);
    };
    if (starts({0xff, 0xd8, 0xff})) {
        return Format::jpeg;
    }
    if (starts({0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a})) {
        return Format::png;
    }
    // RIFF also holds sound and video, so the form type at offset 8, after the size field, has to
    // match as well.
    if (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8)) {
        return Format::webp;
    }
    if (starts({'B', 'M'})) {
        return Format::bmp;
    }
    if (heif_brands(bytes)) {
        return Format::heif;
    }
    return Format::unknown;
}

std::vector<std::uint8_t> colour_profile(Format format, std::span<const std::uint8_t> bytes) {
    switch (format) {
        case Format::jpeg:
            return detail::jpeg_colour_profile(bytes);
        case Format::png:
            return detail::png_colour_profile(bytes);
        case Format::webp:
            return detail::webp_colour_profile(bytes);
        default:
            return {};
    }
}

}  // namespace

int photo_orientation(std::span<const std::uint8_t> bytes) {
    switch (sniff(bytes)) {
        case Format::jpeg:
            return detail::jpeg_orientation(bytes);
        case Format::png:
            return detail::png_orientation(bytes);
        case Format::webp:
            return detail::webp_orientation(bytes);
        default:
            return 1;
    }
}

PixelImage decode_photo(std::span<const std::uint8_t> bytes, const PhotoOptions& options,
                        const std::string& label) {
    detail::DecodeRequest request{bytes, label, options, 1};
    if (bytes.empty()) {
        detail::fail(request, "it is empty");
    }
    const Format format = sniff(bytes);
    if (format == Format::unknown) {
        detail::fail(request, "not a JPEG, PNG, WebP, BMP, HEIF or AVIF picture");
    }
    // Must come before decoding: target_for turns the size limits by this value, while the
    // decoders still return the pixels in stored order.
    request.orientation = photo_orientation(bytes);
    PixelImage stored;
    switch (format) {
        case Format::jpeg:
            stored = detail::decode_jpeg(request);
            break;
        case Format::png:
            stored = detail::decode_png(request);
            break;
        case Format::webp:
            stored = detail::decode_webp(request);
            break;
        case Format::bmp:
            stored = detail::decode_bmp(request);
            break;
        case Format::heif:
            return detail::decode_heif(request);  // upright and in sRGB already
        case Format::unknown:
            break;
    }
    // Works on the stored pixels; the profile comes from the same file bytes and is empty for a
    // format colour_profile does not handle.
    detail::convert_to_srgb(stored, colour_profile(format, bytes));
    return detail::apply_orientation(std::move(stored), request.orientation);
}

PixelImage decode_photo_file(const std::string& path, const PhotoOptions& options) {
    const auto fail = [&](const std::string& reason) -> PixelImage {
        throw ImageError("cannot decode picture '" + path + "': " + reason);
    };
    std::error_code error;
    // The error_code overloads do not throw filesystem_error for a bad path, so these failures too
    // reach the caller as ImageError.
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) {
        return fail("no such file");
    }
    // Rules out directories and also pipes and devices, which have no fixed size and could block
    // the read.
    if (!std::filesystem::is_regular_file(status)) {
        return fail("not a regular file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return fail("cannot open it");
    }
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return fail("cannot read its size");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // A file that shrank after its size was taken fails here. An empty file passes, as reading
    // zero bytes succeeds, and decode_photo then rejects it.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        return fail("read error");
    }
    return decode_photo(bytes, options, path);
}

}  // namespace tavo::image
