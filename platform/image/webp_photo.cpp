// WebP through libwebp, scaled inside the decoder; EXIF from the container's chunk.
#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/image/photo_formats.hpp"

#include <webp/decode.h>
#include <webp/demux.h>

namespace tavo::image::detail {

// Reads the header first, so that the picture can be refused or given a reduced size before pixel
// memory is taken, then decodes the whole file in one call into the image's own pixels.
PixelImage decode_webp(const DecodeRequest& request) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        fail(request, "the WebP library does not match its headers");
    }
    const VP8StatusCode status =
        WebPGetFeatures(request.bytes.data(), request.bytes.size(), &config.input);
    if (status == VP8_STATUS_NOT_ENOUGH_DATA) {
        fail(request, "the file is truncated");
    }
    if (status != VP8_STATUS_OK) {
        fail(request, "bad WebP data");
    }
    // WebPDecode handles still pictures, so an animation is turned away here with a reason of its
    // own.
    if (config.input.has_animation) {
        fail(request, "animated WebP pictures are not supported");
    }
    const int width = config.input.width;
    const int height = config.input.height;
    check_size(request, width, height);

    const TargetSize target = target_for(request, width, height);
    int out_width = width;
    int out_height = height;
    // A target width of 0 means full size, and so does a target at least as large as the picture
    // both ways.
    if (target.width > 0 && (target.width < width || target.height < height)) {
        // The decoder scales to any size: the smallest that covers the target, same aspect.
        const double scale = std::max(static_cast<double>(target.width) / width,
                                      static_cast<double>(target.height) / height);
        out_width = std::clamp(static_cast<int>(std::ceil(width * scale)), 1, width);
        out_height = std::clamp(static_cast<int>(std::ceil(height * scale)), 1, height);
        config.options.use_scaling = 1;
        config.options.scaled_width = out_width;
        config.options.scaled_height = out_height;
    }
    PixelImage image(out_width, out_height);
    // The logical size stays the stored one even when the decoder scales, so callers can still
    // tell how large the photo is.
    image.logical_width = width;
    image.logical_height = height;
    // Premultiplied output straight into the picture, in ARGB32's byte order.
    config.output.colorspace = std::endian::native == std::endian::little ? MODE_bgrA : MODE_Argb;
    // The decoder writes into image.pixels and does not own them: the image must stay in place
    // until WebPDecode returns, and WebPFreeDecBuffer leaves the pixels alone.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(image.pixels.data());
    // The stride is in bytes, four for each pixel, and rows follow each other without padding.
    config.output.u.RGBA.stride = out_width * 4;
    config.output.u.RGBA.size = image.pixels.size() * 4;
    const VP8StatusCode result = WebPDecode(request.bytes.data(), request.bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    // The header can be whole while the picture data is cut short, so truncation is tested again
    // after the decode.
    if (result == VP8_STATUS_NOT_ENOUGH_DATA || result == VP8_STATUS_SUSPENDED) {
        fail(request, "the file is truncated");
    }
    if (result != VP8_STATUS_OK) {
        fail(request, "bad WebP data (status " + std::to_string(static_cast<int>(result)) + ")");
    }
    return image;
}

namespace {

// The bytes of the container's chunk with this name when its flag is set; empty otherwise.
std::vector<std::uint8_t> container_chunk(std::span<const std::uint8_t> bytes, const char* name,
                                          std::uint32_t flag) {
    WebPData data{bytes.data(), bytes.size()};
    struct DemuxFree {
        void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
    };
    std::unique_ptr<WebPDemuxer, DemuxFree> demuxer(WebPDemux(&data));
    // The demuxer is null when the container cannot be parsed. The flags come from the extended
    // header, so a plain WebP without one has none set and gives an empty result.
    if (!demuxer || !(WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & flag)) {
        return {};
    }
    WebPChunkIterator chunk;
    std::vector<std::uint8_t> found;
    // Chunk numbers start at 1, so this takes the first chunk of that name.
    if (WebPDemuxGetChunk(demuxer.get(), name, 1, &chunk)) {
        // Copied before the iterator is released, so the result depends on neither the demuxer nor
        // the caller's bytes.
        found.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    return found;
}

}  // namespace

int webp_orientation(std::span<const std::uint8_t> bytes) {
    const auto exif = container_chunk(bytes, "EXIF", EXIF_FLAG);
    // A missing chunk means upright, the same answer exif_block_orientation gives for a block
    // without an orientation.
    return exif.empty() ? 1 : exif_block_orientation(exif);
}

std::vector<std::uint8_t> webp_colour_profile(std::span<const std::uint8_t> bytes) {
    return container_chunk(bytes, "ICCP", ICCP_FLAG);
}

}  // namespace tavo::image::detail
