#pragma once
// Owning handles for cairo and pixman objects.
#include <cairo.h>
#include <pixman.h>

#include <memory>

namespace tavo::render {

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoContextDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
struct CairoPatternDeleter {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
struct PixmanImageDeleter {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};

using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;
using CairoContext = std::unique_ptr<cairo_t, CairoContextDeleter>;
using CairoPattern = std::unique_ptr<cairo_pattern_t, CairoPatternDeleter>;
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanImageDeleter>;

// A cairo surface over 32-bit pixels owned elsewhere.
inline CairoSurface wrap_pixels(std::uint32_t* pixels, int width, int height, int stride_pixels) {
    return CairoSurface(
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                            CAIRO_FORMAT_ARGB32, width, height, stride_pixels * 4));
}

// A pixman image over 32-bit pixels owned elsewhere; read-only users may pass const pixels.
inline PixmanImage wrap_pixman(const std::uint32_t* pixels, int width, int height,
                               int stride_pixels) {
    return PixmanImage(pixman_image_create_bits(
        PIXMAN_a8r8g8b8, width, height, const_cast<std::uint32_t*>(pixels), stride_pixels * 4));
}

}  // namespace tavo::render
