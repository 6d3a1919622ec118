#pragma once
// What the slideshow asks of the preview and the export, which sit above it: each fills its part
// when its scene controller wakes (an engine service, kept across scenes). A part left empty does
// nothing, so the slideshow runs in any scene.
#include <functional>
#include <string>

#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"

namespace tavo {

struct SlideshowLinks {
    // The preview's controls.
    std::function<GameObject*()> loading_panel;
    std::function<GameObject*()> replay_button;
    // The mode buttons, settings, layer and (when asked) favourite buttons go while a slideshow
    // is built.
    std::function<void(bool favourite_too)> hide_mode_buttons;
    // The seek bar: stop counting, count a play-through of so many seconds, show it complete.
    std::function<void()> stop_seek_bar;
    std::function<void(float seconds)> start_seek_bar;
    std::function<void()> complete_seek_bar;

    // The export's recorder, progress display and watermark.
    std::function<void(const std::string& audio_path)> start_recording;
    std::function<void()> stop_recording;
    std::function<void(float seconds)> start_progress;
    std::function<void(const std::string& position)> place_watermark;

    static SlideshowLinks& of(Engine& engine) { return engine.service_or_make<SlideshowLinks>(); }
};

}  // namespace tavo
