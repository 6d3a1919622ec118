#pragma once
// Carries the preview's two sliders into the synchronizers that take user settings: the beat
// slider's magnitude becomes their threshold, the simulation slider's magnitude the beat value
// of the particle-speed and particle-noise synchronizers.
#include <cmath>
#include <string_view>

#include "audiosync/sound_syncer.hpp"
#include "platform/core/component.hpp"
#include "template/loader_peers.hpp"
#include "template/template_records.hpp"

namespace tavo {

class BeatApplier : public Behaviour<BeatApplier>, public TemplateBeats {
  public:
    static constexpr std::string_view type_name = "Tavo.BeatApplier";
    static inline Ref<BeatApplier> instance;  // the most recently created one

    static void describe(Describer<BeatApplier>& d);
    void Awake() override;

    // Reads the beat slider, then sets the thresholds of the current template.
    void BeatsController();
    // Every user-affected synchronizer of the template's lists gets the slider's threshold;
    // a broken list ends the walk there.
    void ApplyBeatSettingForParticles(ParticleData& data) override;
    // The same over a theme's seven lists, for any record holding them; throws on a broken one.
    template <class Theme>
    void ApplyingBeatSettingForTheme(Theme& data) {
        apply_to_theme_lists(data);
    }
    template <class Theme>
    void ApplyingBeatSettingForMultipleTheme(Theme& data) {
        apply_to_theme_lists(data);
    }
    // The current template's particle synchronizers take the simulation slider.
    void SimulationControl();
    void SimulationController(ParticleData& data) override;

    // Sets the threshold of the user-affected synchronizers of one list, in list order. An empty
    // entry throws; one whose object is gone is passed over.
    template <class List>
    static void apply_threshold(const List& list, float beats) {
        for (const auto& entry : list) {
            if (SoundSyncer* synchronizer = user_affected(entry)) {
                synchronizer->Beats = beats;
            }
        }
    }

    // The entry's synchronizer as an S when it takes user settings. An empty entry throws.
    template <class S = SoundSyncer, class R>
    static S* user_affected(const Ref<R>& entry) {
        if (entry == Ref<R>()) {
            throw MissingReference("A synchronizer list holds an empty entry.");
        }
        auto* synchronizer = dynamic_cast<S*>(entry.get());
        return synchronizer && synchronizer->_IsAffectedToUserSetting ? synchronizer : nullptr;
    }

  private:
    static float beats_value();

    template <class Theme>
    static void apply_to_theme_lists(Theme& data) {
        float beats = beats_value();
        apply_threshold(data._SynchronizeColor, beats);
        apply_threshold(data._SynchronizeImageFill, beats);
        apply_threshold(data._SynchronizeLight, beats);
        apply_threshold(data._SynchronizeScales, beats);
        apply_threshold(data._SynchronizeVibration, beats);
        apply_threshold(data._SynchroniseFlare, beats);
        apply_threshold(data._SynchronizeUiEffectToneMode, beats);
    }
};

}  // namespace tavo
