/*
 * Records the "GoToMain" preference, then loads the preview scene in a task spread over frames.
 */
#include "app/preview_launcher.hpp"

#include "app/preferences.hpp"
#include "platform/core/engine.hpp"

namespace tavo {

void PreviewLauncher::Start() {
    Preferences::SetInt("GoToMain", 1);
    start_task("LoadScene", load_preview_scene());
}

Task PreviewLauncher::load_preview_scene() {
    co_await next_frame();
    AsyncOperation load = engine().load_scene_async("_PreviewScreen");
    // Activation is held back until progress reaches 0.9; the loop then keeps yielding frames
    // until the load is done.
    load.set_allow_activation(false);
    while (!load.done()) {
        if (load.progress() >= 0.9f) {
            load.set_allow_activation(true);
        }
        co_await next_frame();
    }
}

}  // namespace tavo
