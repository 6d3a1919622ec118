#include "platform/render/frame.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/render/cairo_handles.hpp"

namespace tavo::render {

std::shared_ptr<PixelImage> FramePool::acquire(int width, int height) {
    for (auto& buffer : buffers_) {
        if (buffer.use_count() == 1 && buffer->width == width && buffer->height == height) {
            return buffer;
        }
    }
    // Forget buffers nobody holds that are of another size. Held ones stay: they are in flight
    // (a recorder's queue, say) and come back for reuse, so the pool grows to what is in flight
    // instead of allocating a new frame whenever more are out than it kept.
    std::erase_if(buffers_, [](const auto& buffer) { return buffer.use_count() == 1; });
    auto buffer = std::make_shared<PixelImage>(width, height);
    buffers_.push_back(buffer);
    return buffer;
}

bool write_png(const PixelImage& image, const std::string& path, const LogCallback& log) {
    if (image.empty() || image.pixels.size() < static_cast<std::size_t>(image.width) *
                                                   static_cast<std::size_t>(image.height)) {
        log_line(log, "PNG not written, the picture is empty: " + path);
        return false;
    }
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    CairoSurface surface = wrap_pixels(const_cast<std::uint32_t*>(image.pixels.data()), image.width,
                                       image.height, image.width);
    const cairo_status_t status = cairo_surface_write_to_png(surface.get(), temporary.c_str());
    std::error_code error;
    if (status != CAIRO_STATUS_SUCCESS) {
        std::filesystem::remove(temporary, error);
        log_line(log, "PNG not written to " + path + ": " + cairo_status_to_string(status));
        return false;
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        log_line(log, "PNG not written to " + path + ": " + error.message());
        return false;
    }
    return true;
}

}  // namespace tavo::render
