#pragma once
// Draw lists in, pixels out. The target is split into horizontal bands drawn by a small thread
// pool over shared read-only sources; the result equals drawing the target in one band.
// One caller thread at a time: textures, text and scaled pictures are resolved on the caller's
// thread before the bands start, and the draw list must stay unchanged until render returns.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/pixel_image.hpp"
#include "platform/render/blur.hpp"
#include "platform/render/draw_list.hpp"
#include "platform/render/frame.hpp"
#include "platform/render/log.hpp"
#include "platform/render/render_target.hpp"
#include "platform/render/text.hpp"
#include "platform/render/texture.hpp"
#include "platform/render/thread_pool.hpp"

namespace tavo::render {

class Compositor {
  public:
    static constexpr int maximum_size = RenderTarget::maximum_size;
    static constexpr int maximum_effect_depth = 8;

    // `threads` 0 follows the machine (the processors this process may use).
    explicit Compositor(LogCallback log = {}, int threads = 0);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    void set_threads(int threads);
    int threads() const { return pool_->size(); }
    // Bands per target; 0 means two per thread, so that a thread slowed by other work on its
    // processor leaves its share to the others (more bands cost more than they balance: each
    // item is clipped and set up once per band).
    void set_bands(int bands) { bands_ = bands; }
    int bands() const { return bands_ > 0 ? bands_ : 2 * threads(); }

    // Draws the list into a 32-bit frame. Bad items are logged once each and left out; a
    // target beyond maximum_size is logged and left untouched.
    void render(const DrawList& list, PixelImage& target);
    // Draws the list into a render target and completes its frame (quantised to 5-6-5).
    void render(const DrawList& list, RenderTarget& target);
    // Draws the list into a fresh or recycled width x height frame handed over by reference;
    // none when the size is refused.
    std::shared_ptr<const PixelImage> render_frame(const DrawList& list, int width, int height);
    // A recycled (or new) width x height frame that only the caller holds, its pixels left as
    // they were, for drawing several lists into; none when the size is refused.
    std::shared_ptr<PixelImage> acquire_frame(int width, int height);

    // Ends a frame of the caller's loop: caches forget what was not drawn lately.
    void next_frame();

    // Frames of acquire_frame and render_frame kept for reuse.
    std::size_t pooled_frames() const { return frames_.size(); }
    TextCache& text_cache() { return text_; }
    ScaledTextureCache& scaled_textures() { return scaled_; }

  private:
    struct Prepared;
    void prepare(const DrawList& list, int width, int height);
    // Each kind of item made ready for drawing into `p`; the reason it is not drawn, or empty.
    std::string prepare_picture(const DrawItem& item, const Picture& picture, Prepared& p,
                                int width, int height);
    std::string prepare_label(const DrawItem& item, const TextLabel& label, Prepared& p);
    std::string prepare_rectangle(const DrawItem& item, const SolidRectangle& rectangle,
                                  Prepared& p);
    std::string prepare_line(const DrawItem& item, const Line& line, Prepared& p);
    std::string prepare_glow(const Glow& glow, Prepared& p);
    std::string prepare_particles(const DrawItem& item, const ParticleBatch& batch, Prepared& p);
    void shrink_scopes_to_contents(const DrawList& list);
    PixelBox bounds_of(const DrawItem& item, const Prepared& prepared) const;
    PixelBox opaque_area(const DrawItem& item, const Prepared& prepared) const;
    // Whether the item leaves nothing below it showing anywhere in `bounds`.
    bool covers(const DrawItem& item, const Prepared& prepared, const PixelBox& bounds) const;
    std::size_t first_visible(const DrawList& list, const PixelBox& bounds) const;
    PixelBox changed_area(const DrawList& list, const PixelBox& bounds) const;
    // Whether the item lays a 5-6-5 picture's own colours on the target, texel for pixel.
    bool copies_565(const DrawItem& item, const Prepared& prepared) const;
    void draw(const DrawList& list, PixelImage& target, bool quantise);
    void draw_band(const DrawList& list, const PixelBox& band, PixelImage& target, bool quantise);

    LogCallback log_;
    std::unique_ptr<ThreadPool> pool_;
    int bands_ = 0;
    TextCache text_;
    ScaledTextureCache scaled_;
    BlurCache blurred_;
    FramePool frames_;
    std::vector<Prepared> prepared_;
    std::size_t first_visible_ = 0;  // items before it are covered by an opaque picture
    bool first_covers_ = false;      // that item covers the whole target: no clear needed
    PixelBox changed_;               // the pixels the list may change (all of them when it clears)
    std::vector<PixelImage> layers_;
};

// The opaque texture of width x height pixels an item lays texel for pixel over the whole
// target, untinted, or none.
const Texture* texture_shown_whole(const DrawItem& item, int width, int height);

// The picture a list shows when all it draws is one opaque texture of width x height pixels,
// texel for pixel over the whole target, untinted: drawing the list would copy that picture
// exactly, so the picture itself can stand for the frame. None for any other list.
std::shared_ptr<const PixelImage> picture_shown_whole(const DrawList& list, int width, int height);

}  // namespace tavo::render
