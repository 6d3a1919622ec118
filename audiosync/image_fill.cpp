/*
 * Start spreads one threshold per object evenly up to 1, and Update compares them with the image's
 * fill each frame.
 */
#include "audiosync/image_fill.hpp"

#include "platform/visuals/ui_components.hpp"

namespace tavo {

void ImageFill::describe(Describer<ImageFill>& d) {
    d.TAVO_FIELD(_Object).TAVO_FIELD(_value);
}

void ImageFill::Start() {
    _value.clear();
    const auto count = static_cast<float>(_Object.size());
    for (std::size_t i = 0; i < _Object.size(); ++i) {
        // Four objects get 0.25, 0.5, 0.75 and 1.
        _value.push_back(1.0f / count * static_cast<float>(i + 1));
    }
}

void ImageFill::Update() {
    auto* image = get_component<Image>();
    if (!image) {
        return;
    }
    // Objects added after Start have no threshold and are left as they are.
    for (std::size_t i = 0; i < _Object.size() && i < _value.size(); ++i) {
        if (GameObject* object = _Object[i].get()) {
            bool on = _value[i] < image->fillAmount;
            if (object->active_self() != on) {
                object->set_active(on);
            }
        }
    }
}

}  // namespace tavo
