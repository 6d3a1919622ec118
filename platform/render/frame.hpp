#pragma once
// 32-bit frames handed to a recorder or a window without copying, and PNG writing.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/pixel_image.hpp"
#include "platform/render/log.hpp"

namespace tavo::render {

// Frame buffers by size: a buffer comes back for reuse once nobody else holds it. The pool
// holds as many as are in flight at once and no more.
class FramePool {
  public:
    // A width x height buffer (contents unspecified) that only the caller holds.
    std::shared_ptr<PixelImage> acquire(int width, int height);
    std::size_t size() const { return buffers_.size(); }

  private:
    std::vector<std::shared_ptr<PixelImage>> buffers_;
};

// Writes the picture as PNG under a temporary name beside `path` and renames it into place
// when complete; on failure logs one line, leaves nothing under `path` and returns false.
bool write_png(const PixelImage& image, const std::string& path, const LogCallback& log = {});

}  // namespace tavo::render
