#pragma once
// Pictures published under a number, as a GPU names its textures: the desktop's stand-in for
// the native texture id that a host receives and reads the picture back by. Any thread.
#include <map>
#include <memory>
#include <mutex>

#include "platform/core/pixel_image.hpp"

namespace tavo {

class NativeTextures {
  public:
    // A new id (never 0) for the picture, held until released.
    static int publish(std::shared_ptr<const PixelImage> picture) {
        std::lock_guard lock(mutex_);
        int id = ++last_id_;
        if (id <= 0) {  // wrapped around
            last_id_ = id = 1;
        }
        pictures_[id] = std::move(picture);
        return id;
    }
    // Null for an id never published or already released.
    static std::shared_ptr<const PixelImage> find(int id) {
        std::lock_guard lock(mutex_);
        auto found = pictures_.find(id);
        return found == pictures_.end() ? nullptr : found->second;
    }
    static void release(int id) {
        std::lock_guard lock(mutex_);
        pictures_.erase(id);
    }

  private:
    static inline std::mutex mutex_;
    static inline int last_id_ = 0;
    static inline std::map<int, std::shared_ptr<const PixelImage>> pictures_;
};

}  // namespace tavo
