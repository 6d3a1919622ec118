// PNG through libpng, read row by row into the reducer.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/image/photo_formats.hpp"

#include <png.h>
#include <zlib.h>

namespace tavo::image::detail {
namespace {

// Thrown by on_error and caught in decode_png, which hands the message on to fail so that the
// error names the picture.
struct PngFailure {
    std::string message;
};

// libpng forbids its error callback to return. Throwing leaves the decode at once and releases the
// buffers held by read on the way out to decode_png.
[[noreturn]] void on_error(png_structp, png_const_charp message) {
    throw PngFailure{message};
}
void on_warning(png_structp, png_const_charp) {}

struct Source {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // The position never passes the end of the bytes, so this subtraction cannot wrap, whereas
    // adding count to the position could.
    if (source->bytes.size() - source->at < count) {
        png_error(png, "the file is truncated");
    }
    std::memcpy(out, source->bytes.data() + source->at, count);
    source->at += count;
}

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Reader() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
        if (png) {
            info = png_create_info_struct(png);
        }
    }
    // Also runs for a half-built reader: when the info struct was not created, its argument is
    // null and just the read struct is released.
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
};

void premultiply_row(const std::uint8_t* bgra, std::uint32_t* out, int width) {
    for (int x = 0; x < width; ++x, bgra += 4) {
        out[x] = premultiply(bgra[2], bgra[1], bgra[0], bgra[3]);
    }
}

// libpng keeps a pointer to the local source, so all reading has to finish before this returns;
// afterwards decode_png does no more than destroy the structs.
PixelImage read(Reader& reader, const DecodeRequest& request) {
    Source source{request.bytes};
    png_set_read_fn(reader.png, &source, read_bytes);
    png_read_info(reader.png, reader.info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int color = 0;
    int interlace = 0;
    png_get_IHDR(reader.png, reader.info, &width, &height, &depth, &color, &interlace, nullptr,
                 nullptr);
    // Stands before the row buffers, whose sizes come straight from the file's header.
    check_size(request, width, height);

    // Every layout becomes 8-bit blue, green, red, alpha.
    png_set_expand(reader.png);
    png_set_strip_16(reader.png);
    png_set_gray_to_rgb(reader.png);
    png_set_bgr(reader.png);
    // Adds opaque alpha where a picture has none. Transparency from a palette or a tRNS chunk is
    // already real alpha through png_set_expand, and the filler leaves that alone.
    png_set_filler(reader.png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(reader.png);
    // Has to follow the transformations above and precede the first row: it fixes the output at
    // four bytes a pixel, which the buffers below are sized for.
    png_read_update_info(reader.png, reader.info);

    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    // For example, a 4000 x 3000 picture with a target of 1000 x 700 can be reduced by 4, to 1000
    // x 750; a factor of 5 would leave it 800 wide, below the target.
    const int factor = reduction_for(w, h, target_for(request, w, h));
    RowReducer reducer(w, h, factor);
    std::vector<std::uint32_t> premultiplied(width);
    if (passes == 1) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
        for (int y = 0; y < h; ++y) {
            png_read_row(reader.png, row.data(), nullptr);
            premultiply_row(row.data(), premultiplied.data(), w);
            reducer.add_row(premultiplied.data());
        }
    } else {
        // Interlaced pictures fill in over several passes: the whole picture is needed.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y) {
            rows[y] = pixels.data() + static_cast<std::size_t>(y) * width * 4;
        }
        // Runs all the passes. Premultiplying and reducing wait until it is done, because before
        // the last pass the rows still have unfilled pixels.
        png_read_image(reader.png, rows.data());
        for (int y = 0; y < h; ++y) {
            premultiply_row(rows[y], premultiplied.data(), w);
            reducer.add_row(premultiplied.data());
        }
    }
    PixelImage image = reducer.take();
    image.logical_width = w;
    image.logical_height = h;
    return image;
}

}  // namespace

PixelImage decode_png(const DecodeRequest& request) {
    Reader reader;
    if (!reader.png || !reader.info) {
        fail(request, "out of memory");
    }
    try {
        // A refusal from check_size is not a PngFailure, so it passes this handler and keeps its
        // own message.
        return read(reader, request);
    } catch (const PngFailure& failure) {
        fail(request, "bad PNG data (" + failure.message + ")");
    }
}

namespace {

// The data of the first chunk of this type before the image data.
std::optional<std::span<const std::uint8_t>> find_chunk(std::span<const std::uint8_t> bytes,
                                                        std::string_view wanted) {
    // Skips the eight-byte signature. Each chunk is then a big-endian length, a four-letter type,
    // the data and a four-byte checksum, 12 bytes around the data; a 13-byte IHDR therefore puts
    // the next chunk at 8 + 12 + 13 = 33.
    std::size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const std::size_t length = (static_cast<std::size_t>(bytes[at]) << 24) |
                                   (static_cast<std::size_t>(bytes[at + 1]) << 16) |
                                   (static_cast<std::size_t>(bytes[at + 2]) << 8) | bytes[at + 3];
        const std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        // The loop condition guarantees 12 bytes from here, so the right side cannot wrap. A
        // length running past the end stops the search.
        if (length > bytes.size() - at - 12) {
            return {};
        }
        if (type == wanted) {
            // The span points into the caller's bytes and lives no longer than they do. A chunk
            // with no data gives an empty span, which differs from finding none.
            return bytes.subspan(at + 8, length);
        }
        if (type == "IDAT" || type == "IEND") {
            return {};
        }
        at += 12 + length;
    }
    return {};
}

}  // namespace

int png_orientation(std::span<const std::uint8_t> bytes) {
    // The eXIf chunk comes before the image data.
    const auto exif = find_chunk(bytes, "eXIf");
    return exif ? exif_block_orientation(*exif) : 1;
}

std::vector<std::uint8_t> png_colour_profile(std::span<const std::uint8_t> bytes) {
    // iCCP: a name of 1 to 79 characters, a zero, the method (0, deflate) and the profile.
    const auto chunk = find_chunk(bytes, "iCCP");
    if (!chunk) {
        return {};
    }
    const auto name_end = std::find(chunk->begin(), chunk->end(), 0);
    const auto name_length = static_cast<std::size_t>(name_end - chunk->begin());
    // Without a zero in the chunk, name_length equals its size and the third test rejects it; that
    // test also keeps the read of the method byte in bounds. A four-letter name has its zero at 4,
    // the method at 5 and the packed data from 6.
    if (name_length < 1 || name_length > 79 || name_length + 2 > chunk->size() ||
        (*chunk)[name_length + 1] != 0) {
        return {};
    }
    const auto packed = chunk->subspan(name_length + 2);
    constexpr std::size_t largest = 4 << 20;  // far above any real profile
    // The first guess is four times the packed size, kept between 4096 bytes and the limit: 500
    // packed bytes start with 4096, 3000 with 12000.
    std::vector<std::uint8_t> profile(
        std::min(largest, std::max<std::size_t>(packed.size() * 4, 4096)));
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return {};
    }
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        // The buffer is full but the stream has not ended: double it, or give up at the limit,
        // which leaves status at Z_OK and so yields no profile.
        if (stream.total_out == profile.size()) {
            if (profile.size() >= largest) {
                break;
            }
            profile.resize(std::min(largest, profile.size() * 2));
        }
        // Set anew each round, because growing the vector may have moved its memory.
        stream.next_out = profile.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(profile.size() - stream.total_out);
        status = inflate(&stream, Z_NO_FLUSH);
    }
    profile.resize(stream.total_out);
    inflateEnd(&stream);
    // Truncated or damaged data ends the loop with another status, so a partial profile is
    // dropped, not returned.
    return status == Z_STREAM_END ? profile : std::vector<std::uint8_t>{};
}

}  // namespace tavo::image::detail
