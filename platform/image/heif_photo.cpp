// HEIC/HEIF and AVIF through libheif: the primary image, turned and mirrored as its container
// says (irot, imir), its colour profile carried to sRGB, reduced row by row to the size needed.
#include <memory>
#include <vector>

#include "platform/image/photo_formats.hpp"

#include <libheif/heif.h>

namespace tavo::image::detail {
namespace {

// This and the deleters below pair libheif's C objects with their own free functions, so an early
// exit needs no cleanup code. unique_ptr does not call them for a null pointer.
struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
struct NclxFree {
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};

// Turns a libheif error into a failure of the request and returns only on success. The subcodes
// are tested before the broader codes, so that a truncated file or a missing decoder gets its own
// message rather than the general one.
void check(const DecodeRequest& request, const heif_error& error) {
    if (error.code == heif_error_Ok) {
        return;
    }
    if (error.subcode == heif_suberror_End_of_data) {
        fail(request, "the file is truncated");
    }
    if (error.subcode == heif_suberror_Unsupported_codec) {
        fail(request,
             std::string("no decoder for its compression is installed (") + error.message + ")");
    }
    if (error.code == heif_error_Unsupported_filetype ||
        error.code == heif_error_Unsupported_feature) {
        fail(request, std::string("not supported (") + error.message + ")");
    }
    fail(request, std::string("bad HEIF data (") + error.message + ")");
}

// Maps the transfer characteristic of an nclx box to one of the curves convert_to_srgb can build;
// it matters only when the primaries call for a conversion.
ToneCurve curve_for(heif_transfer_characteristics transfer) {
    switch (transfer) {
        case heif_transfer_characteristic_linear:
            return ToneCurve::linear;
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
            return ToneCurve::gamma_22;
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
            return ToneCurve::gamma_28;
        default:
            // The sRGB curve for sRGB itself and for the video curves phones pair with wide
            // primaries; high dynamic range curves are shown without tone mapping.
            return ToneCurve::srgb;
    }
}

// The handle's colour space to sRGB: its ICC profile, or the primaries and curve of its nclx
// box when they are not sRGB's.
void to_srgb(const heif_image_handle* handle, PixelImage& image) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        // An embedded ICC profile decides alone: if it is empty or cannot be read, the pixels stay
        // as they are and no nclx data is tried.
        std::vector<std::uint8_t> profile(heif_image_handle_get_raw_color_profile_size(handle));
        if (!profile.empty() &&
            heif_image_handle_get_raw_color_profile(handle, profile.data()).code == heif_error_Ok) {
            convert_to_srgb(image, profile);
        }
        return;
    }
    if (type != heif_color_profile_type_nclx) {
        return;
    }
    heif_color_profile_nclx* raw = nullptr;
    const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &raw);
    // Owned before the error is tested, so the early returns below free it too.
    const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(raw);
    if (error.code != heif_error_Ok || !nclx) {
        return;
    }
    // BT.709 primaries are those of sRGB, and unspecified ones give nothing to convert from. A
    // white point with y of zero or less cannot describe a colour, since xyY divides by y.
    if (nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
        nclx->color_primaries == heif_color_primaries_unspecified ||
        nclx->color_primary_white_y <= 0) {
        return;
    }
    const Chromaticities primaries{nclx->color_primary_red_x,   nclx->color_primary_red_y,
                                   nclx->color_primary_green_x, nclx->color_primary_green_y,
                                   nclx->color_primary_blue_x,  nclx->color_primary_blue_y,
                                   nclx->color_primary_white_x, nclx->color_primary_white_y};
    convert_to_srgb(image, primaries, curve_for(nclx->transfer_characteristics));
}

}  // namespace

// Opens the container, decodes the primary image to interleaved RGB or RGBA, packs it row by row
// into premultiplied pixels for the reducer, and converts the colours last. The owners are
// destroyed in reverse order, so the decoded image and the handle go before the context they came
// from.
PixelImage decode_heif(const DecodeRequest& request) {
    const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) {
        fail(request, "out of memory");
    }
    // The context reads straight from the request's bytes, which must therefore stay valid and
    // unchanged until it is freed at the end of this function.
    check(request, heif_context_read_from_memory_without_copy(context.get(), request.bytes.data(),
                                                              request.bytes.size(), nullptr));
    // Each result is owned before its error is looked at: libheif may fill it in either way.
    heif_image_handle* raw_handle = nullptr;
    const heif_error found = heif_context_get_primary_image_handle(context.get(), &raw_handle);
    const std::unique_ptr<heif_image_handle, HandleRelease> handle(raw_handle);
    check(request, found);
    // The upright size, from the header alone.
    check_size(request, heif_image_handle_get_width(handle.get()),
               heif_image_handle_get_height(handle.get()));

    // Settles both the layout asked of the decoder and the step through its rows: four bytes a
    // pixel with alpha, three without.
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const std::unique_ptr<heif_decoding_options, OptionsFree> options(
        heif_decoding_options_alloc());
    // The loop below reads one byte per channel, so images of higher bit depth, such as 10 bits,
    // have to be brought down to 8.
    options->convert_hdr_to_8bit = 1;
    heif_image* raw_image = nullptr;
    const heif_error result = heif_decode_image(
        handle.get(), &raw_image, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    const std::unique_ptr<heif_image, ImageRelease> decoded(raw_image);
    check(request, result);
    int stride = 0;
    // `stride` receives the distance in bytes between row starts, which can exceed width *
    // channels because libheif may pad its rows.
    const std::uint8_t* pixels =
        heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0) {
        fail(request, "the decoder gave no pixels");
    }
    // The first check, on the header's size, comes before the costly decoding; this one covers the
    // size actually decoded, which sets the row buffer and the loops.
    check_size(request, width, height);

    RowReducer reducer(width, height,
                       reduction_for(width, height, target_for(request, width, height)));
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        // Widening before the multiplication keeps the offset from overflowing an int in a large
        // image.
        const std::uint8_t* source = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x, source += channels) {
            // Without alpha there is no fourth byte to read: source[3] would be the red of the
            // next pixel, so 255 stands in for it.
            row[static_cast<std::size_t>(x)] =
                premultiply(source[0], source[1], source[2], alpha ? source[3] : 255);
        }
        reducer.add_row(row.data());
    }
    PixelImage image = reducer.take();
    // Records the decoded size, since the reducer may have returned fewer pixels than that.
    image.logical_width = width;
    image.logical_height = height;
    // Converting after the reduction means only the pixels that are kept go through the colour
    // transform. The handle is still needed here, as the profile is read from it and not from the
    // decoded image.
    to_srgb(handle.get(), image);
    return image;
}

}  // namespace tavo::image::detail
