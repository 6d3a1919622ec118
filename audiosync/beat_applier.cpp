/*
 * Moves slider values from the preview into the synchronizers by way of the ExportController
 * record. The controller methods first store the slider's value in the record and then apply it to
 * what the preview shows: the particle template, the filter and the transition. The apply methods
 * take the threshold from the record and not from the slider, so code that reaches them through
 * TemplateBeats gets the last value set. During an export the sliders are left alone and the
 * recorded values are used.
 */
#include "audiosync/beat_applier.hpp"

#include <exception>
#include <string>

#include "app/export_controller.hpp"
#include "app/peer_finder.hpp"
#include "audiosync/synchronizers.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/visuals/ui_components.hpp"
#include "template/filter_data.hpp"
#include "template/multiple_image_manager.hpp"

namespace tavo {

// The folders below reach the beat settings through `TemplateBeats`.
const PeerOf<TemplateBeats, BeatApplier> beat_settings_peer;

namespace {

ExportController& state() {
    return *ExportController::instance;
}
PreviewEditor& preview() {
    return peer<PreviewEditor>();
}

// Null when the shown template has no ParticleData, so callers test the result before use.
ParticleData* current_particle_data() {
    return preview().part(PreviewPart::shown_template)->get_component<ParticleData>();
}

}  // namespace

void BeatApplier::describe(Describer<BeatApplier>& d) {
    d.method("BeatsController", &BeatApplier::BeatsController,
             "reads the beat slider and gives its threshold to the template's synchronizers")
        .method("SimulationControl", &BeatApplier::SimulationControl,
                "reads the simulation slider and gives its speed to the template's particles");
}

void BeatApplier::Awake() {
    instance = this;
}

float BeatApplier::beats_value() {
    // The magnitude is taken on reading too, so a recorded -12 still gives a threshold of 12.
    return std::abs(state()._beatsValue);
}

void BeatApplier::BeatsController() {
    try {
        // The export scene has no sliders: there the values the user last set stand.
        if (!state().IsExport) {
            state()._beatsValue = std::abs(preview().beat_slider()->value);
        }
    } catch (const std::exception& failure) {
        log(failure.what());
    }
    // The export scene's own template object is not reachable from here yet; there the
    // thresholds are set by the task that places the template.
    try {
        // Template, filter and transition each have a try block of their own, so an exception
        // thrown for one does not keep the next from getting its threshold.
        if (!state().IsExport) {
            if (ParticleData* data = current_particle_data()) {
                ApplyBeatSettingForParticles(*data);
            }
        }
    } catch (const std::exception&) {
    }
    try {
        if (!state().IsExport) {
            ApplyingBeatSettingForTheme(
                *preview().part(PreviewPart::shown_filter)->get_component<FilterData>());
        }
    } catch (const std::exception&) {
    }
    // The theme walk throws on an empty entry and ends here; lists visited before that entry keep
    // their new threshold.
    try {
        if (!state().IsExport) {
            ApplyingBeatSettingForMultipleTheme(*preview()
                                                     .part(PreviewPart::shown_transition)
                                                     ->get_component<MultipleImageManager>());
        }
    } catch (const std::exception&) {
    }
}

void BeatApplier::ApplyBeatSettingForParticles(ParticleData& data) {
    try {
        const ParticleSynchronizablePlugins& lists = data._SynchronizablePlugins;
        // Read once, so all thirteen lists get the same threshold even though they are walked one
        // after another.
        float beats = beats_value();
        // The loop runs over pointers, so the component lists themselves are not copied into the
        // initializer list.
        for (const ComponentList* list :
             {&lists._SynchronizeParticle, &lists._SynchronizeParticleNoice,
              &lists._SynchronizeColors, &lists._SynchronizeImageFill, &lists._SynchronizeLight,
              &lists._SynchronizeScale, &lists._SynchronizeVibration,
              &lists._SynchronizeUiEffectToneMode, &lists._SynchronizeFlare,
              &lists._SynchronizeRotation, &lists._SynchronizePosition,
              &lists._SynchronizeParticleSize, &lists._SynchronizeUIGradient}) {
            apply_threshold(*list, beats);
        }
    } catch (const std::exception&) {
    }
}

void BeatApplier::SimulationControl() {
    try {
        if (ParticleData* data = current_particle_data()) {
            SimulationController(*data);
        }
    } catch (const std::exception&) {
    }
}

void BeatApplier::SimulationController(ParticleData& data) {
    try {
        if (!state().IsExport) {
            // Stored with its sign; the magnitude is taken where the value is used. If the slider
            // cannot be read, the failure is logged and the earlier value is applied.
            state()._sumulationValue = preview().simulation_slider()->value;
        }
    } catch (const std::exception& failure) {
        log(failure.what());
    }
    try {
        const ParticleSynchronizablePlugins& lists = data._SynchronizablePlugins;
        // Both loops share one try block: an empty entry in the speed list throws and the noise
        // list is then not reached.
        for (const Ref<Component>& entry : lists._SynchronizeParticle) {
            if (auto* particle = user_affected<SynchronizeParticle>(entry)) {
                particle->beatSimulation = std::abs(state()._sumulationValue);
            }
        }
        for (const Ref<Component>& entry : lists._SynchronizeParticleNoice) {
            if (auto* noise = user_affected<SynchronizeParticleNoice>(entry)) {
                noise->beatNoice =
                    std::abs(state().IsExport ? state()._sumulationValue
                                              : preview().simulation_slider()->value);
                float v = std::abs(state()._sumulationValue);
                // The same magnitude goes into all three components: a slider at -3 gives
                // beatNoice 3 and _beatNoice {3, 3, 3}.
                noise->_beatNoice = {v, v, v};
            }
        }
    } catch (const std::exception&) {
    }
}

}  // namespace tavo
