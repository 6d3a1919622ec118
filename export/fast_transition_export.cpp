/*
 * Passes a fast-transition record to its exporter after lending it the export scene's objects and
 * three callbacks onto the recorder. The exporter then decides when recording starts, stops or
 * fails, and each callback looks the recorder up anew, so one that has gone is logged instead of
 * used.
 */
#include "export/fast_transition_export.hpp"

#include "export/apply_export_setting.hpp"
#include "export/replay_cam.hpp"
#include "fasttransition/apply_fast_transition.hpp"
#include "platform/core/log.hpp"

namespace tavo {

namespace {

ReplayCam* recorder() {
    ReplayCam* found = ReplayCam::instance.get();
    if (!found) {
        log("Fast Transition Export Error === no recorder in this scene");
    }
    return found;
}

void start_recording(const std::string& audio_path, AudioSource* player) {
    if (ReplayCam* camera = recorder()) {
        // The recording takes its sound from the exporter's own song player.
        if (player) {
            camera->microphoneSource = player;
        }
        camera->StartRecording(audio_path, ReplayCam::persistent_data_folder().string());
    }
}

void stop_recording(const std::string& audio_path) {
    if (ReplayCam* camera = recorder()) {
        camera->StopRecording(audio_path, ReplayCam::persistent_data_folder().string(),
                              camera->CurrentFileName);
    }
}

// The message is not used; ReplayCam does the work of leaving the export.
void fail(const std::string&) {
    if (ReplayCam* camera = recorder()) {
        camera->fail_export();
    }
}

}  // namespace

void hand_over_fast_transition(const transitionDataExport& record) {
    ApplyFastTransition* exporter = ApplyFastTransition::instance.get();
    if (!exporter) {
        log("Fast Transition Export Error === no fast-transition exporter in this scene");
        fail("");
        return;
    }
    FastTransitionStage& stage = exporter->stage;
    // Without the scene controller the stage keeps the parts it already has.
    if (ApplyExportSetting* scene = ApplyExportSetting::instance.get()) {
        stage._VideoParent = scene->_VideoParent;
        stage.Layers = scene->Layers;
        stage.MainLoader = scene->MainLoader;
        stage._Percentage = scene->_Percentage;
        stage.Loader = scene->Loader;
    }
    // The callbacks go in before TransitionData, so the exporter has them from its first step.
    stage.start_recording = start_recording;
    stage.stop_recording = stop_recording;
    stage.fail = fail;
    exporter->TransitionData(record);
}

}  // namespace tavo
