/*
 * Adds the component types of cameras, canvases, UI and world rendering to the given registry in
 * one call. PersistentCall has no entry because it is a plain value stored inside controls, while
 * the UI and world classes listed are Behaviours.
 */
#include "platform/visuals/visual_types.hpp"

#include "platform/visuals/camera.hpp"
#include "platform/visuals/canvas.hpp"
#include "platform/visuals/ui_components.hpp"
#include "platform/visuals/world_renderers.hpp"

namespace tavo {

void register_visual_types(TypeRegistry& types) {
    types.add<Camera>();
    types.add<Canvas>();
    types.add<CanvasScaler>();
    types.add<Image>();
    types.add<RawImage>();
    types.add<Text>();
    types.add<RichText>();
    types.add<Button>();
    types.add<Slider>();
    types.add<Toggle>();
    types.add<HorizontalLayoutGroup>();
    types.add<ScrollRect>();
    types.add<RectMask2D>();
    types.add<UIGradient>();
    types.add<UIToneEffect>();
    types.add<SpriteRenderer>();
    types.add<LineRenderer>();
    types.add<Light2D>();
    types.add<Light>();
    types.add<LensFlare>();
}

}  // namespace tavo
