#pragma once
// Soft copies of pictures for backdrops. A blur of radius r texels is made on a copy shrunk by
// about r / 3, where it costs a few small passes, and the compositor draws that copy enlarged
// (bilinear), so a blur of a 1080 x 1920 video frame costs well under a millisecond.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/pixel_image.hpp"
#include "platform/render/geometry.hpp"
#include "platform/render/texture.hpp"

namespace tavo::render {

// The region of `source` blurred by `radius` texels, at a reduced size. Each side of the copy
// keeps the region's proportions; drawing it over the region's rectangle shows the blur.
PixelImage blurred_copy(const PixelImage& source, const Rectangle& region, float radius);

// Keeps the blurred copy of each picture drawn this frame; a video's new frame is blurred once
// however many targets draw it. Entries not asked for during a frame are dropped.
class BlurCache {
  public:
    TextureHandle blurred(const TextureHandle& source, const Rectangle& region, float radius);
    void next_frame();
    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        std::weak_ptr<const Texture> source;
        const Texture* key = nullptr;
        Rectangle region;
        float radius = 0;
        TextureHandle blurred;
        bool used = true;
    };
    std::vector<Entry> entries_;
};

}  // namespace tavo::render
