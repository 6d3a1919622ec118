#pragma once
// The device keys the system listens to (the back key, reported as Escape), as an engine
// service. Whoever owns the input (the preview window, a session, a test) reports a press; the
// press counts as "went down" during the next frame only. Main thread only.
#include <cstdint>
#include <map>

#include "platform/core/engine.hpp"

namespace tavo {

enum class DeviceKey { escape };

class DeviceKeys {
  public:
    explicit DeviceKeys(const Engine& engine) : engine_(engine) {}

    void press(DeviceKey key) { down_in_frame_[key] = engine_.time().frame_count + 1; }
    bool went_down(DeviceKey key) const {
        auto found = down_in_frame_.find(key);
        return found != down_in_frame_.end() && found->second == engine_.time().frame_count;
    }

  private:
    const Engine& engine_;
    std::map<DeviceKey, std::uint64_t> down_in_frame_;
};

}  // namespace tavo
