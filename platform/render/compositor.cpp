/*
 * Draws a list of items (pictures, text, shapes, lines, glows, particles, effect scopes) into a
 * pixel buffer. A draw runs in two stages: prepare() resolves the list on the calling thread into
 * one Prepared entry per item, then draw_band() runs on the pool for horizontal slices that read
 * those entries and write their own rows. Effect scopes form a stack: their items go into a layer,
 * or straight into the canvas below where that gives the same result. The entries, layers and
 * visibility results are members shared by the bands, so they must stay unchanged until the pool
 * is done.
 */
#include "platform/render/compositor.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>

#include "platform/render/effects.hpp"
#include "platform/render/kernels.hpp"
#include "platform/render/picture_sampler.hpp"

namespace tavo::render {

// What the serial preparation resolved for one item, read-only while the bands draw.
struct Compositor::Prepared {
    // Stays false for refused items and for those that show nothing, and the later stages skip
    // such entries.
    bool draw = false;
    int level = 0;  // 0 draws into the target, n into effect layer n
    PixelBox clip;  // target pixels, already within the target and the enclosing scope
    // Pictures and text.
    PictureSource source;
    // In the coordinates of `transform`. Snapping or pre-scaling may rewrite the two together, so
    // for pictures and text they have to be read as a pair and not mixed with the item's own
    // transform.
    Rectangle destination;
    Affine2D transform;
    Colour tint;
    Fill fill;
    // Keeps alive the image that `source` points into; replacing it means renewing `source` as
    // well.
    TextureHandle texture;
    float blur = 0;  // texels; the soft copy is made once the picture is known to show
    std::shared_ptr<const RasterisedText> text;
    PictureSource own_colours;  // a text's colour glyphs, drawn over it untinted
    Colour own_colours_tint;
    // Particles, with the pre-scaled textures they point into.
    std::vector<PlacedParticle> particles;
    // Holds the handles for as long as the raw image pointers in `particles` are in use.
    std::vector<TextureHandle> particle_textures;
    // Effect scopes: the layer pixels they cover; an end names its beginning.
    PixelBox region;
    // An index into the prepared entries; -1 marks an effect end that has no beginning, which
    // drawing passes over.
    int begin = -1;
    // A scope around one opaque rectangular picture needs no layer: the picture replaces its
    // pixels, and the effect then works on them where they are.
    bool direct = false;
    Affine2D effect_transform;
    Rectangle effect_area;
};

namespace {

// Looked up by the variant's index, so the names must stay in the order of DrawContent's
// alternatives, and a new alternative needs its name at the same position.
const char* kind_name(const DrawContent& content) {
    constexpr const char* names[] = {"picture", "solid rectangle", "text label",   "line",
                                     "glow",    "particle batch",  "effect begin", "effect end"};
    return names[content.index()];
}

bool finite(double value) {
    return std::isfinite(value);
}
bool finite(const Affine2D& t) {
    return finite(t.xx) && finite(t.yx) && finite(t.xy) && finite(t.yy) && finite(t.x0) &&
           finite(t.y0);
}
bool finite(const Rectangle& r) {
    return finite(r.x) && finite(r.y) && finite(r.width) && finite(r.height);
}

// Exact comparisons on purpose: the slightest rotation or skew counts as not aligned. Mirroring is
// excluded too, so the top left corner of a rectangle stays its top left corner after the
// transform.
bool axis_aligned(const Affine2D& t) {
    return t.xy == 0 && t.yx == 0 && t.xx > 0 && t.yy > 0;
}

// Scales alpha alone and leaves red, green and blue unmultiplied: alpha 0.5 at opacity 0.5 gives
// 0.25. Both factors are clamped first, so an opacity above 1 cannot brighten an item.
Colour with_opacity(Colour colour, float opacity) {
    colour.a = clamp_unit(colour.a) * clamp_unit(opacity);
    return colour;
}

// A picture whose texels land one to one on target pixels is moved to whole pixels, so that it
// composites by plain copying instead of filtering.
template <typename Prepared>
void snap_one_to_one(Prepared& p) {
    const Affine2D& t = p.transform;
    if (!axis_aligned(t)) {
        return;
    }
    // Target pixels per texel along each axis. A destination 50 wide under a scale of 2 showing
    // 100 texels gives 50 * 2 / 100 = 1, which counts as one to one although neither number is 1
    // by itself.
    const double kx = t.xx * p.destination.width / p.source.region.width;
    const double ky = t.yy * p.destination.height / p.source.region.height;
    if (std::abs(kx - 1) > 1e-3 || std::abs(ky - 1) > 1e-3) {
        return;
    }
    const Vector2 corner = t.apply(p.destination.x, p.destination.y);
    // The whole position moves into the transform and the destination becomes the region's size at
    // the origin; a corner at 10.4 lands on 10. copies_565 depends on this form when it asks for a
    // destination at 0, 0.
    p.transform = Affine2D::translation(std::round(corner.x), std::round(corner.y));
    p.destination = {0, 0, p.source.region.width, p.source.region.height};
}

// A tone at a level that rounds to nothing leaves every colour as it is.
bool leaves_colours(const DrawItem& begin) {
    // A level of 0.001 gives 0.256, which rounds to 0, while 0.002 gives 0.512 and rounds to 1, a
    // real change. The other effects answer false whatever their values.
    const auto& effect = std::get<EffectBegin>(begin.content).effect;
    const auto* tone = std::get_if<Tone>(&effect);
    return tone != nullptr && std::lround(clamp_unit(tone->level) * 256.0f) == 0;
}

// The smallest box holding both, which may include pixels in neither. Empty boxes are dropped
// first, since their edges would otherwise stretch the result towards a place where nothing is
// drawn.
PixelBox united(const PixelBox& a, const PixelBox& b) {
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// An empty box does not stay empty: 0, 0, 0, 0 with a margin of 1 becomes two pixels wide and
// high. Callers cut the result to a clip afterwards.
PixelBox grown(const PixelBox& box, int margin) {
    return {box.left - margin, box.top - margin, box.right + margin, box.bottom + margin};
}

}  // namespace

// text_ is built from the member log_ and not from the parameter, which has been moved from by
// then; this needs log_ to be declared ahead of text_ in the class.
Compositor::Compositor(LogCallback log, int threads)
    : log_(std::move(log)), pool_(std::make_unique<ThreadPool>(threads)), text_(log_) {}

Compositor::~Compositor() = default;

// Counts of zero or less rebuild the pool on each call, because they cannot be matched against the
// running number of threads. The old pool is destroyed here, so this must not run while a frame is
// being drawn.
void Compositor::set_threads(int threads) {
    if (threads != this->threads() || threads <= 0) {
        pool_ = std::make_unique<ThreadPool>(threads);
    }
}

// To be called once between frames. The blur cache drops what was not asked for since the last
// call, so two calls in a row with no drawing between them empty it.
void Compositor::next_frame() {
    text_.next_frame();
    scaled_.next_frame();
    blurred_.next_frame();
}

void Compositor::render(const DrawList& list, PixelImage& target) {
    // The sizes are widened before multiplying so that the product cannot overflow an int. The
    // pixel count is checked as well because width and height are plain fields that may disagree
    // with the storage.
    if (target.empty() || target.width > maximum_size || target.height > maximum_size ||
        target.pixels.size() <
            static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height)) {
        log_line(log_, "frame " + std::to_string(target.width) + "x" +
                           std::to_string(target.height) + " not drawn: each side must be 1 to " +
                           std::to_string(maximum_size));
        return;
    }
    draw(list, target, false);
}

void Compositor::render(const DrawList& list, RenderTarget& target) {
    // A list without items only clears, or leaves the last frame as it is: when the target
    // already holds that, the frame is left out (a camera that sees nothing costs nothing).
    std::optional<std::uint32_t> plain;
    if (list.items.empty()) {
        if (!list.clear) {
            return;
        }
        // Quantised before comparing, because the target holds the colour in that form once a
        // frame is finished. Comparing the unrounded colour would redraw a plain frame again and
        // again.
        plain = quantise_565(premultiplied_argb(*list.clear));
        if (target.plain_colour() == plain) {
            return;
        }
    }
    PixelImage& buffer = target.begin_frame(list.clear.has_value());
    draw(list, buffer, true);
    target.end_frame();
    // For a list with items `plain` is empty, which wipes the record; otherwise a later empty list
    // could take the target for still being plain and leave the old picture standing.
    target.set_plain_colour(plain);
}

// The pixels are handed over as they come from the pool of frames, without being cleared here.
std::shared_ptr<PixelImage> Compositor::acquire_frame(int width, int height) {
    if (width < 1 || height < 1 || width > maximum_size || height > maximum_size) {
        return nullptr;
    }
    return frames_.acquire(width, height);
}

std::shared_ptr<const PixelImage> Compositor::render_frame(const DrawList& list, int width,
                                                           int height) {
    if (width < 1 || height < 1 || width > maximum_size || height > maximum_size) {
        log_line(log_, "frame " + std::to_string(width) + "x" + std::to_string(height) +
                           " refused: each side must be 1 to " + std::to_string(maximum_size));
        return nullptr;
    }
    std::shared_ptr<PixelImage> frame = frames_.acquire(width, height);
    // An acquired frame may hold old pixels. A list that clears writes over them all, through the
    // clear or an opaque item covering the target; without a clear, the parts left undrawn must
    // come out transparent.
    if (!list.clear) {
        std::fill(frame->pixels.begin(), frame->pixels.end(), 0u);
    }
    draw(list, *frame, false);
    return frame;
}

void Compositor::draw(const DrawList& list, PixelImage& target, bool quantise) {
    prepare(list, target.width, target.height);
    // No more bands than rows, so no band is empty. The upper limit must be at least 1 for the
    // clamp, which holds because the callers turn away empty targets.
    const int count = std::clamp(bands(), 1, target.height);
    pool_->run(count, [&](int band) {
        // The bottom of one band is computed by the same formula as the top of the next, so rows
        // are neither shared nor skipped. Ten rows in four bands split at 0, 2, 5, 7 and 10. The
        // wide type keeps height times band from overflowing.
        const int top = static_cast<int>(static_cast<long long>(target.height) * band / count);
        const int bottom =
            static_cast<int>(static_cast<long long>(target.height) * (band + 1) / count);
        draw_band(list, PixelBox{0, top, target.width, bottom}, target, quantise);
    });
    // Lets go of the textures and texts the entries held, once the pool has finished with the
    // pointers into them.
    prepared_.clear();
}

// Returns the reason for a refusal, or an empty string when there is nothing to report; prepare()
// adds the item's number and kind to the log line. The other prepare functions for items follow
// the same convention.
std::string Compositor::prepare_picture(const DrawItem& item, const Picture& picture, Prepared& p,
                                        int width, int height) {
    if (!picture.texture || picture.texture->empty()) {
        return "it has no texture";
    }
    if (!finite(picture.destination) || picture.destination.empty()) {
        return "its destination rectangle has no size";
    }
    const Texture& texture = *picture.texture;
    Rectangle region = picture.source;
    // A default rectangle stands for the whole texture. Given rectangles may overshoot the edges
    // by a thousandth of a texel, which forgives rounding in computed coordinates.
    if (region == Rectangle{}) {
        region = {0, 0, static_cast<float>(texture.width()), static_cast<float>(texture.height())};
    } else if (!finite(region) || region.empty()) {
        return "its texture rectangle has no size";
    } else if (region.x < -1e-3f || region.y < -1e-3f ||
               region.x + region.width > texture.width() + 1e-3f ||
               region.y + region.height > texture.height() + 1e-3f) {
        return "its texture rectangle lies outside the texture";
    }
    p.texture = picture.texture;
    p.destination = picture.destination;
    p.fill = picture.fill;
    p.tint = with_opacity(picture.tint, item.opacity);
    if (picture.blur > 0 && std::isfinite(picture.blur)) {
        // Turns the blur from destination units into texels: a blur of 10 on a picture 200 wide
        // that shows 400 texels becomes 20. Blurred pictures skip the pre-scaling below, since
        // they are drawn from a small copy anyway.
        p.blur = picture.blur * region.width / picture.destination.width;
    } else if (picture.scale_once && axis_aligned(item.transform)) {
        const PixelBox area = picture_area(item.transform, picture.destination);
        const int w = area.width(), h = area.height();
        const bool same = std::abs(region.width - w) < 1e-3f && std::abs(region.height - h) < 1e-3f;
        // Pictures far larger than the target are drawn through their transform
        // instead: a pre-scaled copy would cost more memory than it saves time.
        const bool affordable = w <= maximum_size && h <= maximum_size &&
                                static_cast<long long>(w) * h <= 4LL * width * height;
        // On a target of 1000 x 500 the limit is 2,000,000 pixels, so a copy of 2000 x 1000 is
        // still made and a larger one is not. Pictures that cover no pixel or already have the
        // right size keep their own texture.
        if (!same && w > 0 && h > 0 && affordable) {
            // A zooming picture draws from a copy made for a nearby size, through its
            // transform, until its size settles.
            const ScaledTextureCache::Placed placed = scaled_.placed(picture.texture, region, w, h);
            p.texture = placed.texture;
            region = {0, 0, static_cast<float>(p.texture->width()),
                      static_cast<float>(p.texture->height())};
            // An exact copy is placed by a plain shift to whole pixels. For an inexact one the
            // transform and destination stay as they were and just the source changes, so the
            // picture keeps its true size while it zooms.
            if (placed.exact) {
                p.transform = Affine2D::translation(area.left, area.top);
                p.destination = region;
            }
        }
    }
    p.source = {&p.texture->image(), p.texture->opaque(), region};
    // For a blurred picture this uses the full region, before prepare() swaps in the shrunk copy.
    // The destination therefore keeps the full size and the small copy is enlarged to fill it.
    snap_one_to_one(p);
    p.draw = true;
    return {};
}

std::string Compositor::prepare_label(const DrawItem& item, const TextLabel& label, Prepared& p) {
    // Written as a negated comparison so that a size that is not a number is refused too.
    if (!(label.style.size > 0) || !finite(label.style.size) || !finite(label.box)) {
        return "its font size is not positive";
    }
    if (label.style.size > 2048) {
        return "its font size is beyond 2048 pixels";
    }
    // Rasterised near the drawn pixel size, in quarter steps so that small scale
    // changes reuse the cached label.
    const double scale = std::sqrt(std::abs(item.transform.determinant()));
    // A scale of 1.1 rounds to 1 and 1.2 rounds to 1.25. The floor of 0.25 also keeps the
    // divisions below from dividing by zero, since a scale of 0.1 would round to 0.
    const float raster_scale =
        std::clamp(static_cast<float>(std::round(scale * 4) / 4), 0.25f, 16.0f);
    TextStyle style = label.style;
    style.size *= raster_scale;
    // The box grows with the font, so the text is laid out in the same proportions as at its own
    // size. From here to the destination, lengths are in raster pixels.
    const float box_width = label.box.width * raster_scale;
    const float box_height = label.box.height * raster_scale;
    p.text = text_.rasterised(label.text, style, box_width, box_height);
    // Text without visible ink is no mistake: the entry stays undrawn and nothing is logged.
    if (p.text->image.empty()) {
        return {};
    }
    float dx = 0, dy = 0;
    if (!label.style.wrap) {
        if (label.style.alignment == HorizontalAlignment::Centre) {
            // Negative when the text is wider than its box, which lets it overhang evenly: a text
            // of 140 in a box of 100 starts at -20.
            dx = (box_width - p.text->width) / 2;
        } else if (label.style.alignment == HorizontalAlignment::Right) {
            dx = box_width - p.text->width;
        }
    }
    if (label.vertical_alignment == VerticalAlignment::Middle) {
        dy = (box_height - p.text->height) / 2;
    } else if (label.vertical_alignment == VerticalAlignment::Bottom) {
        dy = box_height - p.text->height;
    }
    const PixelImage& image = p.text->image;
    float x = dx + p.text->left, y = dy + p.text->top;
    if (box_width > 0 && box_height > 0) {
        // A label fitted to its box keeps its ink inside it: ink reaching past its
        // logical box is moved in; ink larger than the box (one line of a label cut at
        // the shrink floor) starts at its top left and is clipped.
        auto inside = [](float at, float size, float room) {
            // Returns the shift and not the new position. With room for 100, ink 30 wide at 80
            // moves by -10 to end at 100; ink 120 wide at -10 moves by +10 to start at 0.
            return size <= room ? std::clamp(at, 0.0f, room - size) - at : -at;
        };
        const Rectangle& ink = p.text->ink;
        x += inside(dx + ink.x, ink.width, box_width);
        y += inside(dy + ink.y, ink.height, box_height);
        p.clip = p.clip.intersect(bounding_box(item.transform, label.box));
    }
    // Back from raster pixels to the label's units: at a raster scale of 1.25 an image 50 pixels
    // wide covers 40 units. Drawn at a scale of exactly 1.25 that is 50 pixels again, and the
    // snapping below can copy it one to one.
    p.destination = {label.box.x + x / raster_scale, label.box.y + y / raster_scale,
                     image.width / raster_scale, image.height / raster_scale};
    const Rectangle whole{0, 0, static_cast<float>(image.width), static_cast<float>(image.height)};
    p.source = {&image, false, whole};
    p.tint = with_opacity(label.colour, item.opacity);
    if (!p.text->own_colours.empty()) {
        p.own_colours = {&p.text->own_colours, false, whole};
        // White keeps the colours of the glyphs, while the label's alpha still fades them along
        // with the rest of the text.
        p.own_colours_tint = with_opacity(Colour{1, 1, 1, label.colour.a}, item.opacity);
    }
    snap_one_to_one(p);
    p.draw = true;
    return {};
}

std::string Compositor::prepare_rectangle(const DrawItem& item, const SolidRectangle& rectangle,
                                          Prepared& p) {
    if (!finite(rectangle.rectangle) || rectangle.rectangle.empty()) {
        return "its rectangle has no size";
    }
    p.tint = with_opacity(rectangle.colour, item.opacity);
    p.draw = true;
    return {};
}

std::string Compositor::prepare_line(const DrawItem& item, const Line& line, Prepared& p) {
    const bool numbers = std::all_of(line.points.begin(), line.points.end(),
                                     [](const Vector2& v) { return finite(v.x) && finite(v.y); });
    if (line.points.size() < 2 || !(line.width > 0) || !numbers) {
        return "it needs two or more points and a positive width";
    }
    p.tint = with_opacity(line.colour, item.opacity);
    p.draw = true;
    return {};
}

std::string Compositor::prepare_glow(const Glow& glow, Prepared& p) {
    if (!finite(glow.centre.x) || !finite(glow.centre.y) || !finite(glow.radius) ||
        !finite(glow.intensity)) {
        return "its numbers are not finite";
    }
    // A glow without radius or intensity is skipped without a message. The item's opacity is not
    // worked in here; draw_band passes it on when the glow is drawn.
    p.draw = glow.radius > 0 && glow.intensity > 0;
    return {};
}

std::string Compositor::prepare_particles(const DrawItem& item, const ParticleBatch& batch,
                                          Prepared& p) {
    if (!batch.texture || batch.texture->empty()) {
        return "it has no texture";
    }
    const double scale = std::sqrt(std::abs(item.transform.determinant()));
    // Particles of one size share a single scaled texture, so the cache is asked once per size in
    // the batch and not once per particle.
    std::map<int, TextureHandle> sizes;
    p.particles.reserve(batch.particles.size());
    const Rectangle whole{0, 0, static_cast<float>(batch.texture->width()),
                          static_cast<float>(batch.texture->height())};
    for (const Particle& particle : batch.particles) {
        const Vector2 centre = item.transform.apply(particle.position.x, particle.position.y);
        // Tiny particles are held at the minimum: a size of 0.5 at scale 2 is 1 pixel, and with a
        // minimum of 3 it is drawn at 3.
        const double pixels = std::max<double>(batch.minimum_pixel_size, particle.size * scale);
        const float alpha =
            clamp_unit(batch.tint.a) * clamp_unit(particle.colour.a) * clamp_unit(item.opacity);
        if (!finite(centre.x) || !finite(centre.y) || !finite(pixels) || !(pixels > 0) ||
            alpha <= 0 || !finite(particle.rotation)) {
            continue;
        }
        PlacedParticle placed;
        placed.size = static_cast<int>(std::clamp(std::round(pixels), 1.0, 1024.0));
        placed.centre_x = centre.x;
        placed.centre_y = centre.y;
        // The corner is rounded and not the centre, so the particle sits on whole pixels whether
        // its size is odd or even. A centre at 10.3 with size 5 gives 7.8, so it starts at pixel
        // 8.
        placed.left = static_cast<int>(std::lround(centre.x - placed.size / 2.0));
        placed.top = static_cast<int>(std::lround(centre.y - placed.size / 2.0));
        const double radians = particle.rotation * std::numbers::pi / 180.0;
        placed.cosine = static_cast<float>(std::cos(radians));
        placed.sine = static_cast<float>(std::sin(radians));
        // A half turn has a sine near zero, so the sine alone would pass it off as upright; its
        // negative cosine gives it away.
        placed.rotated = std::abs(placed.sine) > 1e-4f || placed.cosine < 0;
        // Tested before the texture is scaled, so particles outside the clip cost no scaled copy.
        if (placed.box().intersect(p.clip).empty()) {
            continue;
        }
        auto factor = [](float value) {
            return static_cast<std::uint32_t>(std::lround(clamp_unit(value) * 256.0f));
        };
        // Factors run from 0 to 256, where 256 leaves a channel unchanged. The colour factors
        // carry the alpha as well: at alpha 0.5, a red of 0.5 gives 64 beside an alpha factor of
        // 128.
        placed.factors = {factor(alpha),
                          factor(clamp_unit(batch.tint.r) * clamp_unit(particle.colour.r) * alpha),
                          factor(clamp_unit(batch.tint.g) * clamp_unit(particle.colour.g) * alpha),
                          factor(clamp_unit(batch.tint.b) * clamp_unit(particle.colour.b) * alpha)};
        TextureHandle& sized = sizes[placed.size];
        if (!sized) {
            sized = scaled_.scaled(batch.texture, whole, placed.size, placed.size);
            p.particle_textures.push_back(sized);
        }
        placed.image = &sized->image();
        p.particles.push_back(placed);
    }
    p.draw = !p.particles.empty();
    return {};
}

// Runs on one thread because it fills the caches, the layers and the entries that the bands then
// read. The entries keep the list's numbering, so entry i belongs to item i; ends added for open
// scopes come after them.
void Compositor::prepare(const DrawList& list, int width, int height) {
    const PixelBox bounds{0, 0, width, height};
    prepared_.assign(list.items.size(), Prepared{});
    std::vector<int> open;  // effect scopes being drawn, innermost last
    int deepest = 0;
    auto refuse = [&](std::size_t index, const std::string& message) {
        log_line(log_, "draw item " + std::to_string(index) + " (" +
                           kind_name(list.items[index].content) + ") not drawn: " + message);
    };
    for (std::size_t index = 0; index < list.items.size(); ++index) {
        const DrawItem& item = list.items[index];
        Prepared& p = prepared_[index];
        p.level = static_cast<int>(open.size());
        // A scope's region already lies within its parent's, so cutting to the innermost one keeps
        // an item inside the whole chain of scopes.
        const PixelBox scope = open.empty() ? bounds : prepared_[open.back()].region;
        p.clip = (item.clip ? item.clip->intersect(bounds) : bounds).intersect(scope);
        p.transform = item.transform;
        if (std::holds_alternative<EffectEnd>(item.content)) {
            if (open.empty()) {
                refuse(index, "no effect begins before it");
                continue;
            }
            // The scope is popped before the level is taken, so an end has the same level as its
            // beginning and not that of the items between them.
            p.begin = open.back();
            open.pop_back();
            p.level = static_cast<int>(open.size());
            p.draw = prepared_[p.begin].draw;
            continue;
        }
        if (!finite(item.transform) || !item.transform.invertible()) {
            refuse(index, "its transform is not invertible");
            if (std::holds_alternative<EffectBegin>(item.content)) {
                open.push_back(static_cast<int>(index));  // its end must still match it
                // With an empty region, whatever lies inside this scope is clipped away. This
                // differs from a scope nested too deep, whose items are still drawn.
                p.region = {};
            }
            continue;
        }
        // Effect beginnings go on even at zero opacity, because skipping one would leave its end
        // to close the wrong scope.
        if (item.opacity <= 0 && !std::holds_alternative<EffectBegin>(item.content)) {
            continue;
        }
        std::string refusal;
        if (const auto* picture = std::get_if<Picture>(&item.content)) {
            refusal = prepare_picture(item, *picture, p, width, height);
        } else if (const auto* label = std::get_if<TextLabel>(&item.content)) {
            refusal = prepare_label(item, *label, p);
        } else if (const auto* rectangle = std::get_if<SolidRectangle>(&item.content)) {
            refusal = prepare_rectangle(item, *rectangle, p);
        } else if (const auto* line = std::get_if<Line>(&item.content)) {
            refusal = prepare_line(item, *line, p);
        } else if (const auto* glow = std::get_if<Glow>(&item.content)) {
            refusal = prepare_glow(*glow, p);
        } else if (const auto* batch = std::get_if<ParticleBatch>(&item.content)) {
            refusal = prepare_particles(item, *batch, p);
        } else if (const auto* effect = std::get_if<EffectBegin>(&item.content)) {
            // Pushed ahead of the checks below so that a refused effect is still matched by its
            // end.
            open.push_back(static_cast<int>(index));
            if (static_cast<int>(open.size()) > maximum_effect_depth) {
                refuse(index, "effects nest deeper than " + std::to_string(maximum_effect_depth));
                p.region = scope;  // drawn through: its items land in the enclosing layer
                continue;
            }
            if (effect->area.empty()) {
                // Without an area the effect spans the whole target in target pixels, and the
                // item's transform plays no part in it.
                p.region = p.clip;
                p.effect_transform = {};
                p.effect_area = {0, 0, static_cast<float>(width), static_cast<float>(height)};
            } else if (!finite(effect->area)) {
                refuse(index, "its area is not finite");
                p.region = {};
                continue;
            } else {
                p.region = bounding_box(item.transform, effect->area).intersect(p.clip);
                p.effect_transform = item.transform;
                p.effect_area = effect->area;
            }
            // Counted for accepted effects alone. A scope at level n draws into layer n + 1, so
            // this depth is the number of layers that must exist.
            deepest = std::max(deepest, static_cast<int>(open.size()));
            p.draw = true;
        }
        if (!refusal.empty()) {
            refuse(index, refusal);
        }
    }
    // Scopes left open close at the end of the list.
    while (!open.empty()) {
        refuse(static_cast<std::size_t>(open.back()),
               "no effect end follows it; closed at the end");
        // An entry past the end of the list stands in for the missing end; the later loops
        // recognise it by its index. Popping from the innermost scope outwards keeps the order in
        // which real ends would have come.
        Prepared end;
        end.begin = open.back();
        open.pop_back();
        end.level = static_cast<int>(open.size());
        end.draw = prepared_[end.begin].draw;
        prepared_.push_back(end);
    }
    // The steps from here on depend on their order: scopes are settled first, then what is hidden,
    // then the soft copies, and last the changed area, which reads first_visible_ and
    // first_covers_.
    shrink_scopes_to_contents(list);
    first_visible_ = first_visible(list, bounds);
    // Soft copies only for what shows: a backdrop under an opaque picture covering the whole
    // target costs nothing. The small copy is drawn enlarged over the destination.
    for (std::size_t index = first_visible_; index < list.items.size(); ++index) {
        Prepared& p = prepared_[index];
        if (!p.draw || !(p.blur > 0)) {
            continue;
        }
        TextureHandle soft = blurred_.blurred(p.texture, p.source.region, p.blur);
        if (soft->empty()) {
            // This happens when the region is less than one texel wide or high, where blurred_copy
            // returns nothing.
            refuse(index, "its blurred copy has no size");
            p.draw = false;
            continue;
        }
        // The old texture may go away with this assignment, so the source is pointed at the new
        // image straight after it.
        p.texture = std::move(soft);
        p.source = {&p.texture->image(),
                    p.texture->opaque(),
                    {0, 0, static_cast<float>(p.texture->width()),
                     static_cast<float>(p.texture->height())}};
    }
    // Asked again because an index of 0 can also mean that nothing covers the target, and because
    // a soft copy may have changed the item's source or turned its drawing off.
    first_covers_ = !list.items.empty() &&
                    covers(list.items[first_visible_], prepared_[first_visible_], bounds);
    changed_ = changed_area(list, bounds);
    // Layers are kept from frame to frame and are not cleared here; draw_band clears the part a
    // scope is about to use. Scopes of the same depth that follow one another share a layer.
    if (layers_.size() < static_cast<std::size_t>(deepest)) {
        layers_.resize(deepest);
    }
    for (int i = 0; i < deepest; ++i) {
        if (layers_[i].width != width || layers_[i].height != height) {
            layers_[i] = PixelImage(width, height);
        }
    }
}

// The pixels an item may change: its effect scope's layer needs no more than the union of them.
PixelBox Compositor::bounds_of(const DrawItem& item, const Prepared& p) const {
    // The estimates lean to the large side. Too small a box would cut off drawn pixels when a
    // scope is shrunk to it or the frame is quantised; too large a box costs a little time.
    const double scale = std::sqrt(std::abs(item.transform.determinant()));
    PixelBox box;
    if (std::holds_alternative<Picture>(item.content) ||
        std::holds_alternative<TextLabel>(item.content)) {
        box = grown(picture_area(p.transform, p.destination), 1);
    } else if (const auto* rectangle = std::get_if<SolidRectangle>(&item.content)) {
        box = grown(bounding_box(item.transform, rectangle->rectangle), 1);
    } else if (const auto* line = std::get_if<Line>(&item.content)) {
        for (const Vector2& point : line->points) {
            const Vector2 at = item.transform.apply(point.x, point.y);
            // A point gets a hundredth of a pixel in size, because united() ignores boxes that are
            // empty.
            box = united(box, bounding_box({}, Rectangle{at.x, at.y, 0.01f, 0.01f}));
        }
        // Half the drawn width, rounded up, plus two pixels: a width of 5 at scale 2 gives a
        // margin of 7.
        box = grown(box, static_cast<int>(std::ceil(line->width * scale / 2)) + 2);
    } else if (const auto* glow = std::get_if<Glow>(&item.content)) {
        const Vector2 centre = item.transform.apply(glow->centre.x, glow->centre.y);
        const auto radius = static_cast<float>(glow->radius * scale);
        box = grown(bounding_box({}, Rectangle{centre.x - radius, centre.y - radius, 2 * radius,
                                               2 * radius}),
                    1);
    } else if (std::holds_alternative<ParticleBatch>(item.content)) {
        for (const PlacedParticle& particle : p.particles) {
            box = united(box, particle.box());
        }
    }
    return box.intersect(p.clip);
}

// The target pixels an opaque picture replaces whole, or an empty box for any other item.
PixelBox Compositor::opaque_area(const DrawItem& item, const Prepared& p) const {
    // A partial fill that has reached its full amount counts as whole. The item's opacity needs no
    // test of its own, as it is already part of the tint's alpha.
    const bool whole = p.fill.method == FillMethod::Whole || p.fill.amount >= 1;
    if (!p.draw || !std::holds_alternative<Picture>(item.content) || item.blend != Blend::Alpha ||
        !p.source.opaque || p.tint.a < 1 || !whole || !axis_aligned(p.transform)) {
        return {};
    }
    return picture_area(p.transform, p.destination).intersect(p.clip);
}

// Walks the entries with a stack that mirrors the scopes. When a scope ends, its region shrinks to
// what was drawn in it, it is decided whether the scope can do without a layer, and its pixels are
// passed on to the enclosing scope. Inner scopes are thus settled before outer ones.
void Compositor::shrink_scopes_to_contents(const DrawList& list) {
    struct Contents {
        PixelBox drawn;  // what its items drew so far
        int children = 0;
        int only = -1;          // its one item, while it has one
        bool only_over = true;  // everything in it lays pixels over what is below (OVER)
    };
    std::vector<Contents> open;
    for (std::size_t index = 0; index < prepared_.size(); ++index) {
        Prepared& p = prepared_[index];
        const bool listed = index < list.items.size();
        if (listed && std::holds_alternative<EffectBegin>(list.items[index].content)) {
            open.emplace_back();
            continue;
        }
        if (!listed || std::holds_alternative<EffectEnd>(list.items[index].content)) {
            if (p.begin < 0 || open.empty()) {
                continue;
            }
            Prepared& begin = prepared_[p.begin];
            const DrawItem& begin_item = list.items[p.begin];
            // Copied, because the next line removes the entry from the stack.
            const Contents contents = open.back();
            open.pop_back();
            // For a refused effect this passes up unchanged, since its items land in the enclosing
            // layer and still need room there.
            PixelBox drawn = contents.drawn;
            if (begin.draw) {
                begin.region = begin.region.intersect(drawn);
                const PixelBox opaque =
                    contents.children == 1
                        ? opaque_area(list.items[contents.only], prepared_[contents.only])
                        : PixelBox{};
                // Opacity and blend act when a layer is laid onto the canvas below. Without a
                // layer there is nothing to apply them to, so they must be the ones that change
                // nothing.
                const bool plain = begin_item.opacity >= 1 && begin_item.blend == Blend::Alpha;
                if (!opaque.empty() && plain) {
                    // The bounds of a picture include a margin of one pixel. Working in place, the
                    // effect would alter the pixels below in that margin, so it is held to those
                    // the picture replaces.
                    begin.region = begin.region.intersect(opaque);
                    begin.direct = true;
                } else if (plain && contents.only_over && leaves_colours(begin_item)) {
                    // An effect that changes nothing over items that only lay pixels over what
                    // is below: drawing them straight onto the pixels below gives the same.
                    begin.direct = true;
                }
                drawn = begin.region;
            }
            if (!open.empty()) {
                open.back().drawn = united(open.back().drawn, drawn);
                open.back().children += 1;
                open.back().only = -1;
                open.back().only_over =
                    open.back().only_over &&
                    (begin.direct ? contents.only_over : begin_item.blend == Blend::Alpha);
            }
            continue;
        }
        // Items that draw nothing do not count, so a hidden one beside a picture does not stand in
        // the way of drawing directly.
        if (p.draw && !open.empty()) {
            const DrawItem& item = list.items[index];
            open.back().drawn = united(open.back().drawn, bounds_of(item, p));
            open.back().children += 1;
            open.back().only = static_cast<int>(index);
            // Glows add light whatever their blend.
            open.back().only_over = open.back().only_over && item.blend == Blend::Alpha &&
                                    !std::holds_alternative<Glow>(item.content);
        }
    }
}

// A list that clears changes every pixel; one that draws over the last frame changes no more
// than its items' bounds and its effect scopes (which composite within their regions).
PixelBox Compositor::changed_area(const DrawList& list, const PixelBox& bounds) const {
    // A frame that begins with a plain copy of a 5-6-5 picture over the whole target (a camera
    // showing another target's frame) holds 5-6-5 colours: only what is drawn over it changes.
    const bool starts_565 =
        first_covers_ && copies_565(list.items[first_visible_], prepared_[first_visible_]);
    // The clear colour is written unrounded, so the whole frame needs rounding to 5-6-5
    // afterwards.
    if (list.clear && !starts_565) {
        return bounds;
    }
    PixelBox changed;
    // With a copied 5-6-5 frame at the bottom, counting starts above it: if a label 40 x 20 is
    // drawn over the copy, just the label's bounds are quantised and not the whole frame.
    for (std::size_t index = starts_565 ? first_visible_ + 1 : 0; index < list.items.size();
         ++index) {
        const Prepared& p = prepared_[index];
        const DrawItem& item = list.items[index];
        if (!p.draw || std::holds_alternative<EffectEnd>(item.content)) {
            continue;
        }
        changed =
            united(changed, std::holds_alternative<EffectBegin>(item.content) ? p.region
                                                                              : bounds_of(item, p));
    }
    return changed.intersect(bounds);
}

bool Compositor::copies_565(const DrawItem& item, const Prepared& p) const {
    const auto* picture = std::get_if<Picture>(&item.content);
    if (!picture || !p.draw || !p.texture || !p.texture->in_565() || !p.tint.is_white() ||
        p.tint.a < 1 || item.blend != Blend::Alpha || !p.source.opaque || p.blur > 0 ||
        (p.fill.method != FillMethod::Whole && p.fill.amount < 1)) {
        return false;
    }
    // Texels land one to one on whole pixels (see snap_one_to_one).
    const Rectangle& region = p.source.region;
    // The region must start on whole texels as well. Starting at half a texel, each pixel would
    // mix neighbouring texels and yield colours that 5-6-5 does not hold.
    return whole_pixel_shift(p.transform) && p.destination.x == 0 && p.destination.y == 0 &&
           p.destination.width == region.width && p.destination.height == region.height &&
           region.x == std::floor(region.x) && region.y == std::floor(region.y);
}

bool Compositor::covers(const DrawItem& item, const Prepared& p, const PixelBox& bounds) const {
    if (opaque_area(item, p) == bounds) {
        return true;
    }
    // An opaque rectangle laid over every pixel whole (a plain background): its edges on or
    // beyond the target's leave no pixel partly covered.
    const auto* rectangle = std::get_if<SolidRectangle>(&item.content);
    if (!rectangle || !p.draw || item.blend != Blend::Alpha || p.tint.a < 1 || p.clip != bounds ||
        !axis_aligned(item.transform)) {
        return false;
    }
    const Rectangle& r = rectangle->rectangle;
    // As the transform is aligned and not mirrored, these two corners are the top left and the
    // bottom right, so four comparisons decide it. An edge at 0.0005 still counts as reaching 0.
    const Vector2 from = item.transform.apply(r.x, r.y);
    const Vector2 to = item.transform.apply(r.x + r.width, r.y + r.height);
    constexpr double slack = 1e-3;  // far below what the rasteriser's coverage can tell
    return from.x <= bounds.left + slack && from.y <= bounds.top + slack &&
           to.x >= bounds.right - slack && to.y >= bounds.bottom - slack;
}

// Everything before the last opaque item that covers the whole target stays hidden.
std::size_t Compositor::first_visible(const DrawList& list, const PixelBox& bounds) const {
    std::size_t first = 0;
    for (std::size_t index = 0; index < list.items.size(); ++index) {
        const Prepared& p = prepared_[index];
        // Level 0 means outside every scope, so drawing that starts here cannot split a beginning
        // from its end. The result is 0 both when the first item covers the target and when none
        // does.
        if (p.level == 0 && covers(list.items[index], p, bounds)) {
            first = index;
        }
    }
    return first;
}

// Runs on several threads at once. The bands share the target and the layers but keep to their own
// rows, since each box is cut to the band before pixels are written.
void Compositor::draw_band(const DrawList& list, const PixelBox& band, PixelImage& target,
                           bool quantise) {
    std::vector<Canvas> canvases;
    // Canvas 0 is the target and canvas n is layer n - 1 of layers_, matching the numbering of the
    // levels.
    canvases.push_back({target.pixels.data(), target.width, target.height, target.width});
    for (PixelImage& layer : layers_) {
        canvases.push_back({layer.pixels.data(), layer.width, layer.height, layer.width});
    }
    // The clear is left out when the first drawn item replaces every pixel anyway.
    if (list.clear && !first_covers_) {
        clear_box(canvases[0], band, premultiplied_argb(*list.clear));
    }
    // A begin whose effect is refused draws its items straight into the enclosing canvas.
    std::vector<int> levels;  // the canvas each open scope draws into
    // A level counts open scopes, whether or not they own a layer. If the outermost scope is
    // refused or direct, levels[0] is 0 and its items at level 1 go straight into the target.
    auto canvas_level = [&](int level) { return level == 0 ? 0 : levels[level - 1]; };
    for (std::size_t index = first_visible_; index < prepared_.size(); ++index) {
        const Prepared& p = prepared_[index];
        const bool listed = index < list.items.size();
        if (listed && std::holds_alternative<EffectBegin>(list.items[index].content)) {
            const int parent = canvas_level(p.level);
            const int own = p.draw && !p.direct ? p.level + 1 : parent;
            levels.push_back(own);
            if (p.draw && !p.direct) {
                // The layer still holds pixels of an earlier scope or frame. Clearing the region
                // is enough, because the items inside are clipped to the scope and the region was
                // shrunk around what they draw.
                clear_box(canvases[own], p.region.intersect(band), 0);
            }
            continue;
        }
        if (!listed || std::holds_alternative<EffectEnd>(list.items[index].content)) {
            if (p.begin < 0) {
                continue;
            }
            // Popped first, so that canvas_level below finds the canvas around this scope and not
            // the one it drew into. It is popped for refused effects too, as their beginning
            // pushed a level.
            levels.pop_back();
            if (!p.draw) {
                continue;
            }
            const Prepared& begin = prepared_[p.begin];
            const DrawItem& begin_item = list.items[p.begin];
            // A direct scope has its contents in the enclosing canvas already, so the effect runs
            // there in place and the compositing step below is left out.
            const Canvas& layer =
                canvases[begin.direct ? canvas_level(begin.level) : begin.level + 1];
            const PixelBox box = begin.region.intersect(band);
            if (box.empty()) {
                continue;
            }
            const auto& effect = std::get<EffectBegin>(begin_item.content).effect;
            if (const auto* tone = std::get_if<Tone>(&effect)) {
                apply_tone(layer.pixels, layer.stride, box, *tone);
            } else if (const auto* lighting = std::get_if<Lighting>(&effect)) {
                apply_lighting(layer.pixels, layer.stride, box, *lighting, begin_item.transform);
            } else {
                apply_gradient(layer.pixels, layer.stride, box, std::get<Gradient>(effect),
                               begin.effect_transform, begin.effect_area);
            }
            if (!begin.direct) {
                composite_layer(canvases[canvas_level(begin.level)], box, layer, begin_item.opacity,
                                begin_item.blend);
            }
            continue;
        }
        if (!p.draw) {
            continue;
        }
        const DrawItem& item = list.items[index];
        const Canvas& canvas = canvases[canvas_level(p.level)];
        // Most of the work is divided here: an item spanning several bands is drawn in slices,
        // while one outside this band is passed over.
        const PixelBox clip = p.clip.intersect(band);
        if (clip.empty()) {
            continue;
        }
        std::visit(
            [&](const auto& content) {
                using Type = std::decay_t<decltype(content)>;
                if constexpr (std::is_same_v<Type, Picture> || std::is_same_v<Type, TextLabel>) {
                    composite_picture(canvas, clip, p.source, p.destination, p.transform, p.tint,
                                      item.blend, p.fill);
                    // Set for labels with colour glyphs. They go on after the tinted text at the
                    // same placement, so they lie on top of it.
                    if (p.own_colours.image) {
                        composite_picture(canvas, clip, p.own_colours, p.destination, p.transform,
                                          p.own_colours_tint, item.blend, p.fill);
                    }
                } else if constexpr (std::is_same_v<Type, SolidRectangle>) {
                    fill_solid(canvas, clip, content.rectangle, item.transform, p.tint, item.blend);
                } else if constexpr (std::is_same_v<Type, Line>) {
                    stroke_line(canvas, clip, content, item.transform, p.tint, item.blend);
                } else if constexpr (std::is_same_v<Type, Glow>) {
                    draw_glow(canvas, clip, content, item.transform, item.opacity);
                } else if constexpr (std::is_same_v<Type, ParticleBatch>) {
                    draw_particles(canvas, clip, p.particles, item.blend);
                }
            },
            item.content);
    }
    // Pixels the list left alone hold the last frame, already quantised.
    if (const PixelBox changed = changed_.intersect(band); quantise && !changed.empty()) {
        // Rounded once after the last item. Rounding earlier would be undone, as blending another
        // item over the pixels can bring back colours between the 5-6-5 steps.
        quantise_565(target.pixels.data(), target.width, changed);
    }
}

// Tells whether drawing this item would reproduce its texture unchanged over the whole target, and
// returns null in case of doubt. The pointer is borrowed from the item's texture handle and gives
// no ownership.
const Texture* texture_shown_whole(const DrawItem& item, int width, int height) {
    const auto* picture = std::get_if<Picture>(&item.content);
    if (picture == nullptr || !picture->texture || !picture->texture->opaque() ||
        picture->texture->width() != width || picture->texture->height() != height ||
        item.opacity < 1 || item.blend != Blend::Alpha || picture->blur > 0 ||
        picture->tint != Colour{} || picture->fill.method != FillMethod::Whole ||
        picture->fill.amount < 1) {
        return nullptr;
    }
    const PixelBox whole{0, 0, width, height};
    // A clip is allowed as long as it cuts nothing off; one reaching beyond the target is as good
    // as none.
    if (item.clip && item.clip->intersect(whole) != whole) {
        return nullptr;
    }
    const Rectangle& source = picture->source;
    if (!source.empty() &&
        source != Rectangle{0, 0, static_cast<float>(width), static_cast<float>(height)}) {
        return nullptr;
    }
    // Texels to pixels: the sampler copies them one for one when this is a whole-pixel shift.
    const Rectangle& d = picture->destination;
    // Maps texels straight to target pixels by putting the destination's scale and offset ahead of
    // the item's transform. A texture 1920 wide with a destination of 960 under a scale of 2 gives
    // 0.5 * 2 = 1.
    const Affine2D to_target =
        item.transform * Affine2D{d.width / width, 0, 0, d.height / height, d.x, d.y};
    // A shift by whole pixels is not enough, it must be zero: moved by one pixel, the picture
    // would leave a column or row uncovered.
    if (d.empty() || !whole_pixel_shift(to_target) || std::lround(to_target.x0) != 0 ||
        std::lround(to_target.y0) != 0) {
        return nullptr;
    }
    return picture->texture.get();
}

std::shared_ptr<const PixelImage> picture_shown_whole(const DrawList& list, int width, int height) {
    // With a second item there may be something over the picture, so the list has to be drawn. The
    // clear colour needs no look, because an opaque picture over the whole target hides it.
    if (list.items.size() != 1) {
        return nullptr;
    }
    const Texture* shown = texture_shown_whole(list.items.front(), width, height);
    // Hands out the texture's own image through shared ownership in place of a drawn frame; null
    // tells the caller that the list must be rendered.
    return shown ? shown->shared_image() : nullptr;
}

}  // namespace tavo::render
