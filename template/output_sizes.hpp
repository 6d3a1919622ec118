#pragma once
// Aspect-ratio codes, the pixel sizes recorded per code and quality, and the sizes of the
// preview's render targets for a screen.
#include <array>
#include <optional>
#include <string_view>

namespace tavo {

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// "0" 9:16, "1" 4:5, "2" 1:1, "3" 16:9, as held in ExportController.CurrentSize.
enum class SizeCode { portrait = 0, insta_portrait = 1, square = 2, landscape = 3 };

inline constexpr std::array<SizeCode, 4> all_size_codes{
    SizeCode::portrait, SizeCode::insta_portrait, SizeCode::square, SizeCode::landscape};

// Absent for any text other than the four codes.
std::optional<SizeCode> parse_size_code(std::string_view code);

// The frame size recorded for a code at quality 720, 480 or 360; absent for other qualities.
std::optional<PixelSize> recorded_size(SizeCode code, int quality);

// The main and video render-target size of each code (indexed by code) for a screen of
// `width` x `height` pixels: fixed sizes per band of screen width, the screen's own size on
// screens narrower than 240 or wider than 1620.
std::array<PixelSize, 4> preview_target_sizes(int width, int height);

}  // namespace tavo
