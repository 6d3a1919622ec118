// Windows bitmaps, decoded by libavcodec: 1, 4, 8 (palette), 16, 24 and 32 bits, with bit-field
// masks. The header is read here first so that sizes are refused before any pixel memory is
// taken and a short file is named as truncated.
#include <memory>
#include <vector>

#include "platform/image/photo_formats.hpp"
#include "platform/media/ffmpeg_handles.hpp"

namespace tavo::image::detail {
namespace {

std::uint32_t little(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    }
    return value;
}

bool known_header(std::uint32_t size) {
    for (std::uint32_t known : {12u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        if (size == known) {
            return true;
        }
    }
    return false;
}

}  // namespace

PixelImage decode_bmp(const DecodeRequest& request) {
    const auto bytes = request.bytes;
    if (bytes.size() < 26) {
        fail(request, "the file is truncated (no bitmap header)");
    }
    const std::uint32_t pixel_offset = little(bytes, 10, 4);
    const std::uint32_t header_size = little(bytes, 14, 4);
    if (!known_header(header_size)) {
        fail(request, "unknown bitmap header of " + std::to_string(header_size) + " bytes");
    }
    if (14 + static_cast<std::size_t>(header_size) > bytes.size()) {
        fail(request, "the file is truncated (bitmap header)");
    }
    const bool core = header_size == 12;
    // Version 3 and later sizes are signed: a negative height stores the rows top down.
    const std::int64_t width = core ? std::int64_t{little(bytes, 18, 2)}
                                    : std::int64_t{static_cast<std::int32_t>(little(bytes, 18, 4))};
    const std::int64_t raw_height =
        core ? std::int64_t{little(bytes, 20, 2)}
             : std::int64_t{static_cast<std::int32_t>(little(bytes, 22, 4))};
    const int bits = static_cast<int>(little(bytes, core ? 24 : 28, 2));
    const std::uint32_t compression = core ? 0 : little(bytes, 30, 4);
    const std::int64_t height = raw_height < 0 ? -raw_height : raw_height;
    check_size(request, width, height);
    if (compression != 0 && compression != 3) {
        fail(request,
             "compressed bitmaps (method " + std::to_string(compression) + ") are not supported");
    }
    const std::size_t stride =
        (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
    if (pixel_offset > bytes.size() ||
        stride * static_cast<std::size_t>(height) > bytes.size() - pixel_offset) {
        fail(request, "the file is truncated (pixel rows)");
    }

    ffmpeg::quiet_library_warnings();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_BMP);
    std::unique_ptr<AVCodecContext, ffmpeg::CodecFreer> context(
        codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!context) {
        fail(request, "no bitmap decoder");
    }
    context->thread_count = 1;
    context->max_pixels = request.options.max_pixels;
    if (int code = avcodec_open2(context.get(), codec, nullptr); code < 0) {
        fail(request, "the bitmap decoder does not start: " + ffmpeg::error_text(code));
    }
    // The decoder may read a little past the end of its input: it gets a padded copy.
    std::vector<std::uint8_t> padded(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::copy(bytes.begin(), bytes.end(), padded.begin());
    std::unique_ptr<AVPacket, ffmpeg::PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, ffmpeg::FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame) {
        fail(request, "out of memory");
    }
    packet->data = padded.data();
    packet->size = static_cast<int>(bytes.size());
    int code = avcodec_send_packet(context.get(), packet.get());
    if (code >= 0) {
        code = avcodec_receive_frame(context.get(), frame.get());
    }
    if (code < 0) {
        fail(request, "bad bitmap data: " + ffmpeg::error_text(code));
    }
    if (frame->width != width || frame->height != height) {
        fail(request, "bad bitmap data: the decoded size differs from the header");
    }

    // Row by row into native ARGB (BGRA in memory), premultiplied, reduced as it arrives.
    const int w = frame->width;
    const int h = frame->height;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    std::unique_ptr<SwsContext, ffmpeg::ScalerFreer> converter(
        sws_getContext(w, 1, format, w, 1, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr));
    if (!converter) {
        fail(request, "bitmap pixels of an unknown layout");
    }
    RowReducer reducer(w, h, reduction_for(w, h, target_for(request, w, h)));
    std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* source[4] = {frame->data[0] + std::ptrdiff_t{frame->linesize[0]} * y,
                                         frame->data[1], nullptr, nullptr};
        const int source_stride[4] = {frame->linesize[0], frame->linesize[1], 0, 0};
        std::uint8_t* target[4] = {reinterpret_cast<std::uint8_t*>(row.data()), nullptr, nullptr,
                                   nullptr};
        const int target_stride[4] = {w * 4, 0, 0, 0};
        sws_scale(converter.get(), source, source_stride, 0, 1, target, target_stride);
        for (std::uint32_t& pixel : row) {
            pixel =
                premultiply((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff, pixel >> 24);
        }
        reducer.add_row(row.data());
    }
    PixelImage image = reducer.take();
    image.logical_width = w;
    image.logical_height = h;
    return image;
}

}  // namespace tavo::image::detail
