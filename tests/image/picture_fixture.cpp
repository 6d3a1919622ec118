/*
 * Builds the encoded files that the image tests decode, using the usual codec libraries and, for
 * bitmaps, bytes written by hand. The encoders take a Picture of straight-alpha colours in rows
 * from the top and return the whole file as a byte vector; the libraries' own buffers are copied
 * and released before returning. Orientation comes from one Exif block that the encoders share and
 * trim to what their container expects. Colour profiles are built apart and slipped into a
 * finished JPEG, PNG or WebP afterwards, while HEIF takes its profile during encoding.
 */
#include "tests/image/picture_fixture.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

extern "C" {
#include <jpeglib.h>
#include <libexif/exif-data.h>
}
#include <lcms2.h>
#include <libheif/heif.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

namespace tavo::test {

Picture quadrants(int width, int height, Colour top_left, Colour top_right, Colour bottom_left,
                  Colour bottom_right) {
    Picture picture{width, height, std::vector<Colour>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // For odd sizes the right and bottom parts get the extra line: 1001 columns split into
            // 500 and 501.
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            picture.at(x, y) =
                bottom ? (right ? bottom_right : bottom_left) : (right ? top_right : top_left);
        }
    }
    return picture;
}

// Returns an Exif block that starts with the six-byte "Exif" prefix and goes on with the TIFF
// data. A JPEG segment needs the prefix; the other callers skip it. The value is not checked,
// which lets tests write tags outside 1 to 8.
std::vector<std::uint8_t> exif_with_orientation(int orientation) {
    std::unique_ptr<ExifData, void (*)(ExifData*)> exif(exif_data_new(), exif_data_unref);
    exif_data_set_byte_order(exif.get(), EXIF_BYTE_ORDER_INTEL);
    ExifEntry* entry = exif_entry_new();
    // The entry has to belong to a directory before it is initialised, because libexif finds the
    // owning data, and so its byte order, through that parent.
    exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    // Must use the byte order set on the block above, or the tag would read back with its bytes
    // swapped.
    exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(orientation));
    // Gives up only this function's reference; the directory holds its own and frees the entry
    // along with the block.
    exif_entry_unref(entry);
    unsigned char* data = nullptr;
    unsigned int size = 0;
    exif_data_save_data(exif.get(), &data, &size);
    std::vector<std::uint8_t> block(data, data + size);
    // libexif hands over a plain heap block, which the caller has to free once it is copied.
    free(data);
    return block;
}

// Writes an RGB JPEG; alpha is dropped.
std::vector<std::uint8_t> encode_jpeg(const Picture& picture, int quality,
                                      std::optional<int> orientation) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The standard error manager ends the process on a fatal libjpeg error, so there is no failure
    // value to return.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates one and enlarges it as needed. The final address and
    // size are set only by jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. Quality and sampling
    // come after, as this call would overwrite them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Full-resolution colour so that small flat quadrants keep their colour at the edges.
    for (int c = 0; c < 3; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    if (orientation) {
        const auto block = exif_with_orientation(*orientation);
        // Extra markers have to go between the start of compression and the first row of pixels.
        jpeg_write_marker(&info, JPEG_APP0 + 1, block.data(), static_cast<unsigned>(block.size()));
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) * 3);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const Colour& c = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            row[3 * x] = c.red;
            row[3 * x + 1] = c.green;
            row[3 * x + 2] = c.blue;
        }
        JSAMPROW pointer = row.data();
        // One row per call, so a single row buffer serves the whole picture.
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    // The destination buffer is not freed by jpeg_destroy_compress, so it is released here once
    // copied.
    free(buffer);
    return bytes;
}

// Writes the JPEG layouts other than RGB: one grey channel taken from red, or four inks.
std::vector<std::uint8_t> encode_jpeg_as(const Picture& picture, JpegLayout layout) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    const bool grey = layout == JpegLayout::grey;
    // Must agree with the colour space on the next line, since libjpeg reads this many bytes per
    // pixel from each row.
    info.input_components = grey ? 1 : 4;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);  // libjpeg marks CMYK files with an Adobe segment
    // Sized for four channels in both layouts; a grey picture fills just the first quarter.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) * 4);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const Colour& c = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            if (grey) {
                row[x] = c.red;
            } else {
                // Inverted inks without black: the stored bytes are the colour itself.
                row[4 * x] = c.red;
                // The colour 220, 30, 30 is stored as 220, 30, 30, 255. In inverted form 255 means
                // no ink, so the last byte adds no black.
                row[4 * x + 1] = c.green;
                row[4 * x + 2] = c.blue;
                row[4 * x + 3] = 255;
            }
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    free(buffer);
    return bytes;
}

namespace {
// libpng calls this for each piece of output. The pointer given to png_set_write_fn comes back as
// the vector, which therefore has to outlive the writing.
void append_png(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Does nothing, but must be passed: without a flush function libpng falls back to one that treats
// the output pointer as a C file.
void flush_png(png_structp) {}
}  // namespace

// Writes 8-bit RGBA, either in plain rows or in the seven Adam7 passes; libpng makes the passes
// from the full rows.
std::vector<std::uint8_t> encode_png(const Picture& picture, bool interlaced,
                                     std::optional<int> orientation) {
    std::vector<std::uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, append_png, flush_png);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGBA,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<std::uint8_t> exif;
    if (orientation) {
        exif = exif_with_orientation(*orientation);
        exif.erase(exif.begin(), exif.begin() + 6);  // the chunk holds the TIFF part alone
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
    }
    std::vector<std::uint8_t> pixels(picture.pixels.size() * 4);
    // Copies the colours as they lie in memory, which needs Colour to be exactly four bytes in the
    // order red, green, blue, alpha.
    std::memcpy(pixels.data(), picture.pixels.data(), pixels.size());
    std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        // The row pointers lead into pixels, so neither vector may be resized or go away before
        // png_write_png is done.
        rows[y] = pixels.data() + static_cast<std::size_t>(y) * picture.width * 4;
    }
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// Writes the PNG layouts other than RGBA: 16-bit RGB, grey from the red channel, or a palette with
// alpha. The first two drop alpha.
std::vector<std::uint8_t> encode_png_as(const Picture& picture, PngLayout layout) {
    std::vector<std::uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, append_png, flush_png);
    const int type = layout == PngLayout::rgb16  ? PNG_COLOR_TYPE_RGB
                     : layout == PngLayout::grey ? PNG_COLOR_TYPE_GRAY
                                                 : PNG_COLOR_TYPE_PALETTE;
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), layout == PngLayout::rgb16 ? 16 : 8,
                 type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<Colour> palette;
    if (layout == PngLayout::palette) {
        for (const Colour& c : picture.pixels) {
            // Colours are kept once, in the order they first appear. An index is one byte, so the
            // picture may hold at most 256 different colours; quadrants have four at most.
            if (std::find(palette.begin(), palette.end(), c) == palette.end()) {
                palette.push_back(c);
            }
        }
        std::vector<png_color> colours;
        std::vector<png_byte> alphas;
        for (const Colour& c : palette) {
            colours.push_back({c.red, c.green, c.blue});
            // Kept in step with the colours, so entry i of both tables describes the same palette
            // colour.
            alphas.push_back(c.alpha);
        }
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
    // Three channels of two bytes make 6 bytes per pixel, so 48 pixels take 288; the other layouts
    // use one byte per pixel.
    const std::size_t row_bytes = layout == PngLayout::rgb16 ? picture.width * 6u : picture.width;
    std::vector<std::uint8_t> pixels(row_bytes * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const Colour& c = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            std::uint8_t* out = pixels.data() + y * row_bytes;
            if (layout == PngLayout::rgb16) {
                const std::uint8_t channels[3] = {c.red, c.green, c.blue};
                for (int k = 0; k < 3; ++k) {  // big-endian 16 bits: v * 257
                    // Both bytes hold the same value, so 220 becomes dc dc, that is 56540 or 220 *
                    // 257. It returns to exactly 220 when reduced to 8 bits, which allows a
                    // tolerance of 0.
                    out[6 * x + 2 * k] = channels[k];
                    out[6 * x + 2 * k + 1] = channels[k];
                }
            } else if (layout == PngLayout::grey) {
                out[x] = c.red;
            } else {
                // The search finds an entry for each pixel, because the palette was gathered from
                // these same pixels.
                out[x] = static_cast<std::uint8_t>(std::find(palette.begin(), palette.end(), c) -
                                                   palette.begin());
            }
        }
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        rows[y] = pixels.data() + y * row_bytes;
    }
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

namespace {
// Repacks a WebP file with one more metadata chunk, named by its four-character code.
std::vector<std::uint8_t> with_webp_chunk(const std::vector<std::uint8_t>& bytes, const char* name,
                                          const std::vector<std::uint8_t>& data) {
    WebPMux* mux = WebPMuxNew();
    const WebPData image{bytes.data(), bytes.size()};
    // The last argument asks the mux to keep its own copy, so it does not depend on the caller's
    // bytes.
    WebPMuxSetImage(mux, &image, 1);
    const WebPData chunk{data.data(), data.size()};
    WebPMuxSetChunk(mux, name, &chunk, 1);
    WebPData assembled{};
    WebPMuxAssemble(mux, &assembled);
    std::vector<std::uint8_t> with_chunk(assembled.bytes, assembled.bytes + assembled.size);
    // The assembled file belongs to the caller, apart from the mux, so the two are released
    // separately.
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return with_chunk;
}
}  // namespace

// Writes WebP with alpha, lossless or at quality 95. An orientation needs a second step, since the
// simple encoder calls give a file without metadata.
std::vector<std::uint8_t> encode_webp(const Picture& picture, bool lossless,
                                      std::optional<int> orientation) {
    // As with PNG, this needs Colour to be four bytes in the order red, green, blue, alpha; a row
    // then takes width * 4 bytes.
    const auto* rgba = reinterpret_cast<const std::uint8_t*>(picture.pixels.data());
    std::uint8_t* output = nullptr;
    const std::size_t size = lossless ? WebPEncodeLosslessRGBA(rgba, picture.width, picture.height,
                                                               picture.width * 4, &output)
                                      : WebPEncodeRGBA(rgba, picture.width, picture.height,
                                                       picture.width * 4, 95, &output);
    // The encoder reports failure as size 0, and output then holds nothing to copy.
    if (size == 0) {
        throw std::runtime_error("WebP encoding failed");
    }
    std::vector<std::uint8_t> bytes(output, output + size);
    WebPFree(output);
    if (!orientation) {
        return bytes;
    }
    const auto exif = exif_with_orientation(*orientation);
    // The WebP chunk holds the TIFF data alone, so the six-byte prefix is left out.
    return with_webp_chunk(bytes, "EXIF", {exif.begin() + 6, exif.end()});
}

namespace {
// Appends the low bytes of the value, lowest first, as bitmaps store numbers: 1000 in 4 bytes is
// e8 03 00 00.
void put(std::vector<std::uint8_t>& out, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}
}  // namespace

// Writes the bitmap byte by byte: file header, info header, channel masks or palette, then padded
// rows. It handles depths of 4, 8, 16, 24 and 32 bits, and only the last keeps alpha.
std::vector<std::uint8_t> encode_bmp(const Picture& picture, int bits, bool top_down) {
    std::vector<Colour> palette;
    // The depth limits the palette: a 4-bit picture may hold at most 16 different colours and an
    // 8-bit one 256.
    if (bits == 4 || bits == 8) {
        for (const Colour& c : picture.pixels) {
            if (std::find(palette.begin(), palette.end(), c) == palette.end()) {
                palette.push_back(c);
            }
        }
    }
    const bool masks = bits == 32;
    // 40 bytes is the plain info header. The 32-bit form needs the 108-byte one, which has room
    // for the channel masks, alpha among them.
    const std::uint32_t header = masks ? 108 : 40;
    // Rows are padded to whole groups of four bytes. At 24 bits, 1001 pixels need 3003 bytes:
    // (24024 + 31) / 32 = 751, times 4 is 3004.
    const std::uint32_t stride = (static_cast<std::uint32_t>(picture.width) * bits + 31) / 32 * 4;
    // Pixels start after the 14-byte file header, the info header and four bytes for each palette
    // entry.
    const std::uint32_t offset = 14 + header + static_cast<std::uint32_t>(palette.size()) * 4;
    const std::uint32_t file_size = offset + stride * static_cast<std::uint32_t>(picture.height);
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put(out, file_size, 4);
    put(out, 0, 4);
    put(out, offset, 4);
    put(out, header, 4);
    put(out, static_cast<std::uint32_t>(picture.width), 4);
    // A negative height tells the reader that the first stored row is the top one.
    put(out, static_cast<std::uint32_t>(top_down ? -picture.height : picture.height), 4);
    put(out, 1, 2);
    put(out, static_cast<std::uint32_t>(bits), 2);
    put(out, masks ? 3 : 0, 4);  // BI_BITFIELDS for 32 bits
    put(out, stride * static_cast<std::uint32_t>(picture.height), 4);
    put(out, 2835, 4);
    put(out, 2835, 4);
    put(out, static_cast<std::uint32_t>(palette.size()), 4);
    put(out, 0, 4);
    if (masks) {
        // The masks go red, green, blue, alpha and match the bytes written for a pixel, blue first
        // and alpha last, when those are read as a little-endian number.
        put(out, 0x00ff0000, 4);
        put(out, 0x0000ff00, 4);
        put(out, 0x000000ff, 4);
        put(out, 0xff000000, 4);
        put(out, 0x73524742, 4);  // sRGB
        // Fills the rest of the 108 bytes with zeros, so the pixels begin where offset says.
        out.resize(14 + header, 0);
    }
    for (const Colour& c : palette) {
        // In little-endian order each entry comes out as blue, green, red and a zero byte.
        put(out, (static_cast<std::uint32_t>(c.red) << 16) | (c.green << 8) | c.blue, 4);
    }
    for (int row = 0; row < picture.height; ++row) {
        // Without top_down the bottom row goes first, so stored row 0 of a 32-row picture is y 31.
        const int y = top_down ? row : picture.height - 1 - row;
        const std::size_t start = out.size();
        for (int x = 0; x < picture.width; ++x) {
            const Colour& c = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            // Means something only for 4 and 8 bits. At other depths the palette is empty, the
            // result is 0 and nothing uses it.
            const auto index = static_cast<std::uint8_t>(
                std::find(palette.begin(), palette.end(), c) - palette.begin());
            if (bits == 8) {
                out.push_back(index);
            } else if (bits == 4) {
                // Two pixels share a byte, the left one in the high half. Even columns start a
                // byte and odd ones fill its low half, so an odd width leaves the last low half at
                // zero.
                if (x % 2 == 0) {
                    out.push_back(static_cast<std::uint8_t>(index << 4));
                } else {
                    out.back() |= index;
                }
            } else if (bits == 16) {
                // Five bits per channel with red on top: 220, 30, 30 becomes 27, 3, 3 and is
                // packed as 0x6c63.
                put(out,
                    static_cast<std::uint32_t>((c.red >> 3) << 10 | (c.green >> 3) << 5 |
                                               (c.blue >> 3)),
                    2);
            } else {
                out.push_back(c.blue);
                out.push_back(c.green);
                out.push_back(c.red);
                if (bits == 32) {
                    out.push_back(c.alpha);
                }
            }
        }
        // Pads the row to its stride with zeros, measured from where the row began.
        out.resize(start + stride, 0);
    }
    return out;
}

namespace {

// Turns a libheif error into an exception. The owning pointers in encode_heif then release what
// has been made so far.
void check_heif(heif_error error) {
    if (error.code != heif_error_Ok) {
        throw std::runtime_error(std::string("HEIF encoding failed: ") + error.message);
    }
}

// Write callback for libheif; userdata is the byte vector handed to heif_context_write.
heif_error append_heif(heif_context*, const void* data, std::size_t size, void* userdata) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(userdata);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

using HeifImage = std::unique_ptr<heif_image, void (*)(const heif_image*)>;

// The picture as libheif's interleaved 8-bit RGB (RGBA when any pixel is translucent).
HeifImage heif_image_of(const Picture& picture) {
    // One translucent pixel is enough to switch the whole picture to RGBA. Opaque pictures stay
    // plain RGB, so no alpha is stored for them.
    const bool alpha = std::any_of(picture.pixels.begin(), picture.pixels.end(),
                                   [](const Colour& c) { return c.alpha != 255; });
    heif_image* raw_image = nullptr;
    check_heif(heif_image_create(picture.width, picture.height, heif_colorspace_RGB,
                                 alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                 &raw_image));
    // Takes ownership at once, so a failure in the calls below still frees the image.
    HeifImage image(raw_image, heif_image_release);
    check_heif(heif_image_add_plane(image.get(), heif_channel_interleaved, picture.width,
                                    picture.height, 8));
    // Filled in by libheif, which may pad its rows. Positions must therefore be counted with this
    // stride and not with width times channels.
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const Colour& c = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            std::uint8_t* out = plane + static_cast<std::ptrdiff_t>(y) * stride + x * channels;
            out[0] = c.red;
            out[1] = c.green;
            out[2] = c.blue;
            if (alpha) {
                out[3] = c.alpha;
            }
        }
    }
    return image;
}

}  // namespace

// Returns an empty string when libheif can write the codec, otherwise a reason to show. Callers
// ask this before encode_heif, which throws if there is no encoder.
std::string heif_encoder_missing(HeifCodec codec) {
    const heif_encoder_descriptor* found = nullptr;
    const bool hevc = codec == HeifCodec::hevc;
    // Asks for one descriptor at most, as it only matters whether there is any.
    if (heif_context_get_encoder_descriptors(
            nullptr, hevc ? heif_compression_HEVC : heif_compression_AV1, nullptr, &found, 1) > 0) {
        return {};
    }
    return std::string("libheif has no ") + (hevc ? "HEVC" : "AV1") +
           " encoder here (scripts/deps.sh installs it)";
}

// Encodes the picture with its turn, colour description and metadata from extras, then writes the
// file into memory. The order matters: colour is attached to the image before encoding, while the
// primary mark and the Exif data need the handle that encoding returns.
std::vector<std::uint8_t> encode_heif(const Picture& picture, HeifCodec codec,
                                      const HeifExtras& extras) {
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(),
                                                                   heif_context_free);
    heif_encoder* raw_encoder = nullptr;
    check_heif(heif_context_get_encoder_for_format(
        context.get(), codec == HeifCodec::hevc ? heif_compression_HEVC : heif_compression_AV1,
        &raw_encoder));
    // Declared after the context and so released before it, as locals are destroyed in reverse
    // order.
    std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(raw_encoder,
                                                                   heif_encoder_release);
    check_heif(heif_encoder_set_lossy_quality(encoder.get(), 92));
    // Full-resolution colour, so that small flat quadrants keep their colour at the edges.
    heif_encoder_set_parameter(encoder.get(), "chroma", "444");
    if (codec == HeifCodec::av1) {
        // A higher speed makes AV1 encoding much quicker at the cost of larger files, which suits
        // tests.
        heif_encoder_set_parameter(encoder.get(), "speed", "8");
    }

    const auto image = heif_image_of(picture);
    std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx*)> nclx(
        heif_nclx_color_profile_alloc(), heif_nclx_color_profile_free);
    // Colour is described in one of two ways: by code numbers when there is no ICC profile,
    // otherwise by the profile alone.
    if (extras.icc_profile.empty()) {
        heif_nclx_color_profile_set_color_primaries(
            nclx.get(), static_cast<std::uint16_t>(extras.nclx_primaries));
        nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
        nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
        // Samples use the full 0 to 255 and not the narrower video range.
        nclx->full_range_flag = 1;
    } else {
        check_heif(heif_image_set_raw_color_profile(image.get(), "prof", extras.icc_profile.data(),
                                                    extras.icc_profile.size()));
    }
    std::unique_ptr<heif_encoding_options, void (*)(heif_encoding_options*)> options(
        heif_encoding_options_alloc(), heif_encoding_options_free);
    // The turn is written as a property of the image; the pixels passed in are stored as they are.
    options->image_orientation = static_cast<heif_orientation>(extras.orientation);
    if (extras.icc_profile.empty()) {
        check_heif(heif_image_set_nclx_color_profile(image.get(), nclx.get()));
        // The options keep this pointer and no copy of their own, so nclx must stay alive until
        // the image is encoded.
        options->output_nclx_profile = nclx.get();
        options->macOS_compatibility_workaround_no_nclx_profile = 0;  // write the colour box
    }
    // Puts another picture first in the file, so a reader that takes the first image and not the
    // primary one shows the wrong picture.
    if (extras.ahead) {
        const auto ahead = heif_image_of(*extras.ahead);
        check_heif(
            heif_context_encode_image(context.get(), ahead.get(), encoder.get(), nullptr, nullptr));
    }
    heif_image_handle* raw_handle = nullptr;
    check_heif(heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(),
                                         &raw_handle));
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(
        raw_handle, heif_image_handle_release);
    // libheif makes the first image primary unless told otherwise, which would be the one ahead
    // when there is one.
    check_heif(heif_context_set_primary_image(context.get(), handle.get()));
    // Separate from extras.orientation, so a test can give a file an Exif tag that disagrees with
    // its image property.
    if (extras.exif_orientation) {
        const auto exif = exif_with_orientation(*extras.exif_orientation);
        // Skips the six-byte prefix and shortens the size to match; libheif adds the header that
        // HEIF wants.
        check_heif(heif_context_add_exif_metadata(context.get(), handle.get(), exif.data() + 6,
                                                  static_cast<int>(exif.size() - 6)));
    }
    std::vector<std::uint8_t> bytes;
    // The 1 is the version of the writer structure, the one that has just this callback.
    heif_writer writer{1, append_heif};
    check_heif(heif_context_write(context.get(), &writer, &bytes));
    return bytes;
}

// Builds a matrix profile from three primaries, the D65 white point and one tone curve, and
// returns it as the bytes of an ICC file.
std::vector<std::uint8_t> icc_profile(RgbSpace space) {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries{};
    std::unique_ptr<cmsToneCurve, void (*)(cmsToneCurve*)> curve(nullptr, cmsFreeToneCurve);
    if (space == RgbSpace::adobe_rgb) {
        primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
        // A plain power curve with exponent 563 / 256 = 2.19921875, the exact value Adobe RGB
        // uses.
        curve.reset(cmsBuildGamma(nullptr, 563.0 / 256.0));
    } else {
        primaries =
            space == RgbSpace::srgb
                ? cmsCIExyYTRIPLE{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}}
                : cmsCIExyYTRIPLE{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
        // Parameters of the sRGB curve, which Display P3 shares: a power curve above 0.04045 and a
        // straight line below, so 0.04 maps to 0.04 / 12.92, about 0.0031.
        const cmsFloat64Number srgb_curve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92,
                                                0.04045};
        curve.reset(cmsBuildParametricToneCurve(nullptr, 4, srgb_curve));
    }
    // The three channels share one curve object, so it is freed once, by its owner, and not
    // through this array.
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    std::unique_ptr<void, void (*)(void*)> profile(cmsCreateRGBProfile(&d65, &primaries, curves),
                                                   [](void* p) { cmsCloseProfile(p); });
    cmsUInt32Number size = 0;
    // With a null buffer the call only reports the size needed; the second call below fills a
    // buffer of that size.
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size)) {
        throw std::runtime_error("cannot build the ICC profile");
    }
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
    return bytes;
}

// Puts the profile into a finished file and tells the format by its first bytes. Whatever is
// neither JPEG nor PNG is handled as WebP, so the caller must pass no other format.
std::vector<std::uint8_t> with_colour_profile(std::vector<std::uint8_t> picture,
                                              const std::vector<std::uint8_t>& profile) {
    if (picture.size() > 2 && picture[0] == 0xff && picture[1] == 0xd8) {
        // APP2 segments right after the start marker, at most 65519 bytes of profile each.
        constexpr std::size_t part = 65519;
        // Rounds up: a profile of 70000 bytes needs two segments, with 65519 and 4481 bytes. An
        // empty one gives none.
        const std::size_t count = (profile.size() + part - 1) / part;
        std::vector<std::uint8_t> segments;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t length = std::min(part, profile.size() - i * part);
            // The length field counts itself (2 bytes), the tag with its zero (12) and the two
            // numbers below (2). With 65519 bytes of profile that is 65535, the most two bytes can
            // hold.
            const std::size_t field = length + 16;
            segments.insert(segments.end(), {0xff, 0xe2, static_cast<std::uint8_t>(field >> 8),
                                             static_cast<std::uint8_t>(field)});
            const char tag[] = "ICC_PROFILE";
            segments.insert(segments.end(), tag, tag + sizeof tag);  // with its zero
            // Segments are numbered from 1 and each also gives the total, so a reader can join
            // them in order. Both are single bytes, which allows at most 255 segments.
            segments.push_back(static_cast<std::uint8_t>(i + 1));
            segments.push_back(static_cast<std::uint8_t>(count));
            segments.insert(segments.end(), profile.begin() + static_cast<std::ptrdiff_t>(i * part),
                            profile.begin() + static_cast<std::ptrdiff_t>(i * part + length));
        }
        // All segments are gathered first and inserted in one go, which keeps them in order behind
        // the start marker.
        picture.insert(picture.begin() + 2, segments.begin(), segments.end());
        return picture;
    }
    if (picture.size() > 33 && picture[0] == 0x89 && picture[1] == 'P') {
        // An iCCP chunk after the header chunk: name, zero, method 0, deflated profile.
        uLongf packed_size = compressBound(static_cast<uLong>(profile.size()));
        std::vector<std::uint8_t> packed(packed_size);
        // Takes the room available in packed_size and puts the real length there, so only that
        // many bytes are copied below.
        compress2(packed.data(), &packed_size, profile.data(), static_cast<uLong>(profile.size()),
                  9);
        std::vector<std::uint8_t> chunk = {'i', 'C', 'C', 'P', 'i', 'c', 'c', 0, 0};
        chunk.insert(chunk.end(), packed.begin(),
                     packed.begin() + static_cast<std::ptrdiff_t>(packed_size));
        // A PNG chunk length leaves out the four type bytes, though the checksum below covers
        // them.
        const std::uint32_t length = static_cast<std::uint32_t>(chunk.size() - 4);
        const std::uint32_t crc =
            static_cast<std::uint32_t>(crc32(0, chunk.data(), static_cast<uInt>(chunk.size())));
        std::vector<std::uint8_t> framed;
        const auto put_big_endian = [&](std::uint32_t value) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                framed.push_back(static_cast<std::uint8_t>(value >> shift));
            }
        };
        put_big_endian(length);
        framed.insert(framed.end(), chunk.begin(), chunk.end());
        put_big_endian(crc);
        // The 8 signature bytes and the 25 bytes of the header chunk end at 33. The profile has to
        // come before any palette and the image data, so it goes right there.
        picture.insert(picture.begin() + 33, framed.begin(), framed.end());
        return picture;
    }
    return with_webp_chunk(picture, "ICCP", profile);
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Binary mode keeps bytes that look like line ends unchanged on every platform; an existing
    // file is replaced.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tavo::test
