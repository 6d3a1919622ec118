#pragma once
// The slideshow's part in the export: a start that plays the theme once more while the recorder
// records it, and the end of a movie theme, which ends the recording in the export and pauses the
// preview there.
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/task.hpp"

namespace tavo {

class SlideshowDataExport : public Behaviour<SlideshowDataExport> {
  public:
    static constexpr std::string_view type_name = "Tavo.SlideshowDataExport";
    static inline Ref<SlideshowDataExport> instance;

    Ref<GameObject> MainLoader;

    static void describe(Describer<SlideshowDataExport>& d);
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    Task start_after_a_moment();
};

class StopCapturing : public Behaviour<StopCapturing> {
  public:
    static constexpr std::string_view type_name = "Quillon.StopCapturing";
    static inline Ref<StopCapturing> instance;

    static void describe(Describer<StopCapturing>& d);
    void Awake() override;
    void OnDestroy() override;
    // Animation event at the end of a movie theme's last animation.
    void stopCaptur();
};

}  // namespace tavo
