#pragma once
// A decoded picture in memory: 32-bit premultiplied ARGB in native byte order (the layout of
// CAIRO_FORMAT_ARGB32 and PIXMAN_a8r8g8b8), rows packed without padding.
#include <cstdint>
#include <vector>

namespace tavo {

struct PixelImage {
    int width = 0;
    int height = 0;
    // The size the picture stands for; larger than width x height when it was decoded downscaled.
    int logical_width = 0;
    int logical_height = 0;
    std::vector<std::uint32_t> pixels;

    PixelImage() = default;
    PixelImage(int w, int h)
        : width(w),
          height(h),
          logical_width(w),
          logical_height(h),
          pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0) {}

    bool empty() const { return width <= 0 || height <= 0; }
    std::uint32_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
    const std::uint32_t* row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * width;
    }
};

}  // namespace tavo
