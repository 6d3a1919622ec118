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

TextureHandle RenderTarget::texture() {
    if (redraw_) {
        redraw_given_up_frame();
    }
    if (!buffer_) {
        PixelImage black(width_, height_);
        std::fill(black.pixels.begin(), black.pixels.end(), 0xff000000u);
        buffer_ = std::make_shared<PixelImage>(std::move(black));
        texture_ = std::make_shared<const Texture>(buffer_, true, true);
    }
    return texture_;
}

void RenderTarget::redraw_given_up_frame() {
    // A redraw that draws nothing leaves the target without a frame: black, as a new one.
    const std::function<void(RenderTarget&)> redraw = std::move(redraw_);
    redraw_ = nullptr;
    redraw(*this);
}

std::shared_ptr<PixelImage> RenderTarget::give_up_frame(std::function<void(RenderTarget&)> redraw) {
    // Only the target and its texture may hold the frame: any other holder expects it to stay.
    if (!buffer_ || !texture_ || redraw_ || !redraw || texture_.use_count() > 1 ||
        buffer_.use_count() > 2) {
        return nullptr;
    }
    texture_.reset();
    spares_.push_back(buffer_);
    plain_colour_.reset();
    redraw_ = std::move(redraw);
    return std::move(buffer_);
}

PixelImage& RenderTarget::begin_frame(bool overwrites_all) {
    if (redraw_ && !overwrites_all) {
        redraw_given_up_frame();  // the frame draws over the one given up
    }
    redraw_ = nullptr;
    if (!buffer_ && overwrites_all) {
        texture_.reset();
        buffer_ = take_spare();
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
    buffer_ = take_spare();
    if (!overwrites_all) {
        std::copy(last->pixels.begin(), last->pixels.end(), buffer_->pixels.begin());
    }
    spares_.push_back(std::move(last));
    return *buffer_;
}

std::shared_ptr<PixelImage> RenderTarget::take_spare() {
    std::shared_ptr<PixelImage> taken;
    const auto free = std::find_if(spares_.begin(), spares_.end(),
                                   [](const auto& spare) { return spare.use_count() == 1; });
    if (free != spares_.end()) {
        taken = std::move(*free);
        spares_.erase(free);
    } else {
        taken = std::make_shared<PixelImage>(width_, height_);
    }
    // Buffers nobody holds are kept for as many frames as were out at once (a recorder's queue
    // that empties fills again), two at least, and let go beyond: no buffer is made anew each
    // time the queue refills, and no more are kept than were in flight.
    const auto held = static_cast<std::size_t>(std::count_if(
        spares_.begin(), spares_.end(), [](const auto& spare) { return spare.use_count() > 1; }));
    most_held_ = std::max(most_held_, held);
    std::size_t unheld = 0;
    std::erase_if(spares_, [&](const auto& spare) {
        return spare.use_count() == 1 && ++unheld > std::max<std::size_t>(2, most_held_);
    });
    return taken;
}

void RenderTarget::end_frame() {
    texture_ = std::make_shared<const Texture>(buffer_, true, true);
}

}  // namespace tavo::render
