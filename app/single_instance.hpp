#pragma once
// The single-instance rule of the records that survive scene loads: the first one becomes
// `instance` and is kept across loads; a later one is destroyed and the first keeps its values.
#include "platform/core/engine.hpp"

namespace tavo {

enum class Duplicate { destroyed_at_once, destroyed_at_frame_end };

// Answers whether `self` is the instance.
template <class T>
bool claim_single_instance(Ref<T>& instance, T& self, Duplicate duplicate) {
    Engine& engine = self.engine();
    if (instance && instance.get() != &self) {
        if (duplicate == Duplicate::destroyed_at_once) {
            engine.destroy_immediate(self.game_object());
        } else {
            engine.destroy(self.game_object());
        }
        return false;
    }
    instance = &self;
    engine.keep_across_scene_loads(self.game_object());
    return true;
}

template <class T>
void release_single_instance(Ref<T>& instance, T& self) {
    if (instance.get() == &self) {
        instance.reset();
    }
}

}  // namespace tavo
