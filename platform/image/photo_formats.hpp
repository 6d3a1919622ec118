#pragma once
// Shared by the format decoders behind decode_photo; not part of the public interface.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/core/pixel_image.hpp"
#include "platform/image/photo.hpp"

namespace tavo::image::detail {

// The size a decoder should reach, in the stored (not yet rotated) orientation.
struct TargetSize {
    int width = 0;  // 0: full size
    int height = 0;
};

// What the dispatcher asks of a format decoder.
struct DecodeRequest {
    std::span<const std::uint8_t> bytes;
    std::string label;
    PhotoOptions options;
    int orientation = 1;
};

[[noreturn]] void fail(const DecodeRequest& request, const std::string& reason);

// Refuses sizes that are empty or above the pixel limit.
void check_size(const DecodeRequest& request, std::int64_t width, std::int64_t height);

// The stored-orientation box the decoded picture must still cover, for a stored size.
TargetSize target_for(const DecodeRequest& request, int stored_width, int stored_height);

// Largest integer reduction keeping the picture at least as large as the target.
int reduction_for(int width, int height, TargetSize target);

inline std::uint32_t premultiply(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                                 std::uint32_t alpha) {
    if (alpha != 255) {
        red = (red * alpha + 127) / 255;
        green = (green * alpha + 127) / 255;
        blue = (blue * alpha + 127) / 255;
    }
    return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

// Box-averages whole rows of premultiplied pixels by an integer factor as they arrive, so a
// large picture never needs its full size in memory.
class RowReducer {
  public:
    RowReducer(int width, int height, int factor);
    void add_row(const std::uint32_t* row);
    PixelImage take() { return std::move(image_); }

  private:
    void emit_row();

    int width_;
    int height_;
    int factor_;
    int rows_in_band_ = 0;
    int next_output_row_ = 0;
    std::vector<std::uint64_t> sums_;  // four channels per output pixel
    PixelImage image_;
};

PixelImage decode_jpeg(const DecodeRequest& request);
PixelImage decode_png(const DecodeRequest& request);
PixelImage decode_webp(const DecodeRequest& request);
PixelImage decode_bmp(const DecodeRequest& request);
// HEIC/HEIF and AVIF come out upright: the container's own turn and mirror are applied.
PixelImage decode_heif(const DecodeRequest& request);

int jpeg_orientation(std::span<const std::uint8_t> bytes);
int png_orientation(std::span<const std::uint8_t> bytes);
int webp_orientation(std::span<const std::uint8_t> bytes);
// Orientation from an EXIF block, with or without its "Exif\0\0" header; 1 when absent.
int exif_block_orientation(std::span<const std::uint8_t> block);

// The ICC profile a picture carries, whole; empty when it has none or it is damaged.
std::vector<std::uint8_t> jpeg_colour_profile(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> png_colour_profile(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> webp_colour_profile(std::span<const std::uint8_t> bytes);

// A colour space named by its primaries and white (CIE xy) and its tone curve.
struct Chromaticities {
    double red_x, red_y, green_x, green_y, blue_x, blue_y, white_x, white_y;
};
enum class ToneCurve { srgb, linear, gamma_22, gamma_28 };

// Carries the picture's colours to sRGB in place. A profile that cannot be used (damaged, or
// not of an RGB space) leaves the picture as it is: it is taken as sRGB.
void convert_to_srgb(PixelImage& image, std::span<const std::uint8_t> icc_profile);
void convert_to_srgb(PixelImage& image, const Chromaticities& primaries, ToneCurve curve);

// Turns the stored picture upright; logical sizes follow.
PixelImage apply_orientation(PixelImage stored, int orientation);

}  // namespace tavo::image::detail
