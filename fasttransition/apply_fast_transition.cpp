/*
 * Rebuilds a fast transition in the export scene and times its recording. TransitionData stores
 * the record and starts transition_task, which loads the scene from the open archive, fills in the
 * photos, starts the progress count, then the recording, then the song. From there Update drives
 * everything by frame time: it loops the song, shows the percentage and, once the animation's
 * length has passed, stops the recording and closes the archive. If the scene cannot be made,
 * stage.fail is called and recording never starts.
 */
#include "fasttransition/apply_fast_transition.hpp"

#include <algorithm>
#include <cmath>

#include "app/export_controller.hpp"
#include "fasttransition/song_loop.hpp"
#include "fasttransition/transition_scene.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"

namespace tavo {

void ApplyFastTransition::describe(Describer<ApplyFastTransition>& d) {
    d.TAVO_FIELD(TransitionParent)
        .TAVO_FIELD(CurrentFastTransition)
        .TAVO_FIELD(_CurrentTemplateData)
        .TAVO_FIELD(_FastTransitionAudio)
        .TAVO_FIELD(_myClip)
        .TAVO_FIELD(isSoundPlaying)
        .TAVO_FIELD(CurrentSoundTime)
        .TAVO_FIELD(TotalSecond)
        .TAVO_FIELD(CurrentSecond)
        .TAVO_FIELD(CurrentTimer)
        .TAVO_FIELD(startTimeCalculation);
}

void ApplyFastTransition::Awake() {
    instance = this;
}

void ApplyFastTransition::OnDestroy() {
    // Clears the shared reference only if it still points here, so a newer component that took it
    // over in Awake keeps it.
    if (instance.get() == this) {
        instance.reset();
    }
}

void ApplyFastTransition::TransitionData(const transitionDataExport& LoadTransitionData) {
    FastTransitionData = LoadTransitionData;
    try {
        AudioSource& player = *_FastTransitionAudio;
        player.Pause();
        player.clip = Ref<AudioClip>(dynamic_cast<AudioClip*>(FastTransitionData.AudioClip.get()));
    } catch (const std::exception& failure) {
        // A failure to prepare the player is only logged; the transition is built all the same,
        // and PlaySound sets the clip again later.
        log(std::string("Fast Transition Export Error === ") + failure.what());
    }
    start_task("LoadTransition", transition_task(FastTransitionData.TransitionBundle,
                                                 FastTransitionData.TransitionPrefabName));
}

// Both parameters are taken by value, so the task keeps its own copies across its waits even if
// FastTransitionData is replaced meanwhile.
Task ApplyFastTransition::transition_task(Ref<Object> bundle, std::string name) {
    co_await next_frame();
    // Kept before anything can fail, since unload_archive closes the archive through this
    // reference.
    CurrentFastTransition = bundle;
    auto* archive = dynamic_cast<AssetArchive*>(bundle.get());
    GameObject* made = nullptr;
    if (archive) {
        TemplateRequest loading = archive->load_template_async(name);
        co_await wait_for(loading);
        made = copy_at_origin(engine(), loading, "Fast Transition Export Error === ");
    }
    if (!made) {
        // Nothing is recorded: the export ends without a video.
        std::string reason = archive ? "the transition \"" + name + "\" cannot be made"
                                     : std::string("the transition archive is not open");
        log("Fast Transition Export Error === " + reason);
        if (stage.fail) {
            stage.fail(reason);
        }
        co_return;
    }
    TransitionScene::place(*made, TransitionParent.get());
    _CurrentTemplateData = made->get_component<TemplateData>();
    ExportController* state = ExportController::instance.get();
    if (TemplateData* data = _CurrentTemplateData.get()) {
        TransitionScene scene(*data);
        scene.show_only(FastTransitionData.Size);
        // The size and photos come from ExportController, where the preview left them; without it
        // the scene is recorded with the pictures it was made with.
        if (state) {
            scene.put_photos_in(state->CurrentSize, state->_FastTransitionUserImages);
        }
    }
    for (GameObject* hidden : {stage._VideoParent.get(), stage.Layers.get()}) {
        if (hidden) {
            hidden->set_active(false);
        }
    }
    if (GameObject* loader = stage.MainLoader.get()) {
        loader->set_active(true);
    }
    StartSeekBaars(FastTransitionData.TotalVideoLength);
    if (AudioSource* player = _FastTransitionAudio.get()) {
        // The recording listens to the player, which plays only while its object is shown.
        player->game_object().set_active(true);
    }
    // The recorder is started before PlaySound, so the song's start falls after the start of the
    // recording.
    if (stage.start_recording) {
        stage.start_recording(state ? state->_FastTransitionAudioPath : std::string(),
                              _FastTransitionAudio.get());
    }
    PlaySound();
}

// CurrentSecond counts down from the total while CurrentTimer counts up from zero; Update does
// nothing with either until startTimeCalculation is set.
void ApplyFastTransition::StartSeekBaars(float _TotalLength) {
    TotalSecond = CurrentSecond = _TotalLength;
    CurrentTimer = 0;
    startTimeCalculation = true;
}

void ApplyFastTransition::PlaySound() {
    try {
        _FastTransitionAudio->clip =
            Ref<AudioClip>(dynamic_cast<AudioClip*>(FastTransitionData.AudioClip.get()));
    } catch (const std::exception&) {
    }
    SongLoop(isSoundPlaying, CurrentSoundTime)
        .play(_FastTransitionAudio, FastTransitionData.AudioStartTime);
}

void ApplyFastTransition::StopSound() {
    SongLoop::stop(_FastTransitionAudio);
}

void ApplyFastTransition::Update() {
    const float step = static_cast<float>(engine().time().delta_time);
    // The song loop runs independently of the progress count, so a span shorter than the animation
    // restarts as often as needed.
    if (SongLoop(isSoundPlaying, CurrentSoundTime).run_out(FastTransitionData.AudioEndTime, step)) {
        PlaySound();
    }
    if (!startTimeCalculation) {
        return;
    }
    CurrentSecond -= step;
    CurrentTimer += step;
    int percent = 100;
    if (TotalSecond > 0) {
        // With a total of 8 seconds and 6 left, this gives (8 - 6) * 100 / 8 = 25, shown as "25%"
        // and a fill of 0.25. A total of zero skips the division and shows 100.
        percent = static_cast<int>((TotalSecond - CurrentSecond) * 100 / TotalSecond);
    }
    // The last frame usually steps past the total, which would otherwise show more than 100
    // percent.
    percent = std::clamp(percent, 0, 100);
    if (Text* label = stage._Percentage.get()) {
        label->text = std::to_string(percent) + "%";
    }
    if (Image* fill = stage.Loader.get()) {
        fill->fillAmount = static_cast<float>(percent) / 100;
    }
    if (CurrentTimer > TotalSecond) {
        // Both flags are cleared before the recorder is told to stop, so the stop is issued once
        // and the song is not restarted by later frames.
        startTimeCalculation = false;
        isSoundPlaying = false;
        if (stage.stop_recording) {
            ExportController* state = ExportController::instance.get();
            stage.stop_recording(state ? state->_FastTransitionAudioPath : std::string());
        }
        unload_archive();
    }
}

void ApplyFastTransition::unload_archive() {
    try {
        if (auto* archive = dynamic_cast<AssetArchive*>(CurrentFastTransition.get())) {
            archive->close(ArchiveClose::destroy_objects);
        }
    } catch (const std::exception&) {
    }
    // The references are dropped even when closing throws, so neither this component nor
    // ExportController keeps pointing at the archive.
    CurrentFastTransition.reset();
    if (ExportController* state = ExportController::instance.get()) {
        state->_CurrentFastTransitionBundle.reset();
    }
}

}  // namespace tavo
