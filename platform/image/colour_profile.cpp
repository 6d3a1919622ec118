// Colour management through lcms2: a picture's own colour space, named by its ICC profile or by
// its primaries and tone curve, carried to sRGB in place.
#include <algorithm>
#include <bit>
#include <memory>
#include <thread>
#include <vector>

#include "platform/image/photo_formats.hpp"

#include <lcms2.h>

namespace tavo::image::detail {
namespace {

struct ProfileClose {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDelete {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Profile = std::unique_ptr<void, ProfileClose>;
struct ToneCurveFree {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};

std::uint32_t unpremultiply(std::uint32_t pixel) {
    const std::uint32_t alpha = pixel >> 24;
    if (alpha == 255 || alpha == 0) {
        return pixel;
    }
    const auto channel = [&](int shift) {
        return std::min(255u, (((pixel >> shift) & 0xff) * 255 + alpha / 2) / alpha) << shift;
    };
    return (alpha << 24) | channel(16) | channel(8) | channel(0);
}

// One conversion from a source profile to sRGB over premultiplied ARGB32 pixels.
class SrgbConversion {
  public:
    explicit SrgbConversion(Profile source) : source_(std::move(source)) {
        // Only RGB spaces: grey and CMYK pictures reach ARGB by their own paths.
        if (!source_ || cmsGetColorSpace(source_.get()) != cmsSigRgbData) {
            return;
        }
        const cmsProfileClassSignature kind = cmsGetDeviceClass(source_.get());
        if (kind == cmsSigLinkClass || kind == cmsSigAbstractClass ||
            kind == cmsSigNamedColorClass) {
            return;
        }
        target_.reset(cmsCreate_sRGBProfile());
        if (!target_) {
            return;
        }
        // Straight colour in ARGB32's byte order, converted in place: the alpha byte stays.
        // Without the cache of the last pixel the transform may run on several rows at once.
        const cmsUInt32Number format =
            std::endian::native == std::endian::little ? TYPE_BGRA_8 : TYPE_ARGB_8;
        transform_.reset(cmsCreateTransform(source_.get(), format, target_.get(), format,
                                            INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
    }

    void apply(PixelImage& image) const {
        if (!transform_) {
            return;
        }
        // A large photo is shared out in bands of rows, one a core (up to four).
        constexpr std::size_t pixels_per_band = 1 << 20;
        const auto cores = static_cast<std::size_t>(std::thread::hardware_concurrency());
        const std::size_t bands =
            std::clamp<std::size_t>(std::min(image.pixels.size() / pixels_per_band, cores), 1, 4);
        const int rows = (image.height + static_cast<int>(bands) - 1) / static_cast<int>(bands);
        std::vector<std::jthread> helpers;
        for (std::size_t band = 1; band < bands; ++band) {
            const int first = static_cast<int>(band) * rows;
            helpers.emplace_back([&, first] { convert_rows(image, first, first + rows); });
        }
        convert_rows(image, 0, rows);
    }

  private:
    void convert_rows(PixelImage& image, int first, int end) const {
        std::vector<std::uint32_t> straight;
        const auto width = static_cast<std::size_t>(image.width);
        for (int y = first; y < std::min(end, image.height); ++y) {
            std::uint32_t* row = image.row(y);
            if (std::all_of(row, row + width, [](std::uint32_t p) { return p >> 24 == 255; })) {
                cmsDoTransform(transform_.get(), row, row, static_cast<cmsUInt32Number>(width));
                continue;
            }
            straight.assign(row, row + width);
            for (std::uint32_t& pixel : straight) {
                pixel = unpremultiply(pixel);
            }
            cmsDoTransform(transform_.get(), straight.data(), straight.data(),
                           static_cast<cmsUInt32Number>(width));
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint32_t p = straight[x];
                row[x] = premultiply((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff, p >> 24);
            }
        }
    }

    Profile source_;
    Profile target_;
    std::unique_ptr<void, TransformDelete> transform_;
};

std::unique_ptr<cmsToneCurve, ToneCurveFree> curve_for(ToneCurve curve) {
    switch (curve) {
        case ToneCurve::linear:
            return std::unique_ptr<cmsToneCurve, ToneCurveFree>(cmsBuildGamma(nullptr, 1.0));
        case ToneCurve::gamma_22:
            return std::unique_ptr<cmsToneCurve, ToneCurveFree>(cmsBuildGamma(nullptr, 2.2));
        case ToneCurve::gamma_28:
            return std::unique_ptr<cmsToneCurve, ToneCurveFree>(cmsBuildGamma(nullptr, 2.8));
        case ToneCurve::srgb:
            break;
    }
    // The sRGB curve: a power of 2.4 with a straight segment near black.
    const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return std::unique_ptr<cmsToneCurve, ToneCurveFree>(
        cmsBuildParametricToneCurve(nullptr, 4, parameters));
}

}  // namespace

void convert_to_srgb(PixelImage& image, std::span<const std::uint8_t> icc_profile) {
    if (icc_profile.empty() || image.empty()) {
        return;
    }
    SrgbConversion(Profile(cmsOpenProfileFromMem(icc_profile.data(),
                                                 static_cast<cmsUInt32Number>(icc_profile.size()))))
        .apply(image);
}

void convert_to_srgb(PixelImage& image, const Chromaticities& primaries, ToneCurve curve) {
    if (image.empty()) {
        return;
    }
    const cmsCIExyY white{primaries.white_x, primaries.white_y, 1.0};
    const cmsCIExyYTRIPLE colourants{{primaries.red_x, primaries.red_y, 1.0},
                                     {primaries.green_x, primaries.green_y, 1.0},
                                     {primaries.blue_x, primaries.blue_y, 1.0}};
    const auto tone = curve_for(curve);
    if (!tone) {
        return;
    }
    cmsToneCurve* curves[3] = {tone.get(), tone.get(), tone.get()};
    SrgbConversion(Profile(cmsCreateRGBProfile(&white, &colourants, curves))).apply(image);
}

}  // namespace tavo::image::detail
