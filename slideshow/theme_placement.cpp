/*
 * Puts a slideshow theme on screen and takes it off again, with ShowToast's showPreview as the
 * shared record of which copy is shown. place_shown_theme copies the template through place_theme,
 * records the copy and picks its variant; remove_shown_theme destroys the recorded copy. Failures
 * to copy or destroy are logged instead of thrown.
 */
#include "slideshow/theme_placement.hpp"

#include "app/show_toast.hpp"
#include "platform/archive/object_template.hpp"
#include "platform/core/log.hpp"
#include "slideshow/bw_theme_image_loop.hpp"

namespace tavo {

GameObject* place_theme(Engine& engine, Object* theme_template, const std::string& failure_prefix) {
    // The cast gives null for a null template and for an object of another kind, so both are
    // logged as "no theme".
    auto* source = dynamic_cast<ObjectTemplate*>(theme_template);
    Scene* scene = engine.active_scene();
    if (!source || !scene) {
        engine.log().write(failure_prefix + (source ? "no scene to place it in" : "no theme"));
        return nullptr;
    }
    try {
        return &source->instantiate(*scene, Vec3{}, Vec3{}, engine.find_object(theme_parent_name));
    } catch (const std::exception& failure) {
        engine.log().write(failure_prefix + failure.what());
        return nullptr;
    }
}

GameObject* place_shown_theme(Engine& engine, const std::string& failure_prefix) {
    ShowToast* toast = ShowToast::instance.get();
    if (!toast) {
        engine.log().write(failure_prefix + "no state record");
        return nullptr;
    }
    GameObject* made = place_theme(engine, toast->SpamMovieTheme.get(), failure_prefix);
    // Stored even when null, so a failed placement leaves no older theme recorded. An earlier
    // theme is not destroyed here; call remove_shown_theme first.
    toast->showPreview = made;
    if (made) {
        show_theme_variant(*made, toast->videoSizeNumber);
    }
    return made;
}

void show_theme_variant(GameObject& theme, int index) {
    if (BWThemeImageLoop* story = BWThemeImageLoop::of(&theme)) {
        story->show_variant(index);
    }
}

void remove_shown_theme(Engine& engine, const std::string& failure_prefix) {
    ShowToast* toast = ShowToast::instance.get();
    if (!toast) {
        return;
    }
    try {
        if (GameObject* shown = toast->showPreview.get()) {
            engine.destroy(*shown);
        }
    } catch (const std::exception& failure) {
        engine.log().write(failure_prefix + failure.what());
    }
    // Cleared after a failed destroy too.
    toast->showPreview.reset();
}

bool in_preview_scene(Engine& engine) {
    Scene* scene = engine.active_scene();
    return scene && scene->name() == "_PreviewScreen";
}

}  // namespace tavo
