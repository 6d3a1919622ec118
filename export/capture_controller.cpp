/*
 * Watches the export's song player every frame and treats its silence as the end of the export. It
 * then stops the recorder, unless a photo slideshow runs, and empties the text records.
 * IsCapturing has to be raised from outside before anything happens, and isCapturedComplete,
 * raised in Awake, drops after the first end so that it is handled once.
 */
#include "export/capture_controller.hpp"

#include "app/export_controller.hpp"
#include "app/show_toast.hpp"
#include "export/export_scene_link.hpp"
#include "export/replay_cam.hpp"

namespace tavo {

void CaptureController::describe(Describer<CaptureController>& d) {
    d.TAVO_FIELD(IsCapturing).TAVO_FIELD(isCapturedComplete);
}

void CaptureController::Awake() {
    if (!instance) {
        instance = this;
    }
    isCapturedComplete = true;
}

void CaptureController::OnDestroy() {
    if (instance.get() == this) {
        instance.reset();
    }
}

AudioSource* CaptureController::song_player() const {
    if (ExportSceneLink::current && ExportSceneLink::current->song_player) {
        if (AudioSource* linked = ExportSceneLink::current->song_player()) {
            return linked;
        }
    }
    ReplayCam* recorder = ReplayCam::instance.get();
    return recorder ? recorder->microphoneSource.get() : nullptr;
}

void CaptureController::Update() {
    if (!IsCapturing || !isCapturedComplete) {
        return;
    }
    AudioSource* song = song_player();
    // A missing player counts as a song that has ended.
    if (song && song->isPlaying()) {
        return;
    }
    ShowToast* toast = ShowToast::instance.get();
    // For a slideshow the recorder is left running here, but the texts are still cleared and the
    // flag still drops.
    if (!(toast && toast->isPhotoSlideshow)) {
        try {
            if (ReplayCam* recorder = ReplayCam::instance.get()) {
                recorder->StopRecording(toast ? toast->AudioPath : std::string(),
                                        ReplayCam::persistent_data_folder().string(),
                                        recorder->CurrentFileName);
            }
        } catch (const std::exception&) {
        }
    }
    if (ExportController* state = ExportController::instance.get()) {
        state->_myTextData_particle = TextData{};
        state->_myTextData_Title = TextData{};
    }
    // Also reached when StopRecording threw, so a failed stop is not repeated on the next frame.
    isCapturedComplete = false;
}

}  // namespace tavo
