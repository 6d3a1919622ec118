#pragma once
// What the recorder needs of the export scene's controller, reached without depending on it:
// the controller fills these while its scene lives and clears them when it goes. Every entry
// may be empty; the recorder then falls back as each reader says.
#include <functional>

#include "platform/core/object.hpp"
#include "platform/sound/sound.hpp"
#include "platform/visuals/camera.hpp"

namespace tavo {

struct ExportSceneLink {
    // The export's song player (`_Audio`).
    std::function<AudioSource*()> song_player;
    // The song clip to record (`_TavoClip`).
    std::function<AudioClip*()> song_clip;
    // The scene's main camera, the one recorded (`_MainCamera`).
    std::function<Camera*()> main_camera;
    // Hides the scene's loading panel (`_LoadingPanel`).
    std::function<void()> hide_loading_panel;

    static inline ExportSceneLink* current = nullptr;
};

}  // namespace tavo
