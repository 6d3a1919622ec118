#pragma once
// An off-screen picture that cameras draw into and raw images show: width x height with 16-bit
// 5-6-5 colour and a depth request. It is drawn in 32 bits and quantised to 5-6-5 when a frame
// is complete, so that as a texture it composites through the fast opaque 32-bit paths.
#include <cstdint>
#include <functional>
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
    // that is neither drawn nor shown holds no pixels. A frame given up (see give_up_frame) is
    // drawn again here first.
    TextureHandle texture();

    // For the compositor: the buffer to draw the next frame into, holding the last frame unless
    // `overwrites_all` (the frame writes every pixel), and the end of that frame once quantised.
    PixelImage& begin_frame(bool overwrites_all = false);
    void end_frame();
    // The one colour every pixel of the last frame holds when it was only cleared (a camera
    // that saw nothing), so that drawing the same again can be left out.
    std::optional<std::uint32_t> plain_colour() const { return plain_colour_; }
    void set_plain_colour(std::optional<std::uint32_t> pixel) { plain_colour_ = pixel; }

    // Hands the buffer of the last frame to a caller that draws over it (a recording adding its
    // overlays), when nobody else holds that frame; none otherwise. The target keeps no pixels
    // of it: `redraw` draws the same frame into the target again, once something asks for the
    // texture or a frame that draws over the last one begins. The buffer is reused once its
    // new holder lets it go.
    std::shared_ptr<PixelImage> give_up_frame(std::function<void(RenderTarget&)> redraw);

  private:
    RenderTarget(int width, int height, int depth_bits);
    void redraw_given_up_frame();
    // A buffer of earlier frames that nobody holds any more, or a new one.
    std::shared_ptr<PixelImage> take_spare();

    int width_, height_, depth_bits_;
    std::shared_ptr<PixelImage> buffer_;  // made on first use
    // Buffers of earlier frames, some still held by their viewers (a recorder, say), reused
    // once they come back, so that a target shown elsewhere is not allocated anew every frame.
    std::vector<std::shared_ptr<PixelImage>> spares_;
    std::size_t most_held_ = 0;  // the most spares held by others at once
    TextureHandle texture_;
    std::optional<std::uint32_t> plain_colour_;
    std::function<void(RenderTarget&)> redraw_;  // set while the last frame is given up
};

}  // namespace tavo::render
