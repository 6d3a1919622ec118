/*
 * Lists the stored fields of the scene and UI components and gives the controls their behaviour. A
 * toggle press or slider move changes the control's own state, then runs its stored calls through
 * run_calls and after them its code listener; a button does the same without a state of its own to
 * change. The look follows separately: LateUpdate copies the state into the colours, anchors or
 * active flags of other objects, so state set from code shows up too. Layout and scrolling place
 * objects by writing their rects.
 */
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
    d.TAVO_FIELD(targetTexture)
        .TAVO_FIELD(depth)
        .TAVO_FIELD(cullingMask)
        .TAVO_FIELD(clearFlags)
        .TAVO_FIELD(backgroundColor)
        .TAVO_FIELD(orthographic)
        .TAVO_FIELD(orthographicSize)
        .TAVO_FIELD(fieldOfView)
        .TAVO_FIELD(nearClipPlane)
        .TAVO_FIELD(farClipPlane);
}

void Canvas::describe(Describer<Canvas>& d) {
    d.TAVO_FIELD(renderMode)
        .TAVO_FIELD(worldCamera)
        .TAVO_FIELD(sortingOrder)
        .TAVO_FIELD(planeDistance);
}

void CanvasScaler::describe(Describer<CanvasScaler>& d) {
    d.TAVO_FIELD(uiScaleMode)
        .TAVO_FIELD(scaleFactor)
        .TAVO_FIELD(referenceResolution)
        .TAVO_FIELD(matchWidthOrHeight);
}

// Without scaling by screen size, or with a reference or target side that is not positive, the
// result is scaleFactor, or 1 when that is not positive either. This also keeps zero and negative
// ratios away from the logarithms below.
float CanvasScaler::scale_for(int width, int height) const {
    if (uiScaleMode != scale_with_screen_size || referenceResolution.x <= 0 ||
        referenceResolution.y <= 0 || width <= 0 || height <= 0) {
        return scaleFactor > 0 ? scaleFactor : 1;
    }
    // Blends the width and height ratios in log space, so 2x wider and 2x taller balance.
    float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // For a 1440 x 1280 target and a 720 x 1280 reference, by_width is 1 and by_height is 0. A
    // match of 0 then gives 2, a match of 1 gives 1, and 0.5 gives 2^0.5, about 1.41.
    float by_width = std::log2(static_cast<float>(width) / referenceResolution.x);
    float by_height = std::log2(static_cast<float>(height) / referenceResolution.y);
    return std::exp2(by_width + (by_height - by_width) * match);
}

void Image::describe(Describer<Image>& d) {
    d.TAVO_FIELD(sprite)
        .TAVO_FIELD(color)
        .TAVO_FIELD(material)
        .TAVO_FIELD(type)
        .TAVO_FIELD(fillMethod)
        .TAVO_FIELD(fillOrigin)
        .TAVO_FIELD(fillAmount)
        .TAVO_FIELD(fillClockwise)
        .TAVO_FIELD(preserveAspect)
        .TAVO_FIELD(fitting)
        .TAVO_FIELD(raycastTarget);
}

// preserveAspect counts only while fitting is left at stretch; any other fitting wins over it.
int Image::fitting_shown() const {
    return fitting == stretch && preserveAspect ? fit_inside : fitting;
}

void RawImage::describe(Describer<RawImage>& d) {
    d.TAVO_FIELD(texture)
        .TAVO_FIELD(color)
        .TAVO_FIELD(material)
        .TAVO_FIELD(uvPosition)
        .TAVO_FIELD(uvSize)
        .TAVO_FIELD(fitting)
        .TAVO_FIELD(blurRadius)
        .TAVO_FIELD(raycastTarget);
}

namespace {

// Plain and rich text keep the same stored settings, in the same order.
template <typename T>
void describe_text_settings(Describer<T>& d) {
    // T needs members with all of these names, so a field added here must exist in both Text and
    // RichText.
    d.TAVO_FIELD(text)
        .TAVO_FIELD(fontSize)
        .TAVO_FIELD(color)
        .TAVO_FIELD(alignment)
        .TAVO_FIELD(wrap)
        .TAVO_FIELD(font)
        .TAVO_FIELD(fontAsset)
        .TAVO_FIELD(raycastTarget);
}

}  // namespace

void Text::describe(Describer<Text>& d) {
    describe_text_settings(d);
}

void RichText::describe(Describer<RichText>& d) {
    describe_text_settings(d);
}

void PersistentCall::describe(Describer<PersistentCall>& d) {
    d.TAVO_FIELD(target).TAVO_FIELD(method).TAVO_FIELD(argument);
}

// Runs the calls in list order. Each one goes to every living component of its target that has a
// method of that name, not just to the first.
void run_calls(const std::vector<PersistentCall>& calls, const std::string& value) {
    // A copy: a call may destroy the control that holds the list.
    const std::vector<PersistentCall> running = calls;
    for (const PersistentCall& call : running) {
        GameObject* target = call.target.get();
        // An argument stored with the call wins over the control's value; the value is passed only
        // when the stored one is empty.
        const std::string text = call.argument.empty() ? value : call.argument;
        bool reached = false;
        if (target) {
            // Goes by index and asks for the size on each pass, because a called method may change
            // the target's components.
            for (std::size_t i = 0; i < target->components().size(); ++i) {
                Component* component = target->components()[i].get();
                const MethodInfo* method =
                    component->alive() ? component->type().method(call.method) : nullptr;
                if (!method) {
                    continue;
                }
                // Set before the call, so a method that throws is logged as failed and not also as
                // unreached.
                reached = true;
                try {
                    method->call(component->type().self_of(component), text);
                } catch (const std::exception& failure) {
                    log(std::string(component->type().short_name()) + "." + call.method +
                        " failed: " + failure.what());
                }
            }
        }
        // Covers both an absent target and a target on which no living component has the method;
        // the object's name is added only when there is one.
        if (!reached) {
            log("UI call " + call.method + " reaches no component" +
                (target ? " of '" + target->name() + "'" : std::string()) + "; skipped");
        }
    }
}

void Button::describe(Describer<Button>& d) {
    d.TAVO_FIELD(interactable)
        .TAVO_FIELD(normalColor)
        .TAVO_FIELD(highlightedColor)
        .TAVO_FIELD(pressedColor)
        .TAVO_FIELD(disabledColor)
        .TAVO_FIELD(targetGraphic)
        .TAVO_FIELD(clickCalls);
}

// Disabled comes first, whatever the pointer does. A held button shows the pressed colour only
// while the pointer is over it; with the pointer moved off, it goes back to normalColor.
Color Button::state_color() const {
    if (!interactable) {
        return disabledColor;
    }
    if (held && hovered) {
        return pressedColor;
    }
    return hovered ? highlightedColor : normalColor;
}

// Writes the colour on every pass, so a colour set directly on the target graphic does not last;
// change the button's state colours instead.
void Button::LateUpdate() {
    if (Image* graphic = targetGraphic.get()) {
        graphic->color = state_color();
    }
}

// True means the press was acted on. A button with neither a listener nor stored calls returns
// false, just like a disabled one. Stored calls run before onClick.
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
    d.TAVO_FIELD(paddingLeft).TAVO_FIELD(spacing).TAVO_FIELD(fitContentWidth);
}

// Lays the children out from left to right in list order. Inactive children and those without a
// rect take no room and leave no gap.
void HorizontalLayoutGroup::LateUpdate() {
    float x = paddingLeft;
    for (const auto& child : game_object().children()) {
        if (!child->alive() || !child->active_self() || !child->has_rect) {
            continue;
        }
        RectLayout& rect = child->rect;
        // Both anchors go to the middle of the left edge, so the position is measured from there
        // to the child's pivot. With paddingLeft 10, spacing 5 and two children 100 wide with
        // pivot 0.5, the positions are 60 and 165, and x ends at 220.
        float width = rect.size_delta.x * child->transform.local_scale.x;
        rect.anchor_min = {0, 0.5f};
        rect.anchor_max = {0, 0.5f};
        rect.anchored_position = {x + width * rect.pivot.x, 0};
        x += width + spacing;
    }
    if (fitContentWidth) {
        // Takes off the spacing added after the last child, then repeats the left padding on the
        // right: 220 becomes 215, and the width 225. With no children the width is twice the
        // padding.
        float row = x > paddingLeft ? x - spacing : x;
        game_object().rect.size_delta.x = row + paddingLeft;
    }
}

void Slider::describe(Describer<Slider>& d) {
    d.TAVO_FIELD(minValue)
        .TAVO_FIELD(maxValue)
        .TAVO_FIELD(value)
        .TAVO_FIELD(wholeNumbers)
        .TAVO_FIELD(fillRect)
        .TAVO_FIELD(handleRect)
        .TAVO_FIELD(interactable)
        .TAVO_FIELD(valueChangedCalls);
}

// Equal bounds give 0 instead of a division by zero. A reversed range works too: from 10 to 0, a
// value of 7.5 gives 0.25.
float Slider::normalized_value() const {
    if (maxValue == minValue) {
        return 0;
    }
    return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

// The bounds are sorted because minValue may be the larger one and std::clamp needs low before
// high. No calls or listener run here; move_to does that.
void Slider::set_value(float new_value) {
    float low = std::min(minValue, maxValue), high = std::max(minValue, maxValue);
    value = std::clamp(wholeNumbers ? std::round(new_value) : new_value, low, high);
}

bool Slider::move_to(float normalized) {
    // std::clamp lets a NaN through, so it has to be stopped here before it reaches value.
    if (!interactable || !active_and_enabled() || !std::isfinite(normalized)) {
        return false;
    }
    float before = value;
    set_value(minValue + (maxValue - minValue) * std::clamp(normalized, 0.0f, 1.0f));
    // Compared after rounding and clamping, so a drag within one step notifies nobody. With whole
    // numbers from 0 to 10, 0.26 gives 3, and a further move to 0.31 gives 3 again and returns
    // false.
    if (value == before) {
        return false;
    }
    std::ostringstream text;
    text << value;
    // Taken before the stored calls run, so a call that replaces onValueChanged affects the next
    // change, not this one.
    std::function<void(float)> listener = onValueChanged;
    run_calls(valueChangedCalls, text.str());
    if (listener) {
        listener(value);
    }
    return true;
}

// Only the horizontal anchors are written. The fill stretches from the left edge to the value,
// while the handle has both anchors on one point and so keeps its own width.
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
    d.TAVO_FIELD(isOn).TAVO_FIELD(graphic).TAVO_FIELD(interactable).TAVO_FIELD(valueChangedCalls);
}

bool Toggle::Press() {
    if (!interactable || !active_and_enabled()) {
        return false;
    }
    // Flipped before anything is told, so a call or listener that reads isOn finds the new state.
    // Stored calls get it as "1" or "0".
    isOn = !isOn;
    std::function<void(bool)> listener = onValueChanged;
    run_calls(valueChangedCalls, isOn ? "1" : "0");
    if (listener) {
        listener(isOn);
    }
    return true;
}

void ScrollRect::describe(Describer<ScrollRect>& d) {
    d.TAVO_FIELD(content).TAVO_FIELD(horizontal).TAVO_FIELD(vertical).TAVO_FIELD(scrollSensitivity);
}

// Moves the content by delta, in the units of view_size, and returns whether it moved on either
// axis. scrollSensitivity is not applied here, so delta is used as given.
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
        // The anchors' share of the view plus size_delta, then scaled: anchors 0 to 1 in a view of
        // 100, size_delta 200 and scale 1 make 300.
        float size = ((anchor_max - anchor_min) * view_size + size_delta) * scale;
        // Only content larger than the view scrolls. That also keeps the clamp below valid, as its
        // lower bound, view_size - size, is then negative. Written this way round, the test turns
        // away a NaN size as well.
        if (!allowed || by == 0 || !(size > view_size)) {
            return;
        }
        // Where the content's low edge is, from the view's low edge, for an offset.
        float anchored_pivot =
            anchor_min * view_size + (anchor_max - anchor_min) * view_size * pivot;
        float low_edge = anchored_pivot + offset - pivot * size;
        // Keeps the content covering the view at both ends. With a view of 100 and a size of 300
        // the low edge may lie from -200 to 0, so an edge at -180 moved by -50 stops at -200.
        float wanted = std::clamp(low_edge + by, view_size - size, 0.0f);
        if (wanted != low_edge) {
            // Edge and offset differ by a fixed amount, so the edge's change is added to the
            // offset unchanged, -20 in that case.
            offset += wanted - low_edge;
            changed = true;
        }
    };
    move_axis(0, horizontal, delta.x, view_size.x);
    move_axis(1, vertical, delta.y, view_size.y);
    return changed;
}

// Follows isOn whoever set it, and calls set_active only when the graphic's own flag differs.
void Toggle::LateUpdate() {
    if (GameObject* check = graphic.get(); check && check->active_self() != isOn) {
        check->set_active(isOn);
    }
}

void UIGradient::describe(Describer<UIGradient>& d) {
    d.TAVO_FIELD(color1).TAVO_FIELD(color2).TAVO_FIELD(offset).TAVO_FIELD(offset2d).TAVO_FIELD(
        rotation);
}

void UIToneEffect::describe(Describer<UIToneEffect>& d) {
    d.TAVO_FIELD(toneMode).TAVO_FIELD(toneLevel);
}

void SpriteRenderer::describe(Describer<SpriteRenderer>& d) {
    d.TAVO_FIELD(sprite)
        .TAVO_FIELD(color)
        .TAVO_FIELD(material)
        .TAVO_FIELD(sortingOrder)
        .TAVO_FIELD(flipX)
        .TAVO_FIELD(flipY);
}

void LineRenderer::describe(Describer<LineRenderer>& d) {
    d.TAVO_FIELD(positions)
        .TAVO_FIELD(width)
        .TAVO_FIELD(color)
        .TAVO_FIELD(useWorldSpace)
        .TAVO_FIELD(sortingOrder);
}

void Light2D::describe(Describer<Light2D>& d) {
    d.TAVO_FIELD(color).TAVO_FIELD(intensity).TAVO_FIELD(pointOuterRadius);
}

void Light::describe(Describer<Light>& d) {
    d.TAVO_FIELD(color).TAVO_FIELD(intensity).TAVO_FIELD(range);
}

void LensFlare::describe(Describer<LensFlare>& d) {
    d.TAVO_FIELD(brightness).TAVO_FIELD(color);
}

}  // namespace tavo
