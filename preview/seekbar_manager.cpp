/*
 * Runs the seek bar as a countdown: StartSeekBaars loads the length, then Update moves
 * CurrentSecond down and CurrentTimer up by the same frame time, filling the bar from the first
 * and writing the elapsed label from the second. Once the timer passes the length, counting stops.
 * Outside a slideshow the time scale also drops to 0 and the replay button appears.
 */
#include "preview/seekbar_manager.hpp"

#include <cmath>
#include <cstdio>

#include "app/named_peer.hpp"
#include "app/peer_finder.hpp"
#include "app/show_toast.hpp"
#include "platform/core/engine.hpp"
#include "preview/setting_controller.hpp"

namespace tavo {

// The folders below reach the seek bar through `PreviewSeekbar`.
const PeerOf<PreviewSeekbar, SeekbarManager> seekbar_peer;

void SeekbarManager::describe(Describer<SeekbarManager>& d) {
    using S = SeekbarManager;
    d.TAVO_FIELD(TotalSecond, "length of the play-through, seconds")
        .TAVO_FIELD(CurrentSecond, "seconds still to play")
        .TAVO_FIELD(CurrentTimer, "seconds played so far")
        .TAVO_FIELD(startTimeCalculation, "the seek bar counts")
        .TAVO_FIELD(_CurrentTime, "the elapsed-time label, mm:ss")
        .TAVO_FIELD(_TotalTime, "the total-time label, mm:ss")
        .TAVO_FIELD(VideoBar, "the bar that fills as the work plays")
        .method("Disapear", &S::Disapear, "hides the seek bar");
}

void SeekbarManager::Awake() {
    instance = this;
}

std::string SeekbarManager::time_text(float seconds) {
    // The remainder keeps minutes below 60: 3675 s is 61 minutes and 15 seconds, shown as "01:15".
    auto minutes = static_cast<long long>(std::floor(seconds / 60)) % 60;
    auto rest = static_cast<long long>(std::floor(std::fmod(seconds, 60.0f)));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", minutes, rest);
    return text;
}

void SeekbarManager::StartSeekBaars(float seconds) {
    try {
        for (const Ref<Text>& label : {_CurrentTime, _TotalTime}) {
            if (Text* shown = label.get()) {
                shown->game_object().set_active(true);
            }
        }
        if (Image* bar = VideoBar.get()) {
            bar->game_object().set_active(true);
        }
        TotalSecond = seconds;
        CurrentSecond = seconds;
        CurrentTimer = 0;
        _TotalTime->text = time_text(seconds);
        // Counting is switched on last, so an exception while the total label is written leaves
        // this flag as it was.
        startTimeCalculation = true;
    } catch (const std::exception&) {
        // A missing label leaves the bar as far as it got.
    }
}

// Only hides the objects. The count itself is not stopped here; set_counting does that.
void SeekbarManager::Disapear() {
    for (const Ref<Text>& label : {_CurrentTime, _TotalTime}) {
        if (Text* shown = label.get()) {
            shown->game_object().set_active(false);
        }
    }
    if (Image* bar = VideoBar.get()) {
        bar->game_object().set_active(false);
    }
}

void SeekbarManager::Update() {
    if (!startTimeCalculation) {
        return;
    }
    float frame = engine().time().delta_time;
    CurrentSecond -= frame;
    // The fill is the played share: with 30 s in total and 22.5 s left it is 1 - 22.5 / 30 = 0.25.
    // A zero length is skipped because it cannot be divided by.
    if (Image* bar = VideoBar.get(); bar && TotalSecond != 0) {
        bar->fillAmount = 1 - CurrentSecond / TotalSecond;
    }
    CurrentTimer += frame;
    float whole_seconds = std::floor(std::fmod(CurrentTimer, 60.0f));
    if (TotalSecond >= whole_seconds) {
        if (Text* shown = _CurrentTime.get()) {
            shown->text = time_text(CurrentTimer);
        }
    }
    if (CurrentTimer > TotalSecond) {
        startTimeCalculation = false;
        // A slideshow stops counting but is not frozen, and gets no replay button from here.
        if (!(ShowToast::instance && ShowToast::instance->isPhotoSlideshow)) {
            engine().set_time_scale(0);
            if (SettingController* controller = SettingController::instance.get()) {
                if (GameObject* replay = controller->ReplayButton_MainPreview.get()) {
                    replay->set_active(true);
                }
            }
            // The fast-transition loader's song, when that loader is in the scene.
            NamedPeer("TransitionLoader").call("StopSound");
        }
    }
}

}  // namespace tavo
