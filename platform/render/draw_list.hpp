#pragma once
// The narrow interface between a scene and the compositor: a flat list of draw items, drawn in
// order, each with a 2D affine transform from its local space (y down) into target pixels.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/render/geometry.hpp"
#include "platform/render/material.hpp"
#include "platform/render/texture.hpp"

namespace tavo::render {

enum class FillMethod { Whole, Horizontal, Vertical, Radial90, Radial180, Radial360 };

// How much of a picture shows. Origins:
//   Horizontal: 0 left, 1 right.  Vertical: 0 bottom, 1 top.
//   Radial90 (corner): 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right.
//   Radial180 (edge centre): 0 bottom, 1 left, 2 top, 3 right.
//   Radial360 (start direction from the centre): 0 bottom, 1 right, 2 top, 3 left.
struct Fill {
    FillMethod method = FillMethod::Whole;
    int origin = 0;
    float amount = 1.0f;  // 0..1
    bool clockwise = true;
};

// A texture region drawn into a destination rectangle, multiplied by a tint colour.
struct Picture {
    TextureHandle texture;
    Rectangle source;       // texels; empty means the whole texture
    Rectangle destination;  // local units
    Colour tint;
    Fill fill;
    // Scale the texture once to its drawn pixel size and reuse it while that size stays; set
    // it off for pictures whose size or content changes every frame.
    bool scale_once = true;
    // Blur radius in local units (0: sharp), for soft backdrops; see blur.hpp.
    float blur = 0;
};

struct SolidRectangle {
    Rectangle rectangle;
    Colour colour;
};

enum class HorizontalAlignment { Left, Centre, Right };
enum class VerticalAlignment { Top, Middle, Bottom };

// What decides the shape of a text label; a change of any of these shapes it again.
// The Noto families for the scripts the system shows, Latin first; Pango takes each character
// from the first family that has it. Chinese, Japanese and Korean come from fontconfig's choice
// for the text's language (the Noto CJK family of that language), emoji from the colour emoji
// font: naming that font here would make it take spaces and digits too.
inline constexpr const char* default_font_families =
    "Noto Sans, Noto Sans Arabic, Noto Sans Telugu, Noto Sans Tamil, Noto Sans Malayalam, "
    "Noto Sans Kannada, Noto Sans Devanagari, Noto Sans Gujarati, Noto Sans Gurmukhi";

struct TextStyle {
    std::string font_family = default_font_families;  // a comma-separated list of families
    float size = 32.0f;                               // pixels (em size)
    bool markup = true;  // Pango markup: <b>, <i>, <span foreground= size=>...
    bool wrap = false;   // wrap at the box width
    HorizontalAlignment alignment = HorizontalAlignment::Left;
    bool operator==(const TextStyle&) const = default;
};

// Text laid out in a box. The colour tints the whole label (markup colours included) except
// glyphs in colour fonts (emoji), which keep their own colours and take only its alpha; it is
// applied when drawing, so a change of colour costs no shaping. A label larger than a box with
// a size shrinks to fit it, down to half its size, and past that is cut with an ellipsis.
struct TextLabel {
    std::string text;
    TextStyle style;
    Rectangle box;  // local units; its width is the wrap width
    VerticalAlignment vertical_alignment = VerticalAlignment::Top;
    Colour colour;
};

struct Line {
    std::vector<Vector2> points;
    float width = 1.0f;
    Colour colour;
};

// A 2D light drawn as an additive glow: colour x intensity at the centre, fading to nothing at
// the radius.
struct Glow {
    Vector2 centre;
    float radius = 0.0f;
    Colour colour;
    float intensity = 1.0f;
};

struct Particle {
    Vector2 position;       // local units, the particle's centre
    float size = 1.0f;      // local units, the side of its square
    Colour colour;          // multiplied with the batch tint
    float rotation = 0.0f;  // degrees, clockwise on screen
};

// Many small copies of one texture: the particles of one system.
struct ParticleBatch {
    TextureHandle texture;
    std::vector<Particle> particles;
    Colour tint;  // the material's "_TintColor"
    float minimum_pixel_size = 1.0f;
};

enum class ToneMode { Grayscale, Sepia, Negative };

struct Tone {
    ToneMode mode = ToneMode::Grayscale;
    float level = 1.0f;  // 0 leaves the colours, 1 is the full tone
};

// Multiplies what it covers by a blend of two colours along a direction turned by `rotation`
// degrees (0: first colour on the left, second on the right; 90: first at the top).
struct Gradient {
    Colour first;
    Colour second{0, 0, 0, 1};
    float offset = 0.0f;    // moves the blend along its direction, in area widths
    Vector2 offset_2d;      // moves the blend's centre, in area fractions
    float rotation = 0.0f;  // degrees
};

// A 2D light as lit materials see it: colour x intensity at the centre, fading to nothing at
// the radius (local units of the effect's item).
struct PointLight {
    Vector2 centre;
    float radius = 0.0f;
    Colour colour;
    float intensity = 1.0f;
};

// Lit materials: what it covers is multiplied by the ambient colour plus the lights that reach
// each pixel; light above 1 brightens, up to the pixel's alpha.
struct Lighting {
    Colour ambient{0.2f, 0.2f, 0.2f, 1};
    std::vector<PointLight> lights;
};

// Everything up to the matching EffectEnd is drawn into a layer of its own, the effect is
// applied to the layer inside `area` (local units; empty means the whole target), and the layer
// is then composited with this item's opacity, blend and clip. Scopes nest.
struct EffectBegin {
    std::variant<Gradient, Tone, Lighting> effect;
    Rectangle area;
};
struct EffectEnd {};

using DrawContent = std::variant<Picture, SolidRectangle, TextLabel, Line, Glow, ParticleBatch,
                                 EffectBegin, EffectEnd>;

struct DrawItem {
    DrawContent content;
    Affine2D transform;            // local units to target pixels
    std::optional<PixelBox> clip;  // target pixels; none means the whole target
    float opacity = 1.0f;
    Blend blend = Blend::Alpha;
    float depth = 0.0f;  // sort key: larger is farther away
};

struct DrawList {
    std::optional<Colour> clear;  // fill the target first; none keeps what it holds
    std::vector<DrawItem> items;

    DrawItem& add(DrawContent content, const Affine2D& transform = {}) {
        items.push_back(DrawItem{std::move(content), transform});
        return items.back();
    }
    // Orders items back to front by depth, keeping the given order among equal depths. Effect
    // scopes must not be mixed with sorting: sort the items of a scope before adding it.
    void sort_back_to_front() {
        std::stable_sort(items.begin(), items.end(),
                         [](const DrawItem& a, const DrawItem& b) { return a.depth > b.depth; });
    }
};

// The largest rectangle of the given aspect (width / height) inside `box`, centred: where a
// picture fitted inside a box shows, and which texels of a picture fill a box of that aspect.
inline Rectangle fit_preserving_aspect(const Rectangle& box, float aspect) {
    if (box.empty() || !(aspect > 0)) {
        return box;
    }
    if (box.width / box.height > aspect) {
        const float width = box.height * aspect;
        return {box.x + (box.width - width) / 2, box.y, width, box.height};
    }
    const float height = box.width / aspect;
    return {box.x, box.y + (box.height - height) / 2, box.width, height};
}

}  // namespace tavo::render
