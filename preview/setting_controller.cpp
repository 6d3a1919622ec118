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
    using Self = SettingController;
    d.field("_CurrentTheme", &Self::_CurrentTheme)
        .field("_CurrentParticle", &Self::_CurrentParticle)
        .field("_CurrentMultipleTransaction", &Self::_CurrentMultipleTransaction)
        .field("_UnSelectedThemeBorder", &Self::_UnSelectedThemeBorder)
        .field("_SelectedThemeBorder", &Self::_SelectedThemeBorder)
        .field("_IsPaused", &Self::_IsPaused)
        .field("ReplayButton_MainPreview", &Self::ReplayButton_MainPreview)
        .field("_FavTempButtonImage", &Self::_FavTempButtonImage)
        .field("Beats", &Self::Beats)
        .field("Simmulation", &Self::Simmulation)
        .field("_FavTemplateSprite", &Self::_FavTemplateSprite)
        .field("_LayerImage", &Self::_LayerImage)
        .field("_CurrentLoadedAssetBundle", &Self::_CurrentLoadedAssetBundle)
        .field("_FavouriteButton", &Self::_FavouriteButton)
        .field("_SettingButton", &Self::_SettingButton)
        .field("_LayerButton", &Self::_LayerButton)
        .field("_MyLoadingPanel", &Self::_MyLoadingPanel)
        .field("WaterMarkRemover", &Self::WaterMarkRemover)
        .field("VideoStory", &Self::VideoStory)
        .field("_SettingPanel", &Self::_SettingPanel)
        .field("_FitToScreenbtn", &Self::_FitToScreenbtn)
        .field("_Fillbtn", &Self::_Fillbtn)
        .field("_Stretchbtn", &Self::_Stretchbtn)
        .field("_VideoPositionBtnParent", &Self::_VideoPositionBtnParent)
        .field("_LayerCounter", &Self::_LayerCounter)
        .field("CounterParent", &Self::CounterParent)
        .field("MaxZoom", &Self::MaxZoom)
        .field("MinZoom", &Self::MinZoom)
        .field("ZoomDependencyOnWidth", &Self::ZoomDependencyOnWidth)
        .field("RawImageWidth", &Self::RawImageWidth)
        .field("RawImageHeight", &Self::RawImageHeight)
        .field("CurrentValue", &Self::CurrentValue);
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
