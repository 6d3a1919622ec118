#include "preview/setting_controller.hpp"

#include "app/android_host.hpp"
#include "app/export_controller.hpp"
#include "app/memory_optimize.hpp"
#include "app/preferences.hpp"
#include "app/show_toast.hpp"
#include "platform/core/engine.hpp"

namespace tavo {

void SettingController::describe(Describer<SettingController>& d) {
    d.field("_CurrentParticle", &SettingController::_CurrentParticle)
        .field("_MyLoadingPanel", &SettingController::_MyLoadingPanel)
        .field("ReplayButton_MainPreview", &SettingController::ReplayButton_MainPreview)
        .field("Beats", &SettingController::Beats)
        .field("Simmulation", &SettingController::Simmulation);
}

void SettingController::Awake() {
    instance = this;
    engine().screen.sleep_timeout = Screen::never_sleep;
    if (Preferences::GetInt("GoToMain") == 1) {
        Preferences::SetInt("GoToMain", 0);
        try {
            AndroidHost::Call("LuanchApp");
        } catch (const std::exception& failure) {
            log(std::string("Error Launch ") + failure.what());
        }
    }
}

void SettingController::Start() {
    if (ExportController::instance) {
        ExportController::instance->VideoQuality = 720;
    }
    if (ShowToast::instance && ShowToast::instance->isGotoPlayer) {
        ShowToast::instance->isGotoPlayer = false;
        try {
            AndroidHost::Call("LoadVideo");
        } catch (const std::exception&) {
        }
    }
    MemoryOptimize::CleanMomory();
}

}  // namespace tavo
