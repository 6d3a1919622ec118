#include "platform/render/render_target.hpp"

#include <algorithm>
#include <string>

namespace tavo::render {

std::shared_ptr<RenderTarget> RenderTarget::create(int width, int height, int depth_bits,
                                                   const LogCallback& log) {
    if (width < 1 || height < 1 || width > maximum_size || height > maximum_size) {
        log_line(log, "render target " + std::to_string(width) + "x" + std::to_string(height) +
                          " refused: each side must be 1 to " + std::to_string(maximum_size));
        return nullptr;
    }
    return std::shared_ptr<RenderTarget>(new RenderTarget(width, height, depth_bits));
}

RenderTarget::RenderTarget(int width, int height, int depth_bits)
    : width_(width), height_(height), depth_bits_(depth_bits) {
    plain_colour_ = 0xff000000u;
}

TextureHandle RenderTarget::texture() const {
    if (!buffer_) {
        PixelImage black(width_, height_);
        std::fill(black.pixels.begin(), black.pixels.end(), 0xff000000u);
        buffer_ = std::make_shared<PixelImage>(std::move(black));
        texture_ = std::make_shared<const Texture>(buffer_, true, true);
    }
    return texture_;
}

PixelImage& RenderTarget::begin_frame(bool overwrites_all) {
    if (!buffer_ && overwrites_all) {
        buffer_ = std::make_shared<PixelImage>(width_, height_);
        return *buffer_;
    }
    texture();  // the black of a target not drawn before
    // The texture of the last frame holds one reference to the buffer; any other holder of
    // that texture or its picture keeps it, and drawing moves to another buffer (holding the
    // last frame unless every pixel is drawn again).
    const bool shared = texture_.use_count() > 1 || buffer_.use_count() > 2;
    texture_.reset();
    if (!shared) {
        return *buffer_;
    }
    std::shared_ptr<PixelImage> last = std::move(buffer_);
    const auto free = std::find_if(spares_.begin(), spares_.end(),
                                   [](const auto& spare) { return spare.use_count() == 1; });
    if (free != spares_.end()) {
        buffer_ = std::move(*free);
        spares_.erase(free);
    } else {
        buffer_ = std::make_shared<PixelImage>(width_, height_);
    }
    if (!overwrites_all) {
        std::copy(last->pixels.begin(), last->pixels.end(), buffer_->pixels.begin());
    }
    spares_.push_back(std::move(last));
    // Buffers nobody holds beyond two are let go: the ones in flight are all that is kept.
    std::size_t unheld = 0;
    std::erase_if(spares_,
                  [&](const auto& spare) { return spare.use_count() == 1 && ++unheld > 2; });
    return *buffer_;
}

void RenderTarget::end_frame() {
    texture_ = std::make_shared<const Texture>(buffer_, true, true);
}

}  // namespace tavo::render
