#pragma once
// Immutable pictures shared by draw lists, and a cache of pictures scaled once to the size
// they are drawn at.
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "platform/core/pixel_image.hpp"
#include "platform/render/geometry.hpp"

namespace tavo::render {

// A picture that never changes once made: premultiplied ARGB32 pixels, shared by reference.
// Knowing that every pixel is opaque lets the compositor copy instead of blend; knowing that
// every colour is a 5-6-5 one (a render target's frame) lets it leave a plain copy of it into
// another render target unquantised.
//
// A texture made with a way to remake its picture (a photo read from its file again) may let
// its pixels go while nothing shows it and make them again, the same picture, when it is shown
// once more: ahead of time on a thread of its own, or at the latest when its pixels are read.
// Its size stays known meanwhile. Letting go and making ahead are for the main thread; the
// pixels may be read from any thread.
class Texture {
  public:
    using Remake = std::function<PixelImage()>;

    explicit Texture(std::shared_ptr<const PixelImage> image);
    Texture(std::shared_ptr<const PixelImage> image, bool opaque, bool in_565 = false)
        : image_(std::move(image)),
          opaque_(opaque),
          in_565_(in_565),
          width_(size_of(image_).first),
          height_(size_of(image_).second) {}
    Texture(std::shared_ptr<const PixelImage> image, Remake remake);
    static std::shared_ptr<const Texture> from_image(PixelImage image) {
        return std::make_shared<const Texture>(
            std::make_shared<const PixelImage>(std::move(image)));
    }

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }
    bool opaque() const { return opaque_; }
    bool in_565() const { return in_565_; }
    const PixelImage& image() const { return *shared_image(); }
    std::shared_ptr<const PixelImage> shared_image() const;

    bool remakable() const { return static_cast<bool>(remake_); }
    // Whether the pixels are in memory now.
    bool resident() const;
    // Drops the pixels of a remakable texture (a making under way is finished first).
    void let_go() const;
    // Starts making the pixels again when they were let go; `done` tells when they are back.
    void make_ahead() const;
    bool making() const;

  private:
    static std::pair<int, int> size_of(const std::shared_ptr<const PixelImage>& image) {
        return image ? std::pair{image->width, image->height} : std::pair{0, 0};
    }
    void take_made() const;  // with mutex_ held

    mutable std::mutex mutex_;
    mutable std::shared_ptr<const PixelImage> image_;
    mutable std::future<PixelImage> making_;
    Remake remake_;
    bool opaque_ = false;
    bool in_565_ = false;
    int width_ = 0;
    int height_ = 0;
};

using TextureHandle = std::shared_ptr<const Texture>;

// Scales a region of a picture with a good filter (box-like when shrinking).
PixelImage scale_image(const PixelImage& source, const Rectangle& region, int width, int height);

// Keeps pictures pre-scaled to the pixel sizes asked for, so that per frame they composite one
// to one. Entries not asked for during `keep_frames` frames are dropped at `next_frame`.
class ScaledTextureCache {
  public:
    // A second at 30 frames a second: a photo pulsing on a beat is back at its resting size
    // well within it, and finds its copy still there instead of scaling it again.
    static constexpr int default_keep_frames = 30;
    explicit ScaledTextureCache(int keep_frames = default_keep_frames)
        : keep_frames_(keep_frames) {}

    // The region of `source` (in texels) scaled to width x height; the source itself when that
    // is already its size.
    TextureHandle scaled(const TextureHandle& source, const Rectangle& region, int width,
                         int height);

    // A picture placed at width x height. `exact`: the region scaled to that size, drawn one to
    // one. While the size keeps changing (a zoom), a copy already made at a size within an
    // eighth of it is handed out instead, not exact, to be drawn through the picture's
    // transform; a size asked for steady_frames frames running gets its own copy. So a zooming
    // photo costs one scaling, not one per size, and the cache holds a copy or two of it.
    struct Placed {
        TextureHandle texture;
        bool exact = false;
    };
    static constexpr int steady_frames = 8;
    static constexpr int sizes_per_region = 3;
    Placed placed(const TextureHandle& source, const Rectangle& region, int width, int height);

    void next_frame();
    std::size_t size() const { return entries_.size(); }
    std::uint64_t scalings() const { return scalings_; }

  private:
    using Key = std::tuple<const Texture*, float, float, float, float, int, int>;
    struct Entry {
        std::weak_ptr<const Texture> source;
        TextureHandle scaled;
        std::uint64_t last_used = 0;
        // The size last drawn from this copy while it was not its own: since which frame, and
        // when last.
        int asked_width = 0, asked_height = 0;
        std::uint64_t asked_since = 0, asked_last = 0;
    };
    TextureHandle scale_into_entry(const TextureHandle& source, const Key& key, bool few_sizes);
    std::map<Key, Entry> entries_;
    std::uint64_t frame_ = 0;
    std::uint64_t scalings_ = 0;
    int keep_frames_;
};

}  // namespace tavo::render
