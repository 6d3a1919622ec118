/*
 * Fills the slideshow's table of callbacks with lambdas that work on the preview's controller and
 * seek bar, so that slideshow code can use them without knowing either class. Each lambda looks
 * its singleton up when it runs, so linking may come before the preview exists; without it the
 * getters give null and the actions do nothing.
 */
#include "preview/slideshow_link.hpp"

#include "preview/seekbar_manager.hpp"
#include "preview/setting_controller.hpp"
#include "slideshow/slideshow_links.hpp"

namespace tavo {

namespace {

void hide(const Ref<GameObject>& object) {
    if (GameObject* found = object.get()) {
        found->set_active(false);
    }
}

}  // namespace

void link_slideshow_to_preview(Engine& engine) {
    SlideshowLinks& links = SlideshowLinks::of(engine);
    links.loading_panel = [] {
        SettingController* controller = SettingController::instance.get();
        return controller ? controller->_MyLoadingPanel.get() : nullptr;
    };
    links.replay_button = [] {
        SettingController* controller = SettingController::instance.get();
        return controller ? controller->ReplayButton_MainPreview.get() : nullptr;
    };
    links.hide_mode_buttons = [](bool favourite_too) {
        SettingController* controller = SettingController::instance.get();
        if (!controller) {
            return;
        }
        hide(controller->_VideoPositionBtnParent);
        hide(controller->_SettingButton);
        hide(controller->_LayerButton);
        // A fresh photo batch passes true and hides the favourite button too; a reselection passes
        // false and leaves it as it was.
        if (favourite_too) {
            hide(controller->_FavouriteButton);
        }
    };
    links.stop_seek_bar = [] {
        if (SeekbarManager* bar = SeekbarManager::instance.get()) {
            bar->startTimeCalculation = false;
        }
    };
    links.start_seek_bar = [](float seconds) {
        if (SeekbarManager* bar = SeekbarManager::instance.get()) {
            bar->StartSeekBaars(seconds);
        }
    };
    links.complete_seek_bar = [] {
        SeekbarManager* bar = SeekbarManager::instance.get();
        if (!bar) {
            return;
        }
        // The clock flag drops before the end state is written: the fill goes to 1 and the current
        // time takes the total's text, if both labels exist.
        bar->startTimeCalculation = false;
        if (Image* fill = bar->VideoBar.get()) {
            fill->fillAmount = 1;
        }
        Text* total = bar->_TotalTime.get();
        if (Text* current = bar->_CurrentTime.get(); current && total) {
            current->text = total->text;
        }
    };
}

}  // namespace tavo
