#pragma once
// Small calls the template loader's steps share: host calls whose failures are dropped, the
// loading panel, and switching scene objects that may be absent.
#include <string>

#include "app/android_host.hpp"
#include "app/peer_finder.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "template/loader_peers.hpp"
#include "template/projector.hpp"

namespace tavo::loader {

inline void host_call(const std::string& method) {
    try {
        AndroidHost::Call(method, {""});
    } catch (const std::exception&) {
        // Footer calls around loads are best effort.
    }
}

inline void set_active(const Ref<GameObject>& object, bool active) {
    if (GameObject* each = object.get()) {
        each->set_active(active);
    }
}

inline void show_loading_panel(bool shown) {
    if (PreviewEditor* controller = find_peer<PreviewEditor>()) {
        set_active(controller->part(PreviewPart::loading_panel), shown);
    }
}

// Destroys what `shown` holds, if anything, and empties it; errors are ignored.
inline void destroy_shown(Engine& engine, Ref<GameObject>& shown) {
    try {
        if (GameObject* object = shown.get()) {
            engine.destroy(*object);
        }
    } catch (const std::exception&) {
    }
    shown.reset();
}

// Shows the preview projection of a size code (through the projection switch when the scene
// has one).
inline void switch_projection(const std::string& code) {
    if (PreviewProjection* switcher = find_peer<PreviewProjection>()) {
        switcher->PreviewLoader(code);
    } else if (Projector* projector = Projector::instance.get()) {
        projector->SelectSize(code);
    }
}

// Local position zero, both offsets zero, scale one, no rotation: the child fills its parent.
inline void place_under(GameObject& child, GameObject* parent) {
    child.set_parent(parent);
    child.transform.local_position = {};
    child.transform.local_rotation = {};
    child.transform.local_scale = {1, 1, 1};
    if (child.has_rect) {
        child.rect.anchored_position = {};
        child.rect.size_delta = {};
    }
}

}  // namespace tavo::loader
