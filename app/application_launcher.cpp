/*
 * Publishes itself through instance on Awake and, when LaunchMyScene is called, shows its panel
 * and requests the preview scene.
 */
#include "app/application_launcher.hpp"

#include "platform/core/engine.hpp"

namespace tavo {

void ApplicationLauncher::describe(Describer<ApplicationLauncher>& d) {
    d.TAVO_FIELD(LaunchPanel, "the launch panel shown before the preview loads")
        .method("LaunchMyScene", &ApplicationLauncher::LaunchMyScene,
                "shows the launch panel and loads the preview scene at once", "ignored");
}

void ApplicationLauncher::Awake() {
    instance = this;
}

void ApplicationLauncher::LaunchMyScene(const std::string&) {
    // The panel is optional: without one the scene is still loaded.
    if (LaunchPanel) {
        LaunchPanel->set_active(true);
    }
    engine().load_scene("_PreviewScreen");
}

}  // namespace tavo
