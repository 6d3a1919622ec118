/*
 * Turns size codes into pixel sizes. parse_size_code maps the text to a SizeCode, recorded_size
 * combines that code with a quality, and preview_target_sizes works from the screen instead and
 * returns one size per code. All three depend on their arguments and constants alone, so they can
 * be called in any order.
 */
#include "template/output_sizes.hpp"

namespace tavo {

std::optional<SizeCode> parse_size_code(std::string_view code) {
    if (code == "0") {
        return SizeCode::portrait;
    }
    if (code == "1") {
        return SizeCode::insta_portrait;
    }
    if (code == "2") {
        return SizeCode::square;
    }
    if (code == "3") {
        return SizeCode::landscape;
    }
    return std::nullopt;
}

// The quality is the short side of the frame: 720 gives 720x1280 for portrait, 720x900 for
// insta_portrait and 1280x720 for landscape.
std::optional<PixelSize> recorded_size(SizeCode code, int quality) {
    // The longer sides at each quality: 9:16 and 16:9 round 853.3 and 640 as recorded.
    int long_side = 0;
    int insta_side = 0;
    switch (quality) {
        case 720:
            long_side = 1280;
            insta_side = 900;
            break;
        case 480:
            long_side = 854;
            insta_side = 600;
            break;
        case 360:
            long_side = 640;
            insta_side = 450;
            break;
        default:
            return std::nullopt;
    }
    switch (code) {
        case SizeCode::portrait:
            return PixelSize{quality, long_side};
        case SizeCode::insta_portrait:
            return PixelSize{quality, insta_side};
        case SizeCode::square:
            return PixelSize{quality, quality};
        case SizeCode::landscape:
            return PixelSize{long_side, quality};
    }
    // Reached only by a value cast from outside the four enumerators.
    return std::nullopt;
}

namespace {

struct Band {
    int widest;  // the band holds screen widths up to this one
    int short_side, insta_side, long_side;
};

// Rows must stay in ascending order of width, because the search takes the first one that fits: a
// width of 500 passes 400, stops at 600 and gets 480x854 for portrait.
constexpr std::array<Band, 5> bands{{
    {400, 320, 400, 570},
    {600, 480, 600, 854},
    {960, 720, 900, 1280},
    {1260, 1080, 1350, 1920},
    {1620, 1440, 1800, 2560},
}};

}  // namespace

std::array<PixelSize, 4> preview_target_sizes(int width, int height) {
    if (width >= 240) {
        for (const Band& band : bands) {
            if (width <= band.widest) {
                return {PixelSize{band.short_side, band.long_side},
                        PixelSize{band.short_side, band.insta_side},
                        PixelSize{band.short_side, band.short_side},
                        PixelSize{band.long_side, band.short_side}};
            }
        }
    }
    // Multiplying before dividing keeps the 4:5 height in whole numbers: a width of 200 gives 250,
    // whereas 125 / 100 on its own would be 1. The order of the four entries follows SizeCode.
    return {PixelSize{width, height}, PixelSize{width, width * 125 / 100}, PixelSize{width, width},
            PixelSize{height, width}};
}

}  // namespace tavo
