#pragma once
// UI graphics laid out by their object's rectangle: images, raw images, text labels, and the
// look of buttons, sliders and toggles.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/visuals/assets.hpp"

namespace tavo {

// A stored action of a control: a host-callable method of the components of an object, as a
// host message would reach them, called at once. An empty argument hands the control's new
// value as text instead (a toggle "1" or "0", a slider its value).
struct PersistentCall {
    Ref<GameObject> target;
    std::string method;
    std::string argument;

    static void describe(Describer<PersistentCall>& d);
};
// Runs each call in order; a call that reaches no method, or whose method throws, is logged.
void run_calls(const std::vector<PersistentCall>& calls, const std::string& value = {});

class Image : public Behaviour<Image> {
  public:
    static constexpr std::string_view type_name = "Image";
    enum Type { simple = 0, filled = 3 };
    enum FillMethod { horizontal = 0, vertical = 1, radial90 = 2, radial180 = 3, radial360 = 4 };
    // How a picture takes its rectangle: stretched to it, whole inside it at its own
    // proportions (centred, the rest left clear), or filling it at its own proportions
    // (centred, the overhang cropped).
    enum Fitting { stretch = 0, fit_inside = 1, fill_and_crop = 2 };

    Ref<Sprite> sprite;
    Color color{1, 1, 1, 1};
    Ref<Material> material;
    int type = simple;
    int fillMethod = radial360;
    int fillOrigin = 0;
    float fillAmount = 1;
    bool fillClockwise = true;
    bool preserveAspect = false;  // fits inside while `fitting` is stretch
    int fitting = stretch;
    bool raycastTarget = true;  // takes the pointer (false: clicks fall through it)

    static void describe(Describer<Image>& d);
    // The fitting drawn: `fitting`, or fit-inside for a stretched image that preserves aspect.
    int fitting_shown() const;
};

// A texture or render texture shown through a uv rectangle.
class RawImage : public Behaviour<RawImage> {
  public:
    static constexpr std::string_view type_name = "RawImage";

    Ref<Object> texture;  // a Texture2D or a RenderTexture
    Color color{1, 1, 1, 1};
    Ref<Material> material;
    Vec2 uvPosition{0, 0};
    Vec2 uvSize{1, 1};
    int fitting = Image::stretch;  // of the uv rectangle's texels, as an image's
    float blurRadius = 0;          // a soft picture: the blur's radius in canvas units
    bool raycastTarget = true;

    static void describe(Describer<RawImage>& d);
};

// A plain text label; RichText takes markup (bold, italic, colour, size).
class Text : public Behaviour<Text> {
  public:
    static constexpr std::string_view type_name = "Text";
    enum Alignment {
        upper_left = 0,
        upper_center,
        upper_right,
        middle_left,
        middle_center,
        middle_right,
        lower_left,
        lower_center,
        lower_right
    };

    std::string text;
    float fontSize = 32;
    Color color{1, 1, 1, 1};
    int alignment = upper_left;
    bool wrap = true;
    std::string font;         // families; empty: the Noto families of every script shown
    Ref<FontFace> fontAsset;  // a font of its own, ahead of `font`
    bool raycastTarget = true;

    static void describe(Describer<Text>& d);
};

class RichText : public Behaviour<RichText> {
  public:
    static constexpr std::string_view type_name = "RichText";

    std::string text;
    float fontSize = 32;
    Color color{1, 1, 1, 1};
    int alignment = Text::upper_left;
    bool wrap = true;
    std::string font;
    Ref<FontFace> fontAsset;
    bool raycastTarget = true;

    static void describe(Describer<RichText>& d);
};

// A button: a click runs its stored calls, then onClick. Its target graphic takes the colour of
// its state (normal, under the pointer, held down, not interactable).
class Button : public Behaviour<Button> {
  public:
    static constexpr std::string_view type_name = "Button";

    bool interactable = true;
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    Ref<Image> targetGraphic;
    std::vector<PersistentCall> clickCalls;
    // What a press does besides the stored calls; set by code, not stored.
    std::function<void()> onClick;
    // Pointer state, set by the pointer input.
    bool hovered = false;
    bool held = false;

    static void describe(Describer<Button>& d);
    void LateUpdate() override;
    // A press: runs the stored calls and onClick when the button can be pressed (interactable,
    // enabled, its object active). Answers whether anything ran.
    bool Press();
    Color state_color() const;
};

// A slider's value moves its fill and handle rectangles.
class Slider : public Behaviour<Slider> {
  public:
    static constexpr std::string_view type_name = "Slider";

    float minValue = 0;
    float maxValue = 1;
    float value = 0;
    bool wholeNumbers = false;
    Ref<GameObject> fillRect;
    Ref<GameObject> handleRect;
    bool interactable = true;
    std::vector<PersistentCall> valueChangedCalls;  // when the user moves it
    std::function<void(float)> onValueChanged;      // set by code, not stored

    static void describe(Describer<Slider>& d);
    float normalized_value() const;
    void set_value(float new_value);
    // The user moves it to a point of its track (0 left, 1 right): the value changes and, when
    // it did, the change is announced. Answers whether it changed.
    bool move_to(float normalized);
    void LateUpdate() override;
};

// A toggle shows its check graphic when on.
class Toggle : public Behaviour<Toggle> {
  public:
    static constexpr std::string_view type_name = "Toggle";

    bool isOn = false;
    Ref<GameObject> graphic;
    bool interactable = true;  // false: the user cannot switch it
    std::vector<PersistentCall> valueChangedCalls;
    std::function<void(bool)> onValueChanged;  // set by code, not stored

    static void describe(Describer<Toggle>& d);
    void LateUpdate() override;
    // A click: flips it and announces the change, when it can be switched.
    bool Press();
};

// A view onto content larger than itself: dragging or the wheel moves the content, kept so
// that it never leaves the view's edge uncovered. Content that fits does not move.
class ScrollRect : public Behaviour<ScrollRect> {
  public:
    static constexpr std::string_view type_name = "ScrollRect";

    Ref<GameObject> content;
    bool horizontal = true;
    bool vertical = false;
    float scrollSensitivity = 40;  // canvas units per wheel step

    static void describe(Describer<ScrollRect>& d);
    // Moves the content by this much of the view's own units (x right, y up), within its bounds,
    // for a view laid out at this size. Answers whether it moved.
    bool scroll_by(Vec2 delta, Vec2 view_size);
};

// Clips what is drawn under its object, and the pointer with it, to the object's rectangle.
class RectMask2D : public Behaviour<RectMask2D> {
  public:
    static constexpr std::string_view type_name = "RectMask2D";
    static void describe(Describer<RectMask2D>&) {}
};

// Lays its active children out in a row, left to right from its left edge, each vertically
// centred, in their own sizes (scale included) with a gap between them.
class HorizontalLayoutGroup : public Behaviour<HorizontalLayoutGroup> {
  public:
    static constexpr std::string_view type_name = "HorizontalLayoutGroup";

    float paddingLeft = 0;
    float spacing = 0;
    bool fitContentWidth = false;  // its own width follows the row (padding on both sides)

    static void describe(Describer<HorizontalLayoutGroup>& d);
    void LateUpdate() override;
};

// UI effects on the graphic of their object.
class UIGradient : public Behaviour<UIGradient> {
  public:
    static constexpr std::string_view type_name = "UIGradient";

    Color color1{1, 1, 1, 1};
    Color color2{0, 0, 0, 1};
    float offset = 0;
    Vec2 offset2d;
    float rotation = 0;  // degrees

    static void describe(Describer<UIGradient>& d);
};

class UIToneEffect : public Behaviour<UIToneEffect> {
  public:
    static constexpr std::string_view type_name = "UIToneEffect";
    enum Mode { none = 0, grayscale = 1, sepia = 2, negative = 3 };

    int toneMode = grayscale;
    float toneLevel = 1;

    static void describe(Describer<UIToneEffect>& d);
};

}  // namespace tavo
