#pragma once
// Placing the slideshow theme: a copy of its template at the origin under the scene object
// "PhotoslideshowTheme", with its variant shown; and removing the one on screen.
#include <string>

#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"

namespace tavo {

// The scene object themes are placed under.
inline constexpr const char* theme_parent_name = "PhotoslideshowTheme";

// A copy of `theme_template` (an object template) in the active scene, at the origin with no
// rotation, under "PhotoslideshowTheme" (its own local placement kept); null with
// "<failure_prefix><reason>" logged.
GameObject* place_theme(Engine& engine, Object* theme_template, const std::string& failure_prefix);
// The same, shown as ShowToast.showPreview with the variant of ShowToast.videoSizeNumber.
GameObject* place_shown_theme(Engine& engine, const std::string& failure_prefix);
// Shows only the variant `index` when the theme is a story theme.
void show_theme_variant(GameObject& theme, int index);
// Destroys ShowToast.showPreview when there is one; a failure is logged with the prefix.
void remove_shown_theme(Engine& engine, const std::string& failure_prefix);
// Whether the running scene is the preview scene.
bool in_preview_scene(Engine& engine);

}  // namespace tavo
