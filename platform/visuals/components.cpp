#include <algorithm>
#include <cmath>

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
        .field("fitting", &Image::fitting);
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
        .field("blurRadius", &RawImage::blurRadius);
}

void Text::describe(Describer<Text>& d) {
    d.field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("color", &Text::color)
        .field("alignment", &Text::alignment)
        .field("wrap", &Text::wrap)
        .field("font", &Text::font)
        .field("fontAsset", &Text::fontAsset);
}

void RichText::describe(Describer<RichText>& d) {
    d.field("text", &RichText::text)
        .field("fontSize", &RichText::fontSize)
        .field("color", &RichText::color)
        .field("alignment", &RichText::alignment)
        .field("wrap", &RichText::wrap)
        .field("font", &RichText::font)
        .field("fontAsset", &RichText::fontAsset);
}

void Button::describe(Describer<Button>& d) {
    d.field("interactable", &Button::interactable)
        .field("normalColor", &Button::normalColor)
        .field("disabledColor", &Button::disabledColor)
        .field("targetGraphic", &Button::targetGraphic);
}

void Button::LateUpdate() {
    if (Image* graphic = targetGraphic.get()) {
        graphic->color = interactable ? normalColor : disabledColor;
    }
}

bool Button::Press() {
    if (!interactable || !active_and_enabled() || !onClick) {
        return false;
    }
    // A copy: the press may destroy the button (a catalogue rebuilt from its own button).
    std::function<void()> call = onClick;
    call();
    return true;
}

void HorizontalLayoutGroup::describe(Describer<HorizontalLayoutGroup>& d) {
    d.field("paddingLeft", &HorizontalLayoutGroup::paddingLeft)
        .field("spacing", &HorizontalLayoutGroup::spacing);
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
}

void Slider::describe(Describer<Slider>& d) {
    d.field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("value", &Slider::value)
        .field("wholeNumbers", &Slider::wholeNumbers)
        .field("fillRect", &Slider::fillRect)
        .field("handleRect", &Slider::handleRect);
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
        .field("interactable", &Toggle::interactable);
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
