#include "app/do_not_destroy.hpp"

#include "platform/core/engine.hpp"

namespace tavo {

void DoNotDestroy::Awake() {
    if (instance && instance.get() != this) {
        engine().destroy_immediate(game_object());
        return;
    }
    instance = this;
    engine().keep_across_scene_loads(game_object());
}

void DoNotDestroy::OnDestroy() {
    if (instance.get() == this) {
        instance.reset();
    }
}

}  // namespace tavo
