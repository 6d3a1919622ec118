#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/core/log.hpp"

#include "platform/visuals/camera.hpp"
#include "platform/visuals/canvas.hpp"
#include "platform/visuals/ui_components.hpp"
#include "platform/visuals/world_renderers.hpp"

namespace tavo {

void Camera::describe(Describer<Camera>& d) {
    using C = Camera;
    d.field("targetTexture", &C::targetTexture)
        .field("depth", &C::depth)
        .field("cullingMask", &C::cullingMask)
        .field("clearFlags", &C::clearFlags)
        .field("backgroundColor", &C::backgroundColor)
        .field("orthographic", &C::orthographic)
        .field("orthographicSize", &C::orthographicSize)
        .field("fieldOfView", &C::fieldOfView)
        .field("nearClipPlane", &C::nearClipPlane)
        .field("farClipPlane", &C::farClipPlane);
}

void Canvas::describe(Describer<Canvas>& d) {
    d.field("renderMode", &Canvas::renderMode)
        .field("worldCamera", &Canvas::worldCamera)
        .field("sortingOrder", &Canvas::sortingOrder)
        .field("planeDistance", &Canvas::planeDistance);
}

void CanvasScaler::describe(Describer<CanvasScaler>& d) {
    d.field("uiScaleMode", &CanvasScaler::uiScaleMode)
        .field("scaleFactor", &CanvasScaler::scaleFactor)
        .field("referenceResolution", &CanvasScaler::referenceResolution)
        .field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
}

float CanvasScaler::scale_for(int width, int height) const {
    if (uiScaleMode != scale_with_screen_size || referenceResolution.x <= 0 ||
        referenceResolution.y <= 0 || width <= 0 || height <= 0) {
        return scaleFactor > 0 ? scaleFactor : 1;
    }
    // Blends the width and height ratios in log space, so 2x wider and 2x taller balance.
    float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    float by_width = std::log2(static_cast<float>(width) / referenceResolution.x);
    float by_height = std::log2(static_cast<float>(height) / referenceResolution.y);
    return std::exp2(by_width + (by_height - by_width) * match);
}

void Image::describe(Describer<Image>& d) {
    d.field("sprite", &Image::sprite)
        .field("color", &Image::color)
        .field("material", &Image::material)
        .field("type", &Image::type)
        .field("fillMethod", &Image::fillMethod)
        .field("fillOrigin", &Image::fillOrigin)
        .field("fillAmount", &Image::fillAmount)
        .field("fillClockwise", &Image::fillClockwise)
        .field("preserveAspect", &Image::preserveAspect)
        .field("fitting", &Image::fitting)
        .field("raycastTarget", &Image::raycastTarget);
}

int Image::fitting_shown() const {
    return fitting == stretch && preserveAspect ? fit_inside : fitting;
}

void RawImage::describe(Describer<RawImage>& d) {
    d.field("texture", &RawImage::texture)
        .field("color", &RawImage::color)
        .field("material", &RawImage::material)
        .field("uvPosition", &RawImage::uvPosition)
        .field("uvSize", &RawImage::uvSize)
        .field("fitting", &RawImage::fitting)
        .field("blurRadius", &RawImage::blurRadius)
        .field("raycastTarget", &RawImage::raycastTarget);
}

void Text::describe(Describer<Text>& d) {
    d.field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("color", &Text::color)
        .field("alignment", &Text::alignment)
        .field("wrap", &Text::wrap)
        .field("font", &Text::font)
        .field("fontAsset", &Text::fontAsset)
        .field("raycastTarget", &Text::raycastTarget);
}

void RichText::describe(Describer<RichText>& d) {
    d.field("text", &RichText::text)
        .field("fontSize", &RichText::fontSize)
        .field("color", &RichText::color)
        .field("alignment", &RichText::alignment)
        .field("wrap", &RichText::wrap)
        .field("font", &RichText::font)
        .field("fontAsset", &RichText::fontAsset)
        .field("raycastTarget", &RichText::raycastTarget);
}

void PersistentCall::describe(Describer<PersistentCall>& d) {
    d.field("target", &PersistentCall::target)
        .field("method", &PersistentCall::method)
        .field("argument", &PersistentCall::argument);
}

void run_calls(const std::vector<PersistentCall>& calls, const std::string& value) {
    // A copy: a call may destroy the control that holds the list.
    const std::vector<PersistentCall> running = calls;
    for (const PersistentCall& call : running) {
        GameObject* target = call.target.get();
        const std::string text = call.argument.empty() ? value : call.argument;
        bool reached = false;
        if (target) {
            for (std::size_t i = 0; i < target->components().size(); ++i) {
                Component* component = target->components()[i].get();
                const MethodInfo* method =
                    component->alive() ? component->type().method(call.method) : nullptr;
                if (!method) {
                    continue;
                }
                reached = true;
                try {
                    method->call(component->type().self_of(component), text);
                } catch (const std::exception& failure) {
                    log(std::string(component->type().short_name()) + "." + call.method +
                        " failed: " + failure.what());
                }
            }
        }
        if (!reached) {
            log("UI call " + call.method + " reaches no component" +
                (target ? " of '" + target->name() + "'" : std::string()) + "; skipped");
        }
    }
}

void Button::describe(Describer<Button>& d) {
    d.field("interactable", &Button::interactable)
        .field("normalColor", &Button::normalColor)
        .field("highlightedColor", &Button::highlightedColor)
        .field("pressedColor", &Button::pressedColor)
        .field("disabledColor", &Button::disabledColor)
        .field("targetGraphic", &Button::targetGraphic)
        .field("clickCalls", &Button::clickCalls);
}

Color Button::state_color() const {
    if (!interactable) {
        return disabledColor;
    }
    if (held && hovered) {
        return pressedColor;
    }
    return hovered ? highlightedColor : normalColor;
}

void Button::LateUpdate() {
    if (Image* graphic = targetGraphic.get()) {
        graphic->color = state_color();
    }
}

bool Button::Press() {
    if (!interactable || !active_and_enabled() || (!onClick && clickCalls.empty())) {
        return false;
    }
    // Copies: the press may destroy the button (a catalogue rebuilt from its own button).
    std::function<void()> call = onClick;
    run_calls(clickCalls);
    if (call) {
        call();
    }
    return true;
}

void HorizontalLayoutGroup::describe(Describer<HorizontalLayoutGroup>& d) {
    d.field("paddingLeft", &HorizontalLayoutGroup::paddingLeft)
        .field("spacing", &HorizontalLayoutGroup::spacing)
        .field("fitContentWidth", &HorizontalLayoutGroup::fitContentWidth);
}

void HorizontalLayoutGroup::LateUpdate() {
    float x = paddingLeft;
    for (const auto& child : game_object().children()) {
        if (!child->alive() || !child->active_self() || !child->has_rect) {
            continue;
        }
        RectLayout& rect = child->rect;
        float width = rect.size_delta.x * child->transform.local_scale.x;
        rect.anchor_min = {0, 0.5f};
        rect.anchor_max = {0, 0.5f};
        rect.anchored_position = {x + width * rect.pivot.x, 0};
        x += width + spacing;
    }
    if (fitContentWidth) {
        float row = x > paddingLeft ? x - spacing : x;
        game_object().rect.size_delta.x = row + paddingLeft;
    }
}

void Slider::describe(Describer<Slider>& d) {
    d.field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("value", &Slider::value)
        .field("wholeNumbers", &Slider::wholeNumbers)
        .field("fillRect", &Slider::fillRect)
        .field("handleRect", &Slider::handleRect)
        .field("interactable", &Slider::interactable)
        .field("valueChangedCalls", &Slider::valueChangedCalls);
}

float Slider::normalized_value() const {
    if (maxValue == minValue) {
        return 0;
    }
    return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::set_value(float new_value) {
    float low = std::min(minValue, maxValue), high = std::max(minValue, maxValue);
    value = std::clamp(wholeNumbers ? std::round(new_value) : new_value, low, high);
}

bool Slider::move_to(float normalized) {
    if (!interactable || !active_and_enabled() || !std::isfinite(normalized)) {
        return false;
    }
    float before = value;
    set_value(minValue + (maxValue - minValue) * std::clamp(normalized, 0.0f, 1.0f));
    if (value == before) {
        return false;
    }
    std::ostringstream text;
    text << value;
    std::function<void(float)> listener = onValueChanged;
    run_calls(valueChangedCalls, text.str());
    if (listener) {
        listener(value);
    }
    return true;
}

void Slider::LateUpdate() {
    float at = normalized_value();
    if (GameObject* fill = fillRect.get()) {
        fill->rect.anchor_min.x = 0;
        fill->rect.anchor_max.x = at;
    }
    if (GameObject* handle = handleRect.get()) {
        handle->rect.anchor_min.x = at;
        handle->rect.anchor_max.x = at;
    }
}

void Toggle::describe(Describer<Toggle>& d) {
    d.field("isOn", &Toggle::isOn)
        .field("graphic", &Toggle::graphic)
        .field("interactable", &Toggle::interactable)
        .field("valueChangedCalls", &Toggle::valueChangedCalls);
}

bool Toggle::Press() {
    if (!interactable || !active_and_enabled()) {
        return false;
    }
    isOn = !isOn;
    std::function<void(bool)> listener = onValueChanged;
    run_calls(valueChangedCalls, isOn ? "1" : "0");
    if (listener) {
        listener(isOn);
    }
    return true;
}

void ScrollRect::describe(Describer<ScrollRect>& d) {
    d.field("content", &ScrollRect::content)
        .field("horizontal", &ScrollRect::horizontal)
        .field("vertical", &ScrollRect::vertical)
        .field("scrollSensitivity", &ScrollRect::scrollSensitivity);
}

bool ScrollRect::scroll_by(Vec2 delta, Vec2 view_size) {
    GameObject* moved = content.get();
    if (!moved || !moved->has_rect) {
        return false;
    }
    // The content's edge comes from its anchors, offset, pivot and scale inside the view.
    bool changed = false;
    auto move_axis = [&](int axis, bool allowed, float by, float view_size) {
        RectLayout& rect = moved->rect;
        float anchor_min = axis == 0 ? rect.anchor_min.x : rect.anchor_min.y;
        float anchor_max = axis == 0 ? rect.anchor_max.x : rect.anchor_max.y;
        float size_delta = axis == 0 ? rect.size_delta.x : rect.size_delta.y;
        float pivot = axis == 0 ? rect.pivot.x : rect.pivot.y;
        float scale = axis == 0 ? moved->transform.local_scale.x : moved->transform.local_scale.y;
        float& offset = axis == 0 ? rect.anchored_position.x : rect.anchored_position.y;
        float size = ((anchor_max - anchor_min) * view_size + size_delta) * scale;
        if (!allowed || by == 0 || !(size > view_size)) {
            return;
        }
        // Where the content's low edge is, from the view's low edge, for an offset.
        float anchored_pivot =
            anchor_min * view_size + (anchor_max - anchor_min) * view_size * pivot;
        float low_edge = anchored_pivot + offset - pivot * size;
        float wanted = std::clamp(low_edge + by, view_size - size, 0.0f);
        if (wanted != low_edge) {
            offset += wanted - low_edge;
            changed = true;
        }
    };
    move_axis(0, horizontal, delta.x, view_size.x);
    move_axis(1, vertical, delta.y, view_size.y);
    return changed;
}

void Toggle::LateUpdate() {
    if (GameObject* check = graphic.get(); check && check->active_self() != isOn) {
        check->set_active(isOn);
    }
}

void UIGradient::describe(Describer<UIGradient>& d) {
    d.field("color1", &UIGradient::color1)
        .field("color2", &UIGradient::color2)
        .field("offset", &UIGradient::offset)
        .field("offset2d", &UIGradient::offset2d)
        .field("rotation", &UIGradient::rotation);
}

void UIToneEffect::describe(Describer<UIToneEffect>& d) {
    d.field("toneMode", &UIToneEffect::toneMode).field("toneLevel", &UIToneEffect::toneLevel);
}

void SpriteRenderer::describe(Describer<SpriteRenderer>& d) {
    d.field("sprite", &SpriteRenderer::sprite)
        .field("color", &SpriteRenderer::color)
        .field("material", &SpriteRenderer::material)
        .field("sortingOrder", &SpriteRenderer::sortingOrder)
        .field("flipX", &SpriteRenderer::flipX)
        .field("flipY", &SpriteRenderer::flipY);
}

void LineRenderer::describe(Describer<LineRenderer>& d) {
    d.field("positions", &LineRenderer::positions)
        .field("width", &LineRenderer::width)
        .field("color", &LineRenderer::color)
        .field("useWorldSpace", &LineRenderer::useWorldSpace)
        .field("sortingOrder", &LineRenderer::sortingOrder);
}

void Light2D::describe(Describer<Light2D>& d) {
    d.field("color", &Light2D::color)
        .field("intensity", &Light2D::intensity)
        .field("pointOuterRadius", &Light2D::pointOuterRadius);
}

void Light::describe(Describer<Light>& d) {
    d.field("color", &Light::color)
        .field("intensity", &Light::intensity)
        .field("range", &Light::range);
}

void LensFlare::describe(Describer<LensFlare>& d) {
    d.field("brightness", &LensFlare::brightness).field("color", &LensFlare::color);
}

}  // namespace tavo
