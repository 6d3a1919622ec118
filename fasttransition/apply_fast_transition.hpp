#pragma once
// The fast-transition exporter of the export scene: recreates the transition scene from the
// archive the preview left open, puts the same photos in, records it with the song looping over
// its span, shows the progress and stops the recording when the animation's length has passed.
#include <functional>
#include <string>
#include <string_view>

#include "fasttransition/transition_records.hpp"
#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/task.hpp"
#include "platform/sound/sound.hpp"
#include "platform/visuals/ui_components.hpp"
#include "template/template_records.hpp"

namespace tavo {

// What the exporter uses of the export scene it runs in; the export scene fills it when it
// hands the record over.
struct FastTransitionStage {
    Ref<GameObject> _VideoParent;
    Ref<GameObject> Layers;
    Ref<GameObject> MainLoader;
    Ref<Text> _Percentage;
    Ref<Image> Loader;
    // The recorder: starts recording the scene with the sound of `player`, and stops.
    std::function<void(const std::string& audio_path, AudioSource* player)> start_recording;
    std::function<void(const std::string& audio_path)> stop_recording;
    // Ends the export without a video when the transition cannot be rebuilt.
    std::function<void(const std::string& reason)> fail;
};

class ApplyFastTransition : public Behaviour<ApplyFastTransition> {
  public:
    static constexpr std::string_view type_name = "Tavo.FastTransition.ApplyFastTransition";
    static inline Ref<ApplyFastTransition> instance;

    Ref<GameObject> TransitionParent;
    Ref<Object> CurrentFastTransition;
    transitionDataExport FastTransitionData;
    Ref<TemplateData> _CurrentTemplateData;
    Ref<AudioSource> _FastTransitionAudio;
    Ref<AudioClip> _myClip;
    bool isSoundPlaying = false;
    float CurrentSoundTime = 0;
    float TotalSecond = 0;
    float CurrentSecond = 0;
    float CurrentTimer = 0;
    bool startTimeCalculation = false;

    FastTransitionStage stage;

    static void describe(Describer<ApplyFastTransition>& d);
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    void TransitionData(const transitionDataExport& LoadTransitionData);
    void StartSeekBaars(float _TotalLength);
    void PlaySound();
    void StopSound();

  private:
    Task transition_task(Ref<Object> bundle, std::string name);
    void unload_archive();
};

}  // namespace tavo
