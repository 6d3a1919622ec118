#pragma once
// An off-screen picture that cameras draw into and raw images show: width x height with 16-bit
// 5-6-5 colour and a depth request. It is drawn in 32 bits and quantised to 5-6-5 when a frame
// is complete, so that as a texture it composites through the fast opaque 32-bit paths.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/pixel_image.hpp"
#include "platform/render/log.hpp"
#include "platform/render/texture.hpp"

namespace tavo::render {

class Compositor;

class RenderTarget {
  public:
    static constexpr int maximum_size = 8192;

    // A target of the given size, or none (with one log line) when a side is not in
    // 1..maximum_size.
    static std::shared_ptr<RenderTarget> create(int width, int height, int depth_bits = 0,
                                                const LogCallback& log = {});

    int width() const { return width_; }
    int height() const { return height_; }
    // Depth is only a sort key here: the draw lists arrive ordered by it.
    int depth_bits() const { return depth_bits_; }

    // The last complete frame as an opaque texture (black before the first). It stays valid
    // and unchanged while held; the next frame is drawn into another buffer then. A target
    // that is neither drawn nor shown holds no pixels.
    TextureHandle texture() const;

    // For the compositor: the buffer to draw the next frame into, holding the last frame unless
    // `overwrites_all` (the frame writes every pixel), and the end of that frame once quantised.
    PixelImage& begin_frame(bool overwrites_all = false);
    void end_frame();
    // The one colour every pixel of the last frame holds when it was only cleared (a camera
    // that saw nothing), so that drawing the same again can be left out.
    std::optional<std::uint32_t> plain_colour() const { return plain_colour_; }
    void set_plain_colour(std::optional<std::uint32_t> pixel) { plain_colour_ = pixel; }

  private:
    RenderTarget(int width, int height, int depth_bits);

    int width_, height_, depth_bits_;
    mutable std::shared_ptr<PixelImage> buffer_;  // made on first use
    // Buffers of earlier frames, some still held by their viewers (a recorder, say), reused
    // once they come back, so that a target shown elsewhere is not allocated anew every frame.
    std::vector<std::shared_ptr<PixelImage>> spares_;
    mutable TextureHandle texture_;
    std::optional<std::uint32_t> plain_colour_;
};

}  // namespace tavo::render
