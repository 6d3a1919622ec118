#include "preview/setting_controller.hpp"

#include "app/android_host.hpp"
#include "app/export_controller.hpp"
#include "app/memory_optimize.hpp"
#include "app/preferences.hpp"
#include "app/show_toast.hpp"
#include "audiosync/select_music.hpp"
#include "platform/core/engine.hpp"
#include "preview/seekbar_manager.hpp"
#include "template/template_loader.hpp"

namespace tavo {

void SettingController::describe(Describer<SettingController>& d) {
    d.field("_CurrentParticle", &SettingController::_CurrentParticle)
        .field("_CurrentLoadedAssetBundle", &SettingController::_CurrentLoadedAssetBundle)
        .field("_MyLoadingPanel", &SettingController::_MyLoadingPanel)
        .field("ReplayButton_MainPreview", &SettingController::ReplayButton_MainPreview)
        .field("Beats", &SettingController::Beats)
        .field("Simmulation", &SettingController::Simmulation)
        .field("_LayerImage", &SettingController::_LayerImage)
        .field("_LayerCounter", &SettingController::_LayerCounter)
        .field("CounterParent", &SettingController::CounterParent)
        .field("_UnSelectedThemeBorder", &SettingController::_UnSelectedThemeBorder)
        .field("_SelectedThemeBorder", &SettingController::_SelectedThemeBorder);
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

void SettingController::OnReplayClick() {
    ExportController* state = ExportController::instance.get();
    if (!state) {
        return;
    }
    engine().set_time_scale(1);
    if (SelectMusic* music = SelectMusic::instance.get()) {
        music->PlaySound();
    }
    if (state->IsSelectedVideo) {
        if (GameObject* replay = ReplayButton_MainPreview.get()) {
            replay->set_active(false);
        }
    } else if (state->_IsMultiTransaction) {
        if (TemplateLoader* loader = TemplateLoader::instance.get()) {
            loader->RestartTransactionInPrafab();
        }
    }
    if (SeekbarManager* bar = SeekbarManager::instance.get()) {
        bar->StartSeekBaars(state->endTime - state->startTime);
    }
}

}  // namespace tavo
