/*
 * Turns the engine's live scenes into draw lists and has a compositor paint them into the screen,
 * render targets or recorded frames. Each drawing starts with collect(), which flattens the active
 * and persistent scenes into a snapshot of raw pointers, with cameras sorted by depth.
 * build_camera_list() then orders what one camera sees, maps it from scene units (y up) to pixels
 * (y down) and lays the camera's canvases on top; add_canvas() walks the UI below a canvas.
 * render_frame() and render_cameras() share targets_drawn_in_frame_, so a recording redraws render
 * targets only if they are not yet drawn in the current frame. The snapshot owns nothing, so it
 * must not outlive the call that collected it.
 */
#include "platform/visuals/scene_renderer.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/log.hpp"
#include "platform/render/frame.hpp"
#include "platform/visuals/canvas.hpp"
#include "platform/visuals/ui_components.hpp"
#include "platform/visuals/world_renderers.hpp"

namespace tavo {

namespace {

using render::Affine2D;
using render::Rectangle;

constexpr double pi = 3.14159265358979323846;
// The light a Lit sprite gets with no lamp in reach: light_at starts each colour channel here, so
// such a sprite shows at a quarter of its tint.
constexpr float ambient_light = 0.25f;

render::Colour colour_of(const Color& c) {
    return {c.r, c.g, c.b, c.a};
}

render::Colour multiply(const render::Colour& a, const render::Colour& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// An object's place: a 2D transform (y up, scene units) and a depth along the view axis.
struct Placement {
    Affine2D world;
    float z = 0;
};

// The matrix on the right acts first: scale, then rotation, then translation, then the parent's
// place. Depth is merely added, so a parent's scale or rotation does not change it. With a parent
// at x 10, z 1 and scale 2, a child at local x 3, z 2 ends at x 16, z 3.
Placement place(const Placement& parent, const Transform& transform) {
    Affine2D local = Affine2D::translation(transform.local_position.x, transform.local_position.y) *
                     Affine2D::rotation_degrees(transform.local_rotation.z) *
                     Affine2D::scaling(transform.local_scale.x, transform.local_scale.y);
    return {parent.world * local, parent.z + transform.local_position.z};
}

render::LogCallback engine_log() {
    return [](const std::string& line) { log(line); };
}

// Takes a plain int, so a value outside the named cases is possible; it falls through to the full
// radial fill.
render::FillMethod fill_method_of(int method) {
    switch (method) {
        case Image::horizontal:
            return render::FillMethod::Horizontal;
        case Image::vertical:
            return render::FillMethod::Vertical;
        case Image::radial90:
            return render::FillMethod::Radial90;
        case Image::radial180:
            return render::FillMethod::Radial180;
        default:
            return render::FillMethod::Radial360;
    }
}

// Alignment numbers run row by row through a 3 by 3 grid: the remainder gives the column here and
// the quotient gives the row in vertical_of. So 5 is right (5 % 3 = 2) and middle (5 / 3 = 1), and
// 0 is top left.
render::HorizontalAlignment horizontal_of(int alignment) {
    switch (alignment % 3) {
        case 1:
            return render::HorizontalAlignment::Centre;
        case 2:
            return render::HorizontalAlignment::Right;
        default:
            return render::HorizontalAlignment::Left;
    }
}

// The row half of the grid that horizontal_of reads. A number past the grid, such as 9, has
// quotient 3 and falls back to the top row.
render::VerticalAlignment vertical_of(int alignment) {
    switch (alignment / 3) {
        case 1:
            return render::VerticalAlignment::Middle;
        case 2:
            return render::VerticalAlignment::Bottom;
        default:
            return render::VerticalAlignment::Top;
    }
}

// The texels drawn and where, for a picture of `source` texels fitted to `box` (Image::Fitting).
struct Fitted {
    Rectangle source;
    Rectangle destination;
};
Fitted fit(int fitting, const Rectangle& source, const Rectangle& box) {
    // Returning early on an empty rectangle keeps the two aspect ratios below from dividing by
    // zero.
    if (source.empty() || box.empty()) {
        return {source, box};
    }
    // For 200 by 100 texels in a 100 by 100 box, this case asks for a 2:1 rectangle within the box
    // and keeps the whole source, while fill_and_crop asks for a 1:1 part of the source and keeps
    // the whole box. Other fittings stretch source to box.
    if (fitting == Image::fit_inside) {
        return {source, render::fit_preserving_aspect(box, source.width / source.height)};
    }
    if (fitting == Image::fill_and_crop) {
        return {render::fit_preserving_aspect(source, box.width / box.height), box};
    }
    return {source, box};
}

// A rectangle laid out inside its parent's (both y up, canvas units).
Rectangle lay_out(const Rectangle& parent, const RectLayout& rect) {
    // The anchors pick a span of the parent and size_delta is added to that span, so with equal
    // anchors it is the size itself. In an 800 by 600 parent at the origin, anchors 0 to 1 with
    // size_delta -20 on both axes, a centred pivot and no offset give 780 by 580 at (10, 10).
    float x0 = parent.x + rect.anchor_min.x * parent.width;
    float x1 = parent.x + rect.anchor_max.x * parent.width;
    float y0 = parent.y + rect.anchor_min.y * parent.height;
    float y1 = parent.y + rect.anchor_max.y * parent.height;
    // A size_delta more negative than the anchor span is wide gives size 0 rather than a negative
    // rectangle.
    float width = std::max(0.0f, x1 - x0 + rect.size_delta.x);
    float height = std::max(0.0f, y1 - y0 + rect.size_delta.y);
    float pivot_x = x0 + (x1 - x0) * rect.pivot.x + rect.anchored_position.x;
    float pivot_y = y0 + (y1 - y0) * rect.pivot.y + rect.anchored_position.y;
    return {pivot_x - width * rect.pivot.x, pivot_y - height * rect.pivot.y, width, height};
}

// What a camera sees of a point at depth z: scene units to target pixels.
std::optional<Affine2D> view_of(const Camera& camera, const Placement& camera_place, float z,
                                int width, int height) {
    // The height of the view in scene units at this depth; it alone sets the scale, and the width
    // follows from the target's shape. An orthographic camera uses the same height at each depth
    // and skips the clip plane test.
    double units_high;
    if (camera.orthographic) {
        units_high = 2.0 * camera.orthographicSize;
    } else {
        double distance = z - camera_place.z;
        if (distance < camera.nearClipPlane || distance > camera.farClipPlane) {
            return std::nullopt;
        }
        // The field of view is the full vertical angle in degrees, so dividing by 360 instead of
        // 180 gives half of it in radians. At 90 degrees and distance 5 the view is 2 * 5 *
        // tan(45°) = 10 units high, so a 1000 pixel target gets 100 pixels per unit.
        units_high = 2.0 * distance * std::tan(camera.fieldOfView * pi / 360.0);
    }
    // Written as a negated comparison so that NaN is refused along with zero and negative heights,
    // before the division below.
    if (!(units_high > 0)) {
        return std::nullopt;
    }
    double pixels_per_unit = height / units_high;
    render::Vector2 eye = camera_place.world.apply(0, 0);
    // Read from right to left: move the eye to the origin, scale with y turned over, then move the
    // origin to the middle of the target. Just the camera's position enters; its rotation and
    // scale do not.
    return Affine2D::translation(width / 2.0, height / 2.0) *
           Affine2D::scaling(pixels_per_unit, -pixels_per_unit) *
           Affine2D::translation(-eye.x, -eye.y);
}

}  // namespace

// One drawing's view of both scenes. The pointers refer to components the scenes own, and Entry
// and CanvasEntry pointers in the methods below refer into these vectors, so the vectors must not
// grow once collect() has returned.
struct SceneRenderer::Collected {
    struct WorldItem {
        const Component* component;
        Placement placement;
        int layer;
        int sorting_order;
        // Taken from one counter shared with CanvasEntry, so that items and world-space canvases
        // with equal sorting order and depth can still be ordered against each other.
        std::size_t order;
    };
    // Light2D and Light are both reduced to this form, with intensity already multiplied into the
    // colour. A reach of zero or less lights nothing.
    struct Lamp {
        render::Vector2 position;
        render::Colour colour;
        float reach;
    };
    struct CanvasEntry {
        const Canvas* canvas;
        Placement placement;
        int layer;
        std::size_t order;
    };
    std::vector<std::pair<const Camera*, Placement>> cameras;
    std::vector<WorldItem> items;
    std::vector<Lamp> lamps;
    std::vector<CanvasEntry> canvases;
    std::vector<const ScreenDrawable*> screen_drawables;
};

SceneRenderer::SceneRenderer(Engine& engine, bool every_frame, int threads)
    : engine_(engine), compositor_(engine_log(), threads) {
    if (every_frame) {
        // The hook captures `this`, so the renderer must stay at its address while the hook is
        // registered; the destructor removes it. Without every_frame there is no hook, and drawing
        // happens when a caller asks.
        hook_ = engine_.add_frame_hook(FrameStage::render, [this] { render_frame(); });
    }
}

SceneRenderer::~SceneRenderer() {
    if (hook_) {
        engine_.remove_frame_hook(hook_);
    }
}

SceneRenderer::Collected SceneRenderer::collect() const {
    Collected scene;
    std::size_t order = 0;
    // An explicit stack replaces recursion. Roots and children are pushed in reverse so that they
    // pop in hierarchy order, parent before child. The persistent scene is pushed last and so
    // visited first: on equal sorting and depth, the active scene's items are drawn over its
    // items.
    std::vector<std::pair<const GameObject*, Placement>> stack;
    for (Scene* each : {engine_.active_scene(), &engine_.persistent_scene()}) {
        if (!each) {
            continue;
        }
        for (auto root = each->roots().rbegin(); root != each->roots().rend(); ++root) {
            stack.emplace_back(root->get(), Placement{});
        }
    }
    while (!stack.empty()) {
        auto [object, parent] = stack.back();
        stack.pop_back();
        // Skipping here drops the whole subtree, because children are pushed only after this test.
        if (!object->alive() || !object->active_in_hierarchy()) {
            continue;
        }
        Placement here = place(parent, object->transform);
        bool is_canvas = false;
        for (const auto& component : object->components()) {
            if (!component->alive() || !component->enabled()) {
                continue;
            }
            const Component* c = component.get();
            // Tested apart from the chain below, so a component that is also a camera, canvas or
            // world item is still recorded in that role.
            if (auto* on_screen = dynamic_cast<const ScreenDrawable*>(c)) {
                scene.screen_drawables.push_back(on_screen);
            }
            if (auto* camera = dynamic_cast<const Camera*>(c)) {
                scene.cameras.emplace_back(camera, here);
            } else if (auto* canvas = dynamic_cast<const Canvas*>(c)) {
                scene.canvases.push_back({canvas, here, object->layer, order++});
                is_canvas = true;
            } else if (dynamic_cast<const SpriteRenderer*>(c) ||
                       dynamic_cast<const LineRenderer*>(c) || dynamic_cast<const Light2D*>(c) ||
                       dynamic_cast<const LensFlare*>(c) || dynamic_cast<const SceneDrawable*>(c)) {
                // Light2D and LensFlare carry no sorting order here and stay at 0. SceneDrawable
                // is asked first, so its sorting_order() wins for a component that is more than
                // one of these kinds.
                int sorting = 0;
                if (auto* drawable = dynamic_cast<const SceneDrawable*>(c)) {
                    sorting = drawable->sorting_order();
                } else if (auto* sprite = dynamic_cast<const SpriteRenderer*>(c)) {
                    sorting = sprite->sortingOrder;
                } else if (auto* line = dynamic_cast<const LineRenderer*>(c)) {
                    sorting = line->sortingOrder;
                }
                scene.items.push_back({c, here, object->layer, sorting, order++});
            }
            // A Light2D was also stored as an item above, for its visible glow; this entry is what
            // brightens Lit sprites. The fourth factor is 1, so intensity scales the colour and
            // leaves alpha alone.
            if (auto* light = dynamic_cast<const Light2D*>(c)) {
                scene.lamps.push_back(
                    {here.world.apply(0, 0),
                     multiply(colour_of(light->color),
                              {light->intensity, light->intensity, light->intensity, 1}),
                     light->pointOuterRadius});
            } else if (auto* light = dynamic_cast<const Light*>(c)) {
                scene.lamps.push_back(
                    {here.world.apply(0, 0),
                     multiply(colour_of(light->color),
                              {light->intensity, light->intensity, light->intensity, 1}),
                     light->range});
            }
        }
        // For the same reason a camera, light or sprite below a canvas object does not enter the
        // snapshot, and a nested canvas is laid out as an ordinary element of the outer one.
        if (is_canvas) {
            continue;  // its children are UI, drawn with the canvas
        }
        for (auto child = object->children().rbegin(); child != object->children().rend();
             ++child) {
            stack.emplace_back(child->get(), here);
        }
    }
    // Lower depth is drawn first, so cameras of higher depth paint over it; the stable sort keeps
    // hierarchy order among equals.
    std::stable_sort(scene.cameras.begin(), scene.cameras.end(),
                     [](const auto& a, const auto& b) { return a.first->depth < b.first->depth; });
    return scene;
}

void SceneRenderer::add_world_items(const Collected& scene, const Camera& camera, int width,
                                    int height, render::DrawList& list,
                                    std::vector<UIPlace>* places) const {
    // The camera's place is found by address in the snapshot. A camera that collect() passed over,
    // for instance a disabled one given to camera_list(), keeps the default place: the origin at
    // depth 0.
    Placement camera_place;
    for (const auto& [each, placement] : scene.cameras) {
        if (each == &camera) {
            camera_place = placement;
        }
    }
    // Exactly one of item and canvas is set; the drawing loop below branches on which.
    struct Entry {
        int sorting;
        float z;
        std::size_t order;
        const Collected::WorldItem* item;
        const Collected::CanvasEntry* canvas;
    };
    std::vector<Entry> entries;
    for (const auto& item : scene.items) {
        if (camera.sees_layer(item.layer)) {
            entries.push_back({item.sorting_order, item.placement.z, item.order, &item, nullptr});
        }
    }
    // World-space canvases compete with sprites and lines for their place in the order; the other
    // canvas modes are drawn later, on top of the world.
    for (const auto& canvas : scene.canvases) {
        if (canvas.canvas->renderMode == Canvas::world_space && camera.sees_layer(canvas.layer)) {
            entries.push_back(
                {canvas.canvas->sortingOrder, canvas.placement.z, canvas.order, nullptr, &canvas});
        }
    }
    // Sorting order first, then back to front, then the order of the hierarchy.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.sorting != b.sorting) {
            return a.sorting < b.sorting;
        }
        if (a.z != b.z) {
            return a.z > b.z;
        }
        return a.order < b.order;
    });
    render::PixelBox screen{0, 0, width, height};
    auto visible = [&](const Affine2D& transform, const Rectangle& bounds) {
        return !render::bounding_box(transform, bounds).intersect(screen).empty();
    };
    // Adds up the lamps at a point with a linear falloff, ignoring depth. A white lamp of
    // intensity 1 and reach 4 adds 1 - 3/4 = 0.25 at distance 3, which with the ambient 0.25 gives
    // 0.5. The cap comes after the sum, so overlapping lamps cannot lift a channel above 1.
    auto light_at = [&](render::Vector2 point) {
        render::Colour light{ambient_light, ambient_light, ambient_light, 1};
        for (const auto& lamp : scene.lamps) {
            float distance = std::hypot(point.x - lamp.position.x, point.y - lamp.position.y);
            float falloff = lamp.reach > 0 ? std::max(0.0f, 1 - distance / lamp.reach) : 0.0f;
            light.r += lamp.colour.r * falloff;
            light.g += lamp.colour.g * falloff;
            light.b += lamp.colour.b * falloff;
        }
        light.r = std::min(light.r, 1.0f);
        light.g = std::min(light.g, 1.0f);
        light.b = std::min(light.b, 1.0f);
        return light;
    };
    for (const Entry& entry : entries) {
        const Placement& placement = entry.item ? entry.item->placement : entry.canvas->placement;
        // Worked out per entry because a perspective camera's scale depends on depth. No view
        // means that the entry lies outside the clip planes or the camera shows no height.
        std::optional<Affine2D> view = view_of(camera, camera_place, placement.z, width, height);
        if (!view) {
            continue;
        }
        Affine2D to_pixels = *view * placement.world;
        if (entry.canvas) {
            const GameObject& object = entry.canvas->canvas->game_object();
            // A world canvas has no parent to anchor to, so size_delta is its size, and its
            // rectangle is set so that the pivot falls on the object's own origin: 400 by 200 with
            // a centred pivot starts at (-200, -100).
            Rectangle root{0, 0, object.rect.size_delta.x, object.rect.size_delta.y};
            root.x = -root.width * object.rect.pivot.x;
            root.y = -root.height * object.rect.pivot.y;
            add_canvas(object, to_pixels, root, list, places);
            continue;
        }
        const Component* component = entry.item->component;
        if (auto* drawable = dynamic_cast<const SceneDrawable*>(component)) {
            // A drawable may add several items or none, so the count before the call marks which
            // ones are its own and need this object's depth.
            std::size_t first = list.items.size();
            drawable->draw(to_pixels, *view, static_cast<float>(height), list);
            for (std::size_t i = first; i < list.items.size(); ++i) {
                list.items[i].depth = placement.z;
            }
        } else if (auto* renderer = dynamic_cast<const SpriteRenderer*>(component)) {
            const Sprite* sprite = renderer->sprite.get();
            if (!sprite) {
                continue;
            }
            // The scene runs y up and the picture y down, so the upright sprite is the one that
            // needs -1 on y; flipY cancels that turn.
            Affine2D transform =
                to_pixels * Affine2D::scaling(renderer->flipX ? -1 : 1, renderer->flipY ? 1 : -1);
            Rectangle bounds = sprite->sprite.bounds_in_units();
            if (!visible(transform, bounds)) {
                continue;
            }
            render::Colour tint = colour_of(renderer->color);
            render::Blend blend = render::Blend::Alpha;
            if (const Material* material = renderer->material.get()) {
                tint = multiply(tint, material->material.tint());
                blend = material->material.blend();
                // Lit is sampled once, at the object's origin, so the whole sprite gets one shade
                // however large it is.
                if (material->material.kind == render::MaterialKind::Lit) {
                    tint = multiply(tint, light_at(placement.world.apply(0, 0)));
                }
            }
            render::Picture picture{sprite->sprite.texture, sprite->sprite.rectangle, bounds, tint};
            render::DrawItem& item = list.add(std::move(picture), transform);
            item.blend = blend;
            item.depth = placement.z;
        } else if (auto* line = dynamic_cast<const LineRenderer*>(component)) {
            if (line->positions.size() < 2) {
                continue;
            }
            render::Line drawn;
            drawn.width = line->width;
            drawn.colour = colour_of(line->color);
            // Both branches give scene coordinates, which is why the line is added with the view
            // alone: to_pixels would apply the object's place a second time. As a result the
            // object's scale moves local points but does not thicken the line. The z of the points
            // is ignored in favour of the object's depth.
            for (const Vec3& point : line->positions) {
                drawn.points.push_back(line->useWorldSpace
                                           ? render::Vector2{point.x, point.y}
                                           : placement.world.apply(point.x, point.y));
            }
            list.add(std::move(drawn), *view).depth = placement.z;
        } else if (auto* light = dynamic_cast<const Light2D*>(component)) {
            render::Glow glow{
                {0, 0}, light->pointOuterRadius, colour_of(light->color), light->intensity};
            render::DrawItem& item = list.add(glow, to_pixels);
            item.blend = render::Blend::Additive;
            item.depth = placement.z;
        } else if (auto* flare = dynamic_cast<const LensFlare*>(component)) {
            // The radius is half the brightness in the object's units, so brightness 3 gives 1.5;
            // zero or negative brightness draws nothing.
            float radius = 0.5f * std::max(0.0f, flare->brightness);
            if (radius <= 0) {
                continue;
            }
            render::Glow glow{{0, 0}, radius, colour_of(flare->color), 1};
            render::DrawItem& item = list.add(glow, to_pixels);
            item.blend = render::Blend::Additive;
            item.depth = placement.z;
        }
    }
}

namespace {

// Where one UI element is drawn: its local units (origin at its top-left, y down) in target
// pixels, and its box in those units.
struct ElementBox {
    Affine2D element;
    Rectangle local;
};

// The tint and blend of a picture, with its material's when it has one.
struct Shading {
    render::Colour tint;
    render::Blend blend = render::Blend::Alpha;
};
// Unlike sprites in the world, UI elements do not look at the material's kind, so lamps have no
// effect on them.
Shading shading_of(const Color& color, const Material* material) {
    Shading shading{colour_of(color)};
    if (material) {
        shading.tint = multiply(shading.tint, material->material.tint());
        shading.blend = material->material.blend();
    }
    return shading;
}

// Opens the element's gradient and tone effects; returns how many were opened.
int begin_effects(const GameObject& object, const ElementBox& box, render::DrawList& list) {
    // The gradient is opened first, so the tone effect nests inside it. The caller must add one
    // EffectEnd for each effect counted, after the element's content, or the list is left
    // unbalanced.
    int effects = 0;
    const UIGradient* gradient = object.get_component<UIGradient>();
    if (gradient && gradient->enabled()) {
        render::Gradient drawn{colour_of(gradient->color1),
                               colour_of(gradient->color2),
                               gradient->offset,
                               {gradient->offset2d.x, gradient->offset2d.y},
                               gradient->rotation};
        list.add(render::EffectBegin{drawn, box.local}, box.element);
        ++effects;
    }
    const UIToneEffect* tone = object.get_component<UIToneEffect>();
    if (tone && tone->enabled() && tone->toneMode != UIToneEffect::none) {
        // Modes other than none, sepia and negative are shown as grayscale.
        render::ToneMode mode = tone->toneMode == UIToneEffect::sepia ? render::ToneMode::Sepia
                                : tone->toneMode == UIToneEffect::negative
                                    ? render::ToneMode::Negative
                                    : render::ToneMode::Grayscale;
        list.add(render::EffectBegin{render::Tone{mode, tone->toneLevel}, box.local}, box.element);
        ++effects;
    }
    return effects;
}

// A plain filled bar (a progress bar, say) shows the filled part only; radial fills of plain
// colour stay whole.
Rectangle filled_part(const Image& image, const Rectangle& local) {
    Rectangle shown = local;
    if (image.type != Image::filled) {
        return shown;
    }
    // For a box 200 wide at x 0, an amount of 0.25 shows 50 units from x 0, or from x 150 when
    // filled from the right. The clamp keeps the bar inside its box for amounts below 0 or above
    // 1.
    float amount = std::clamp(image.fillAmount, 0.0f, 1.0f);
    if (image.fillMethod == Image::horizontal) {
        shown.width = local.width * amount;
        if (image.fillOrigin == 1) {  // from the right
            shown.x = local.x + local.width - shown.width;
        }
    } else if (image.fillMethod == Image::vertical) {
        shown.height = local.height * amount;
        if (image.fillOrigin != 1) {  // from the bottom (y grows down)
            shown.y = local.y + local.height - shown.height;
        }
    }
    return shown;
}

void add_image(const Image& image, const ElementBox& box, render::DrawList& list) {
    Shading shading = shading_of(image.color, image.material.get());
    // With a sprite, the fill is handed to the picture, so radial fills work too. Without one,
    // filled_part() cuts the rectangle itself, and an amount of 0 leaves nothing to add.
    if (const Sprite* sprite = image.sprite.get()) {
        Fitted shown = fit(image.fitting_shown(), sprite->sprite.rectangle, box.local);
        render::Picture picture{sprite->sprite.texture, shown.source, shown.destination,
                                shading.tint};
        if (image.type == Image::filled) {
            picture.fill = {fill_method_of(image.fillMethod), image.fillOrigin,
                            std::clamp(image.fillAmount, 0.0f, 1.0f), image.fillClockwise};
        }
        list.add(std::move(picture), box.element).blend = shading.blend;
        return;
    }
    Rectangle shown = filled_part(image, box.local);
    if (!shown.empty()) {
        list.add(render::SolidRectangle{shown, shading.tint}, box.element).blend = shading.blend;
    }
}

void add_raw_image(const RawImage& raw, const ElementBox& box, render::DrawList& list) {
    render::TextureHandle texture;
    // Tells a still texture from one whose pixels may differ in the next frame. A render target
    // counts as changing; a Texture2D says so itself. Other texture kinds leave the handle null
    // and nothing is drawn.
    bool changes = false;
    if (auto* picture = dynamic_cast<const Texture2D*>(raw.texture.get())) {
        texture = picture->texture;
        changes = picture->changes_every_frame;
    } else if (auto* target = dynamic_cast<const RenderTexture*>(raw.texture.get())) {
        texture = target->target->texture();
        changes = true;
    }
    if (!texture || texture->empty()) {
        return;
    }
    float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
    // The uv rectangle is measured from the bottom of the texture and texels from the top, so y is
    // turned over. With a texture 100 texels high, uvPosition.y 0 and uvSize.y 0.25 start at (1 -
    // 0 - 0.25) * 100 = 75: the lowest 25 rows.
    Rectangle source{raw.uvPosition.x * w, (1 - raw.uvPosition.y - raw.uvSize.y) * h,
                     raw.uvSize.x * w, raw.uvSize.y * h};
    Shading shading = shading_of(raw.color, raw.material.get());
    Fitted shown = fit(raw.fitting, source, box.local);
    render::Picture picture{texture, shown.source, shown.destination, shading.tint};
    picture.scale_once = !changes;
    picture.blur = raw.blurRadius;
    list.add(std::move(picture), box.element).blend = shading.blend;
}

// A Text or a RichText (`markup`) label filling the element.
template <class Label>
void add_text(const Label& text, bool markup, const ElementBox& box, render::DrawList& list) {
    if (text.text.empty()) {
        return;
    }
    render::TextLabel label;
    label.text = text.text;
    // A font asset takes precedence over the font name. If the chosen name is empty, the style
    // keeps its own default family.
    const std::string& font = text.fontAsset ? text.fontAsset->family : text.font;
    if (!font.empty()) {
        label.style.font_family = font;
    }
    label.style.size = text.fontSize;
    label.style.markup = markup;
    label.style.wrap = text.wrap;
    label.style.alignment = horizontal_of(text.alignment);
    label.box = box.local;
    label.vertical_alignment = vertical_of(text.alignment);
    label.colour = colour_of(text.color);
    list.add(std::move(label), box.element);
}

// What the element itself shows, in drawing order: image, raw image, drawables, texts.
void add_element_content(const GameObject& object, const ElementBox& box, render::DrawList& list) {
    if (auto* image = object.get_component<Image>(); image && image->enabled()) {
        add_image(*image, box, list);
    }
    if (auto* raw = object.get_component<RawImage>(); raw && raw->enabled()) {
        add_raw_image(*raw, box, list);
    }
    // The lookups around this loop show at most one image, raw image or text of a kind, whereas
    // each live, enabled UIDrawable draws, in component order.
    for (const auto& component : object.components()) {
        if (auto* drawable = dynamic_cast<const UIDrawable*>(component.get());
            drawable && component->alive() && component->enabled()) {
            drawable->draw(box.element, box.local, list);
        }
    }
    if (auto* text = object.get_component<Text>(); text && text->enabled()) {
        add_text(*text, false, box, list);
    }
    if (auto* text = object.get_component<RichText>(); text && text->enabled()) {
        add_text(*text, true, box, list);
    }
}

}  // namespace

void SceneRenderer::add_canvas(const GameObject& canvas_object, const Affine2D& canvas_to_pixels,
                               const Rectangle& root, render::DrawList& list,
                               std::vector<UIPlace>* places) const {
    struct Frame {
        const GameObject* object;
        Affine2D layout;  // canvas units (y up) of this element's parent space
        Rectangle parent;
        std::optional<render::PixelBox> clip;  // the masks above it, in target pixels
    };
    // Starts with the canvas object's children: the canvas object itself is not an element.
    // Reversed pushes make a parent draw before its children and an earlier sibling, with its
    // whole subtree, before a later one, so later elements lie on top.
    std::vector<Frame> stack;
    for (auto child = canvas_object.children().rbegin(); child != canvas_object.children().rend();
         ++child) {
        stack.push_back({child->get(), Affine2D{}, root, std::nullopt});
    }
    while (!stack.empty()) {
        Frame frame = stack.back();
        stack.pop_back();
        const GameObject& object = *frame.object;
        if (!object.alive() || !object.active_in_hierarchy()) {
            continue;
        }
        // An object without a rectangle of its own takes over its parent's and turns about the
        // middle, so its children are laid out as if it were not there.
        Rectangle rect = object.has_rect ? lay_out(frame.parent, object.rect) : frame.parent;
        const Transform& transform = object.transform;
        double pivot_x = rect.x + rect.width * (object.has_rect ? object.rect.pivot.x : 0.5f);
        double pivot_y = rect.y + rect.height * (object.has_rect ? object.rect.pivot.y : 0.5f);
        // Moves the pivot to the origin, scales, rotates and moves it back, so the pivot stays
        // put: with scale 2 and the pivot at x 100, x 110 goes to 120. The transform's
        // local_position is not used; position comes from lay_out().
        Affine2D about_pivot = Affine2D::translation(pivot_x, pivot_y) *
                               Affine2D::rotation_degrees(transform.local_rotation.z) *
                               Affine2D::scaling(transform.local_scale.x, transform.local_scale.y) *
                               Affine2D::translation(-pivot_x, -pivot_y);
        // Rectangles stay in unturned canvas units and turns gather in `layout`. A child is
        // therefore laid out in the plain `rect` and gets its ancestors' rotation and scale
        // through this matrix.
        Affine2D layout = frame.layout * about_pivot;
        // The last two steps put the local origin at the top left with y down. For a rectangle at
        // y 10 and 50 high, local y 0 lands at canvas y 60 and local y 50 at canvas y 10.
        ElementBox box{canvas_to_pixels * layout *
                           Affine2D::translation(rect.x, rect.y + rect.height) *
                           Affine2D::scaling(1, -1),
                       Rectangle{0, 0, rect.width, rect.height}};
        std::optional<render::PixelBox> clip = frame.clip;
        // The mask clips this element as well as its descendants, and nested masks narrow each
        // other. The clip is an upright pixel box, so a rotated mask clips to the box around it.
        if (const auto* mask = object.get_component<RectMask2D>(); mask && mask->enabled()) {
            render::PixelBox own = render::bounding_box(box.element, box.local);
            clip = clip ? clip->intersect(own) : own;
        }
        // Recorded in drawing order, so of two overlapping places the later one is on top.
        // Elements of zero size are recorded too.
        if (places) {
            places->push_back({&object, box.element, box.local, clip});
        }
        const std::size_t first_item = list.items.size();
        int effects = begin_effects(object, box, list);
        // An element without area shows nothing itself, yet its children are still visited, since
        // size_delta can give them a size of their own.
        if (rect.width > 0 && rect.height > 0) {
            add_element_content(object, box, list);
        }
        // Closed before the children are pushed, so gradient and tone cover this element's own
        // content and not its children's.
        for (int i = 0; i < effects; ++i) {
            list.add(render::EffectEnd{}, box.element);
        }
        // Starting from first_item gives the effect markers the same clip as the content between
        // them.
        if (clip) {
            for (std::size_t i = first_item; i < list.items.size(); ++i) {
                list.items[i].clip = *clip;
            }
        }
        for (auto child = object.children().rbegin(); child != object.children().rend(); ++child) {
            stack.push_back({child->get(), layout, rect, clip});
        }
    }
}

namespace {

// Pixels per canvas unit; 1 when the canvas object has no scaler. The callers divide the target's
// size by it, so it must not be zero.
float canvas_scale(const Canvas& canvas, int width, int height) {
    const CanvasScaler* scaler = canvas.game_object().get_component<CanvasScaler>();
    return scaler ? scaler->scale_for(width, height) : 1.0f;
}

}  // namespace

void SceneRenderer::add_overlay_canvases(const Collected& scene, render::DrawList& list, int width,
                                         int height, std::vector<UIPlace>* places) const {
    std::vector<const Collected::CanvasEntry*> overlays;
    for (const auto& entry : scene.canvases) {
        if (entry.canvas->renderMode == Canvas::screen_space_overlay) {
            overlays.push_back(&entry);
        }
    }
    // Higher sortingOrder is drawn later and so on top; equal values keep hierarchy order.
    std::stable_sort(overlays.begin(), overlays.end(), [](auto* a, auto* b) {
        return a->canvas->sortingOrder < b->canvas->sortingOrder;
    });
    for (const auto* entry : overlays) {
        float scale = canvas_scale(*entry->canvas, width, height);
        // Puts canvas y 0 at the bottom edge of the target. At scale 2 on a 1920 by 1080 target
        // the canvas measures 960 by 540 units, and y 540 lands on pixel row 0.
        Affine2D to_pixels = Affine2D::translation(0, height) * Affine2D::scaling(scale, -scale);
        add_canvas(entry->canvas->game_object(), to_pixels,
                   {0, 0, static_cast<float>(width) / scale, static_cast<float>(height) / scale},
                   list, places);
    }
}

// Runs the same list building as a real frame, but keeps just the places and discards the lists,
// so the layout cannot drift from what is drawn. Cameras with a target texture are left out
// because their UI is not placed on the screen directly.
std::vector<UIPlace> SceneRenderer::screen_layout(int width, int height) const {
    std::vector<UIPlace> places;
    Collected scene = collect();
    for (const auto& [camera, placement] : scene.cameras) {
        if (!camera->targetTexture.get()) {
            build_camera_list(scene, *camera, width, height, &places);
        }
    }
    render::DrawList overlay;
    add_overlay_canvases(scene, overlay, width, height, &places);
    return places;
}

render::DrawList SceneRenderer::camera_list(const Camera& camera, int width, int height) {
    return build_camera_list(collect(), camera, width, height);
}

render::DrawList SceneRenderer::build_camera_list(const Collected& scene, const Camera& camera,
                                                  int width, int height,
                                                  std::vector<UIPlace>* places) const {
    render::DrawList list;
    // With other clear flags the list's clear stays unset, and the camera draws over what the
    // frame already holds.
    if (camera.clearFlags == Camera::solid_color) {
        list.clear = colour_of(camera.backgroundColor);
    }
    add_world_items(scene, camera, width, height, list, places);
    std::vector<const Collected::CanvasEntry*> on_camera;
    for (const auto& entry : scene.canvases) {
        // Such a canvas is drawn by its own worldCamera alone, after the world items, so it covers
        // them whatever their sorting orders are.
        if (entry.canvas->renderMode == Canvas::screen_space_camera &&
            entry.canvas->worldCamera.get() == &camera) {
            on_camera.push_back(&entry);
        }
    }
    std::stable_sort(on_camera.begin(), on_camera.end(), [](auto* a, auto* b) {
        return a->canvas->sortingOrder < b->canvas->sortingOrder;
    });
    for (const auto* entry : on_camera) {
        float scale = canvas_scale(*entry->canvas, width, height);
        Affine2D to_pixels = Affine2D::translation(0, height) * Affine2D::scaling(scale, -scale);
        add_canvas(entry->canvas->game_object(), to_pixels,
                   {0, 0, static_cast<float>(width) / scale, static_cast<float>(height) / scale},
                   list, places);
    }
    return list;
}

void SceneRenderer::render_frame() {
    int width = engine_.screen.width, height = engine_.screen.height;
    if (screen_.width != width || screen_.height != height) {
        screen_ = PixelImage(width, height);
    }
    // Opaque black under the first camera, needed because a camera without solid_color does not
    // clear the frame itself.
    std::fill(screen_.pixels.begin(), screen_.pixels.end(), 0xff000000u);
    Collected scene = collect();
    // Depth order matters across targets as well: a camera of depth 0 that fills a render target
    // is done before a camera of depth 1 shows that texture in the same frame.
    for (const auto& [camera, placement] : scene.cameras) {
        if (RenderTexture* target = camera->targetTexture.get()) {
            render::DrawList list =
                build_camera_list(scene, *camera, target->width(), target->height());
            compositor_.render(list, *target->target);
        } else {
            render::DrawList list = build_camera_list(scene, *camera, width, height);
            compositor_.render(list, screen_);
        }
    }
    // Lets render_cameras() see that the targets are already drawn in this engine frame.
    targets_drawn_in_frame_ = engine_.time().frame_count;
    render::DrawList overlay;
    add_overlay_canvases(scene, overlay, width, height);
    // These share the overlay list and come after the overlay canvases, so they lie above the UI.
    for (const ScreenDrawable* drawable : scene.screen_drawables) {
        drawable->draw_on_screen(overlay);
    }
    if (!overlay.items.empty()) {
        compositor_.render(overlay, screen_);
    }
    compositor_.next_frame();
}

std::shared_ptr<const PixelImage> SceneRenderer::render_cameras(const std::vector<Camera*>& cameras,
                                                                int width, int height) {
    if (width <= 0 || height <= 0 || width > render::Compositor::maximum_size ||
        height > render::Compositor::maximum_size) {
        log("Recording size " + std::to_string(width) + "x" + std::to_string(height) + " refused");
        return nullptr;
    }
    // Sorted as a copy, which leaves the caller's vector in its own order.
    std::vector<Camera*> ordered = cameras;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    Collected scene = collect();
    // The cameras recorded may show render targets (the composition of an export, say): when
    // nothing drew them this frame (a headless run), they are drawn first. The recorded
    // cameras' own targets are not: the recording draws those cameras straight into its frame.
    bool ends_frame = false;
    TargetLists drawn;  // what this call drew into each target, for drawing it again
    // Once the targets are drawn in this engine frame, by render_frame() or an earlier call, the
    // block is skipped. `drawn` then stays empty, draw_over_composition() finds no target to take
    // over, and the ordinary path below is used.
    if (targets_drawn_in_frame_ != engine_.time().frame_count) {
        for (const auto& [camera, placement] : scene.cameras) {
            const bool recorded =
                std::find(ordered.begin(), ordered.end(), camera) != ordered.end();
            if (RenderTexture* target = camera->targetTexture.get(); target && !recorded) {
                render::DrawList list =
                    build_camera_list(scene, *camera, target->width(), target->height());
                compositor_.render(list, *target->target);
                // Stored in drawing order, which draw_over_composition() relies on to find the
                // last list that cleared a target.
                drawn.emplace_back(target->target.get(), std::move(list));
            }
        }
        targets_drawn_in_frame_ = engine_.time().frame_count;
        ends_frame = true;
    }
    std::vector<render::DrawList> lists;
    for (Camera* camera : ordered) {
        // A recorded camera is drawn at the recording's size, whatever the size of its own target
        // texture.
        if (camera && camera->active_and_enabled()) {
            lists.push_back(build_camera_list(scene, *camera, width, height));
        }
    }
    // A camera that only shows a composition of the recording's size (the export's) hands over
    // that picture itself instead of a copy of it.
    std::shared_ptr<const PixelImage> frame;
    // Both shortcuts need a single list: with two cameras the frame is a mix that no one picture
    // holds.
    if (lists.size() == 1) {
        frame = render::picture_shown_whole(lists.front(), width, height);
    }
    if (!frame && lists.size() == 1) {
        frame = draw_over_composition(lists.front(), drawn, width, height);
    }
    if (!frame) {
        // Frames come back for reuse once the recorder is done with them.
        std::shared_ptr<PixelImage> drawn = compositor_.acquire_frame(width, height);
        // The frame starts black: the first camera drawn clears it (to its own colour when it
        // has one), and that clear is left out where its pictures cover the whole frame.
        for (render::DrawList& list : lists) {
            if (&list == &lists.front() && !list.clear) {
                list.clear = render::Colour{0, 0, 0, 1};
            }
            compositor_.render(list, *drawn);
        }
        // With no camera to clear it, a reused frame could still hold an older picture.
        if (lists.empty()) {
            std::fill(drawn->pixels.begin(), drawn->pixels.end(), 0xff000000u);
        }
        frame = std::move(drawn);
    }
    if (ends_frame) {
        compositor_.next_frame();  // no screen was drawn this frame: the caches age here
    }
    return frame;
}

// Saves a copy by painting on the composition's own buffer. On a null result `list` is as it came,
// so the caller can draw it the usual way, but lists may already have been moved out of `drawn`,
// which must not be used again.
std::shared_ptr<const PixelImage> SceneRenderer::draw_over_composition(render::DrawList& list,
                                                                       TargetLists& drawn,
                                                                       int width, int height) {
    // The list must begin with a target drawn in this call, shown whole, and not show it again.
    const render::Texture* shown =
        list.items.empty() ? nullptr
                           : render::texture_shown_whole(list.items.front(), width, height);
    if (!shown) {
        return nullptr;
    }
    render::RenderTarget* target = nullptr;
    for (const auto& [each, each_list] : drawn) {
        if (each->texture().get() == shown) {
            target = each;
        }
    }
    // A second picture of the same texture would need the composition unpainted, while this call
    // is about to paint over its buffer. Skipping the first item is valid because `shown` is set
    // only for a list that has one.
    const bool shown_again =
        std::any_of(list.items.begin() + 1, list.items.end(), [&](const render::DrawItem& item) {
            const auto* picture = std::get_if<render::Picture>(&item.content);
            return picture && picture->texture.get() == shown;
        });
    if (!target || shown_again) {
        return nullptr;
    }
    // The lists that drew its frame, from the last that cleared it: the frame can be drawn again
    // from them alone.
    std::vector<render::DrawList> recipe;
    // For lists A (clears), B, C (clears), D on this target, the recipe ends as C, D. Lists before
    // the first clear are passed over, and if none clears the recipe stays empty: the frame would
    // then depend on older content and could not be drawn again.
    for (auto& [each, each_list] : drawn) {
        if (each != target) {
            continue;
        }
        if (each_list.clear) {
            recipe.clear();
        }
        if (each_list.clear || !recipe.empty()) {
            recipe.push_back(std::move(each_list));
        }
    }
    if (recipe.empty()) {
        return nullptr;
    }
    // The recording takes the frame's own buffer and lays the rest of its list over it; the
    // target, left without that frame, draws it again only when something asks for it.
    render::DrawItem first = std::move(list.items.front());
    list.items.erase(list.items.begin());
    // This item's handle on the texture is let go before the target is asked for its frame, and is
    // fetched again from the target if it declines.
    std::get<render::Picture>(first.content).texture.reset();
    std::shared_ptr<PixelImage> frame =
        target->give_up_frame([recipe = std::move(recipe)](render::RenderTarget& again) {
            render::Compositor compositor(engine_log(), 1);
            for (const render::DrawList& each : recipe) {
                compositor.render(each, again);
            }
        });
    // The target kept its frame: put the first item back in front so that the caller's list is
    // whole again.
    if (!frame) {
        std::get<render::Picture>(first.content).texture = target->texture();
        list.items.insert(list.items.begin(), std::move(first));
        return nullptr;
    }
    // The buffer already holds the composition; a clear left in the list would wipe it before the
    // remaining items are drawn.
    list.clear.reset();
    compositor_.render(list, *frame);
    return frame;
}

// Draws a complete new frame first, so the picture shows the scenes as they are now, and the
// frame's side effects come with it: targets are redrawn and the compositor moves on a frame. The
// result is that of the PNG write.
bool SceneRenderer::write_screenshot(const std::filesystem::path& file) {
    render_frame();
    return render::write_png(screen_, file.string(), engine_log());
}

}  // namespace tavo
