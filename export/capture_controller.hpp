#pragma once
// Ends a beat-template export's recording once the export's song has stopped, once per scene.
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/sound/sound.hpp"

namespace tavo {

class CaptureController : public Behaviour<CaptureController> {
  public:
    static constexpr std::string_view type_name = "CaptureController";
    static inline Ref<CaptureController> instance;

    bool IsCapturing = false;
    bool isCapturedComplete = true;

    static void describe(Describer<CaptureController>& d);
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // The song player watched: the export scene's `_Audio` through ExportSceneLink, else the
    // recorder's `microphoneSource` (the same player in the export scene's data).
    AudioSource* song_player() const;
};

}  // namespace tavo
