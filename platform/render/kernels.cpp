/*
 * Draws pictures, solid rectangles, lines, glows, particles and whole layers into a canvas of
 * premultiplied 32-bit pixels. The drawing calls take a clip box in target pixels and return early
 * when nothing would show. Pictures go to sample_picture or to pixman, rectangles and lines to
 * cairo, and glows and particles to vector loops written here. The glow and particle loops index
 * rows straight from the clip, so the clip has to lie within the canvas; clear_box cuts its box to
 * the canvas itself. Only a per-thread scratch buffer for tinted pictures outlives a call.
 */
#include "platform/render/kernels.hpp"
#include "platform/render/pixel_lanes.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>
#include <vector>

#include "platform/render/cairo_handles.hpp"
#include "platform/render/picture_sampler.hpp"

// Eight-pixel vectors pass only into always-inlined functions of this file, so the note that
// their passing convention differs with AVX concerns no real call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tavo::render {

namespace {

constexpr double pi = std::numbers::pi;

pixman_op_t pixman_operator(Blend blend) {
    return blend == Blend::Additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
}

cairo_operator_t cairo_operator(Blend blend) {
    return blend == Blend::Additive ? CAIRO_OPERATOR_ADD : CAIRO_OPERATOR_OVER;
}

// Canvas strides count pixels while pixman counts bytes, hence the 4. The image only borrows the
// canvas's pixels, which must outlive it.
PixmanImage canvas_image(const Canvas& canvas) {
    return PixmanImage(pixman_image_create_bits(PIXMAN_a8r8g8b8, canvas.width, canvas.height,
                                                canvas.pixels, canvas.stride * 4));
}

// A cairo context over the canvas, clipped to `clip`.
struct CairoCanvas {
    CairoSurface surface;
    // Declared after the surface, so it is destroyed first.
    CairoContext context;
};
CairoCanvas cairo_canvas(const Canvas& canvas, const PixelBox& clip) {
    CairoCanvas result;
    result.surface = wrap_pixels(canvas.pixels, canvas.width, canvas.height, canvas.stride);
    result.context.reset(cairo_create(result.surface.get()));
    // The clip is set while the matrix is still the identity, so it is in target pixels. Callers
    // set their transform afterwards, which leaves an existing cairo clip where it is.
    cairo_rectangle(result.context.get(), clip.left, clip.top, clip.width(), clip.height());
    cairo_clip(result.context.get());
    return result;
}

cairo_matrix_t cairo_matrix(const Affine2D& t) {
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, t.xx, t.yx, t.xy, t.yy, t.x0, t.y0);
    return matrix;
}

std::uint16_t short_channel(float value) {
    return static_cast<std::uint16_t>(std::lround(clamp_unit(value) * 65535.0f));
}

// A solid mask multiplying the source by a straight colour: per channel (component alpha)
// unless the colour is white, when its alpha alone is enough.
PixmanImage tint_mask(const Colour& tint) {
    // pixman takes solid colours premultiplied, so the channels are scaled by alpha here. A red of
    // 0.5 at alpha 0.5 becomes lround(0.25 * 65535) = 16384, beside an alpha of 32768.
    const float a = clamp_unit(tint.a);
    const pixman_color_t colour{short_channel(tint.r * a), short_channel(tint.g * a),
                                short_channel(tint.b * a), short_channel(a)};
    PixmanImage mask(pixman_image_create_solid_fill(&colour));
    // Without component alpha pixman reads only the mask's alpha, and the tint's colour would be
    // lost.
    if (!tint.is_white()) {
        pixman_image_set_component_alpha(mask.get(), 1);
    }
    return mask;
}

// Mirrored axes do not count as aligned. picture_area depends on this: it takes the first
// transformed corner as left and top, and the second as right and bottom.
bool axis_aligned(const Affine2D& t) {
    return t.xy == 0 && t.yx == 0 && t.xx > 0 && t.yy > 0;
}

// Where radial fills start and which way is inside, in local angles (y down, so increasing
// angles turn clockwise on screen).
struct Pie {
    Vector2 centre;
    double start = 0;
    double sweep = 0;  // the full sweep of this fill method
};

// Gives the point the pie turns about, its first edge in degrees and its full sweep, chosen so
// that the full sweep covers the whole rectangle. The method must be a radial one; whatever is not
// Radial90 or Radial180 is treated as the full circle.
Pie pie_for(const Fill& fill, const Rectangle& r) {
    const float left = r.x, right = r.x + r.width, top = r.y, bottom = r.y + r.height;
    const float middle_x = r.x + r.width / 2, middle_y = r.y + r.height / 2;
    // Brings any origin into 0..3, negative ones included: -1 % 4 is -1 in C++, and (-1 + 4) % 4
    // gives 3.
    const int origin = ((fill.origin % 4) + 4) % 4;
    switch (fill.method) {
        case FillMethod::Radial90: {
            // The quarter turn pivots on a corner. Origin 0 is the bottom left one: from -90 (up)
            // clockwise to 0 (right), which sweeps the rectangle.
            const Vector2 corners[4] = {{left, bottom}, {left, top}, {right, top}, {right, bottom}};
            const double starts[4] = {-90, 0, 90, 180};
            return {corners[origin], starts[origin], 90};
        }
        case FillMethod::Radial180: {
            // The half turn pivots on the middle of an edge. Origin 0 is the bottom edge: from 180
            // (left) through up to the right.
            const Vector2 edges[4] = {
                {middle_x, bottom}, {left, middle_y}, {middle_x, top}, {right, middle_y}};
            const double starts[4] = {180, -90, 0, 90};
            return {edges[origin], starts[origin], 180};
        }
        default: {
            // The full turn pivots on the centre, and the origin only picks the starting ray: 0
            // bottom, 1 right, 2 top, 3 left.
            const double starts[4] = {90, 0, -90, 180};
            return {{middle_x, middle_y}, starts[origin], 360};
        }
    }
}

bool radial(FillMethod method) {
    return method == FillMethod::Radial90 || method == FillMethod::Radial180 ||
           method == FillMethod::Radial360;
}

// Shrinks the destination (and the texels it shows) for linear fills.
void apply_linear_fill(const Fill& fill, Rectangle& source, Rectangle& destination) {
    // Both rectangles lose the same fraction, so the picture is cut and not squeezed. A
    // destination 100 wide showing 50 texels, at amount 0.25, keeps 25 units and 12.5 texels; with
    // origin 1 their left edges move by 75 and 37.5. Methods that are neither horizontal nor
    // vertical leave both rectangles as they are.
    const float amount = clamp_unit(fill.amount);
    if (fill.method == FillMethod::Horizontal) {
        const float kept = destination.width * amount, kept_source = source.width * amount;
        if (fill.origin == 1) {
            destination.x += destination.width - kept;
            source.x += source.width - kept_source;
        }
        destination.width = kept;
        source.width = kept_source;
    } else if (fill.method == FillMethod::Vertical) {
        const float kept = destination.height * amount, kept_source = source.height * amount;
        // With y pointing down, origin 0 keeps the bottom part: a height of 40 at 0.25 keeps 10
        // and moves y by 30. Other origins keep the top.
        if (fill.origin == 0) {
            destination.y += destination.height - kept;
            source.y += source.height - kept_source;
        }
        destination.height = kept;
        source.height = kept_source;
    }
}

// The pie of a radial fill in the tint colour, as a component-alpha mask over `area`.
CairoSurface radial_mask(const PixelBox& area, const Rectangle& destination,
                         const Affine2D& transform, const Colour& tint, const Fill& fill) {
    CairoSurface mask(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.width(), area.height()));
    // Lets the drawing below use target pixel coordinates, while the mask's first pixel stands for
    // (area.left, area.top).
    cairo_surface_set_device_offset(mask.get(), -area.left, -area.top);
    CairoContext context(cairo_create(mask.get()));
    cairo_t* cr = context.get();
    const cairo_matrix_t matrix = cairo_matrix(transform);
    cairo_set_matrix(cr, &matrix);
    cairo_rectangle(cr, destination.x, destination.y, destination.width, destination.height);
    const double amount = clamp_unit(fill.amount);
    // At the full amount the rectangle stays the current path and is filled as it is. Below that
    // cairo_clip consumes it, and the pie drawn next becomes the path, so the rectangle still
    // bounds what is filled.
    if (amount < 1) {
        cairo_clip(cr);
        const Pie pie = pie_for(fill, destination);
        // Longer than the distance from any pivot to any corner, so the arc stays outside the
        // rectangle and the clip alone shapes the outer edge.
        const double radius = 2.0 * (destination.width + destination.height);
        const double start = pie.start * pi / 180, sweep = pie.sweep * amount * pi / 180;
        cairo_move_to(cr, pie.centre.x, pie.centre.y);
        if (fill.clockwise) {
            cairo_arc(cr, pie.centre.x, pie.centre.y, radius, start, start + sweep);
        } else {
            // Turning the other way begins at the far edge of the full sweep. For Radial90 with
            // origin 0 at half amount, clockwise covers -90 to -45 and anticlockwise covers 0 back
            // to -45.
            const double from = start + pie.sweep * pi / 180;
            cairo_arc_negative(cr, pie.centre.x, pie.centre.y, radius, from, from - sweep);
        }
        cairo_close_path(cr);
    }
    // cairo takes straight colours and stores them premultiplied, so the mask holds the tint times
    // its alpha times the edge coverage, ready for pixman.
    cairo_set_source_rgba(cr, clamp_unit(tint.r), clamp_unit(tint.g), clamp_unit(tint.b),
                          clamp_unit(tint.a));
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_fill(cr);
    // Drawing has to be finished and flushed before callers read the surface's pixels directly.
    context.reset();
    cairo_surface_flush(mask.get());
    return mask;
}

}  // namespace

// Target pixels a picture may touch. Aligned pictures round their edges to the nearest pixel, so
// two that share an edge meet without a gap or an overlap: an edge at 10.4 ends one at 10 and
// starts the other at 10. Turned or mirrored ones take the box rounded outwards.
PixelBox picture_area(const Affine2D& transform, const Rectangle& destination) {
    if (axis_aligned(transform)) {
        const Vector2 a = transform.apply(destination.x, destination.y);
        const Vector2 b =
            transform.apply(destination.x + destination.width, destination.y + destination.height);
        auto to_int = [](float value) {
            return static_cast<int>(std::clamp(std::round(value), -1.0e8f, 1.0e8f));
        };
        return {to_int(a.x), to_int(a.y), to_int(b.x), to_int(b.y)};
    }
    return bounding_box(transform, destination);
}

// Shrinks the picture for a linear fill, finds the target pixels and the texels involved, then
// picks a way to draw. sample_picture gets the first try unless the picture is a plain copy or a
// partial radial fill; what remains goes through pixman, directly, with a mask, or in two steps
// for a colour tint. The caller's rectangles stay unchanged, as the fill works on copies.
void composite_picture(const Canvas& canvas, const PixelBox& clip, const PictureSource& source,
                       const Rectangle& destination_in, const Affine2D& transform,
                       const Colour& tint, Blend blend, const Fill& fill) {
    Rectangle region = source.region;
    Rectangle destination = destination_in;
    apply_linear_fill(fill, region, destination);
    // The amount is tested separately because a radial fill does not shrink the rectangles, so an
    // amount of zero would not show up as an empty one.
    if (region.empty() || destination.empty() || tint.a <= 0 || fill.amount <= 0) {
        return;
    }
    const PixelBox area = picture_area(transform, destination).intersect(clip);
    if (area.empty()) {
        return;
    }
    // The image has to be there and hold at least one texel, or the limits of the clamps below
    // would be the wrong way round.
    const PixelImage& image = *source.image;
    // The whole texels the region touches, as an image of their own so that edges pad there.
    const int sx0 = std::clamp(static_cast<int>(std::floor(region.x)), 0, image.width - 1);
    const int sy0 = std::clamp(static_cast<int>(std::floor(region.y)), 0, image.height - 1);
    // The end is at least one past the start, so the block is never empty. A region from 2.3 to
    // 2.7 floors to 2 and ceils to 3, one whole texel.
    const int sx1 =
        std::clamp(static_cast<int>(std::ceil(region.x + region.width)), sx0 + 1, image.width);
    const int sy1 =
        std::clamp(static_cast<int>(std::ceil(region.y + region.height)), sy0 + 1, image.height);
    // Sub-image texels to local units to target pixels.
    const double kx = destination.width / region.width, ky = destination.height / region.height;
    // The block starts at texel sx0, which may lie before region.x, so its origin is moved back by
    // the difference. With region.x 2.5, sx0 2 and two units a texel, it lies 1 unit left of the
    // destination; the target area cuts that part off.
    const Affine2D texels_to_local{
        kx, 0, 0, ky, destination.x + kx * (sx0 - region.x), destination.y + ky * (sy0 - region.y)};
    const Affine2D full = transform * texels_to_local;
    if (!full.invertible()) {
        return;
    }
    // sample_picture is passed no fill, so a pie has to go through pixman with a mask.
    const bool partial_radial = radial(fill.method) && fill.amount < 1;
    // Nothing here needs blending or resampling: the source is opaque, the tint neutral and each
    // texel falls on one whole pixel.
    const bool plain_copy = tint.is_white() && tint.a >= 1 && source.opaque &&
                            blend == Blend::Alpha && whole_pixel_shift(full);
    if (!partial_radial && !plain_copy) {
        // Everything in one pass of our own but opaque copies, which pixman does at the speed
        // of memory.
        const TexelBlock block{image.row(sy0) + sx0, sx1 - sx0, sy1 - sy0, image.width,
                               source.opaque};
        // On false the picture carries on through pixman below, so that route has to handle every
        // tint and blend too, not just the two cases kept from this call.
        if (sample_picture(canvas, area, block, full, axis_aligned(transform), tint, blend)) {
            return;
        }
    }
    // The x8 format makes pixman ignore the stored alpha byte and read the texels as opaque. The
    // stride stays that of the whole image, as the block is a window into its rows. The const_cast
    // only satisfies pixman's signature: this image is used as a source and not written.
    PixmanImage source_image(pixman_image_create_bits(
        source.opaque ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, sx1 - sx0, sy1 - sy0,
        const_cast<std::uint32_t*>(image.row(sy0) + sx0), image.width * 4));
    int source_x = area.left, source_y = area.top;
    const bool integer_shift = whole_pixel_shift(full);
    // A whole-pixel shift needs no transform, only other source coordinates: with area.left 12 and
    // an offset of 10, reading starts at texel 2. In the other branch the source coordinates stay
    // in target pixels, since the transform set there takes them to texels.
    if (integer_shift) {
        source_x -= static_cast<int>(std::lround(full.x0));
        source_y -= static_cast<int>(std::lround(full.y0));
    } else {
        pixman_transform_t fixed;
        // pixman transforms lead from target to source, hence the inverse. If no fixed-point
        // inverse is to be had, the picture is not drawn.
        if (!fixed_inverse(full, fixed)) {
            return;
        }
        pixman_image_set_transform(source_image.get(), &fixed);
        pixman_image_set_filter(source_image.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    // Padding repeats the edge texels, so filtering does not fade the border of an aligned
    // picture. A turned picture's area is a box larger than the picture, and there everything
    // outside the block has to read as transparent.
    pixman_image_set_repeat(source_image.get(),
                            axis_aligned(transform) ? PIXMAN_REPEAT_PAD : PIXMAN_REPEAT_NONE);
    PixmanImage target = canvas_image(canvas);
    if (!tint.is_white()) {
        // A colour tint multiplies the picture's colours first, into scratch pixels of this
        // band's thread; the result then goes over the target with the tint's alpha alone. A
        // per-channel mask straight under OVER would let the target show through wherever a
        // channel of the tint is dark.
        thread_local std::vector<std::uint32_t> scratch;
        const int width = area.width(), height = area.height();
        // Each draw resizes and clears the buffer to its own area, so nothing carries over between
        // draws. The image made next points into it, so the vector must not be resized again until
        // compositing is done.
        scratch.assign(static_cast<std::size_t>(width) * height, 0);
        PixmanImage tinted(
            pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, scratch.data(), width * 4));
        // Alpha is left at 1 because the second step applies it; taking it here too would turn 0.5
        // into 0.25.
        PixmanImage colours = tint_mask(Colour{tint.r, tint.g, tint.b, 1});
        pixman_image_composite32(PIXMAN_OP_SRC, source_image.get(), colours.get(), tinted.get(),
                                 source_x, source_y, 0, 0, 0, 0, width, height);
        PixmanImage coverage;
        if (radial(fill.method) && fill.amount < 1) {
            CairoSurface mask_surface =
                radial_mask(area, destination, transform, Colour{1, 1, 1, tint.a}, fill);
            coverage.reset(pixman_image_create_bits(
                PIXMAN_a8r8g8b8, width, height,
                reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(mask_surface.get())),
                cairo_image_surface_get_stride(mask_surface.get())));
            // Has to run inside this block: `coverage` only points at the pixels of mask_surface,
            // which is destroyed at the block's end. Component alpha is not set, so the mask's
            // alpha alone counts.
            pixman_image_composite32(pixman_operator(blend), tinted.get(), coverage.get(),
                                     target.get(), 0, 0, 0, 0, area.left, area.top, width, height);
            return;
        }
        // An opaque tint leaves the mask null, which pixman takes as no mask.
        if (tint.a < 1) {
            coverage = tint_mask(Colour{1, 1, 1, tint.a});
        }
        pixman_image_composite32(pixman_operator(blend), tinted.get(), coverage.get(), target.get(),
                                 0, 0, 0, 0, area.left, area.top, width, height);
        return;
    }
    const bool plain = tint.a >= 1;
    // Only white tints get this far, so the mask's four channels are equal and hold the tint's
    // alpha times the pie's coverage.
    if (radial(fill.method) && fill.amount < 1) {
        CairoSurface mask_surface = radial_mask(area, destination, transform, tint, fill);
        PixmanImage mask(pixman_image_create_bits(
            PIXMAN_a8r8g8b8, area.width(), area.height(),
            reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(mask_surface.get())),
            cairo_image_surface_get_stride(mask_surface.get())));
        pixman_image_set_component_alpha(mask.get(), 1);
        pixman_image_composite32(pixman_operator(blend), source_image.get(), mask.get(),
                                 target.get(), source_x, source_y, 0, 0, area.left, area.top,
                                 area.width(), area.height());
        return;
    }
    PixmanImage mask = plain ? PixmanImage() : tint_mask(tint);
    pixman_image_composite32(pixman_operator(blend), source_image.get(), mask.get(), target.get(),
                             source_x, source_y, 0, 0, area.left, area.top, area.width(),
                             area.height());
}

// Fills in local units through cairo, whose antialiasing gives edges between pixels partial
// coverage instead of rounding them as picture_area does. The colour is straight, and cairo
// premultiplies it.
void fill_solid(const Canvas& canvas, const PixelBox& clip, const Rectangle& rectangle,
                const Affine2D& transform, const Colour& colour, Blend blend) {
    if (clip.empty() || rectangle.empty() || colour.a <= 0) {
        return;
    }
    CairoCanvas target = cairo_canvas(canvas, clip);
    cairo_t* cr = target.context.get();
    const cairo_matrix_t matrix = cairo_matrix(transform);
    cairo_set_matrix(cr, &matrix);
    cairo_rectangle(cr, rectangle.x, rectangle.y, rectangle.width, rectangle.height);
    cairo_set_source_rgba(cr, clamp_unit(colour.r), clamp_unit(colour.g), clamp_unit(colour.b),
                          clamp_unit(colour.a));
    cairo_set_operator(cr, cairo_operator(blend));
    cairo_fill(cr);
}

void stroke_line(const Canvas& canvas, const PixelBox& clip, const Line& line,
                 const Affine2D& transform, const Colour& colour, Blend blend) {
    // One point makes no line, and the negated width test also turns away NaN.
    if (clip.empty() || line.points.size() < 2 || !(line.width > 0) || colour.a <= 0) {
        return;
    }
    CairoCanvas target = cairo_canvas(canvas, clip);
    cairo_t* cr = target.context.get();
    const cairo_matrix_t matrix = cairo_matrix(transform);
    cairo_set_matrix(cr, &matrix);
    cairo_move_to(cr, line.points.front().x, line.points.front().y);
    // All points form one path with a single stroke at the end. Stroking the segments separately
    // would blend a translucent colour twice at every joint.
    for (std::size_t i = 1; i < line.points.size(); ++i) {
        cairo_line_to(cr, line.points[i].x, line.points[i].y);
    }
    // The width is in local units: the transform is still set when the path is stroked, so the
    // line thickens with the scale.
    cairo_set_line_width(cr, line.width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgba(cr, clamp_unit(colour.r), clamp_unit(colour.g), clamp_unit(colour.b),
                          clamp_unit(colour.a));
    cairo_set_operator(cr, cairo_operator(blend));
    cairo_stroke(cr);
}

namespace {

// What a glow adds to the pixels of one row, in the units of `add_glow_pixels`.
struct GlowRows {
    Vector2 centre;
    double radius = 0;
    float colour_r = 0, colour_g = 0, colour_b = 0;  // colour x strength x 255
    float alpha = 0;                                 // strength x 255
    float inverse_r2 = 0;
};

// Brightness (1 - d^2/r^2)^2 times the colour, added to one pixel or a vector of them (one
// channel per vector). Written without lambdas so that it inlines into the AVX2 build whole.
template <typename Pixels, typename Floats, typename Words>
[[gnu::always_inline]] inline Pixels add_glow(Pixels pixels, Floats dx, float row_q,
                                              const GlowRows& glow) {
    constexpr bool one = std::is_same_v<Pixels, std::uint32_t>;
    // q is the squared distance over the squared radius; the vertical part is the same along a row
    // and comes ready-made. With dx 3, dy 4 and radius 10, q is 0.25 and the falloff 0.75^2 =
    // 0.5625, so at full strength alpha gains 143.
    Floats q = dx * dx * glow.inverse_r2 + row_q;
    Floats falloff;
    Words r, g, b, a;
    if constexpr (one) {
        // Past the rim (1 - q)^2 would grow again, so q stops at 1, where the glow is zero.
        q = std::min(q, 1.0f);
        falloff = (1.0f - q) * (1.0f - q);
        r = static_cast<Words>((pixels >> 16) & 0xff) +
            static_cast<Words>(falloff * glow.colour_r + 0.5f);
        g = static_cast<Words>((pixels >> 8) & 0xff) +
            static_cast<Words>(falloff * glow.colour_g + 0.5f);
        b = static_cast<Words>(pixels & 0xff) + static_cast<Words>(falloff * glow.colour_b + 0.5f);
        a = static_cast<Words>(pixels >> 24) + static_cast<Words>(falloff * glow.alpha + 0.5f);
        // The sums can pass 255, both because the pixel already has colour and because the
        // strength has no upper limit, so each is capped before packing; otherwise it would spill
        // into the next channel.
        r = std::min(r, 255);
        g = std::min(g, 255);
        b = std::min(b, 255);
        // Alpha covers the colour, so the pixel stays a valid premultiplied one.
        a = std::max(std::max(std::min(a, 255), r), std::max(g, b));
        return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
               static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
    } else {
        // The same arithmetic as for one pixel, with comparisons choosing lane by lane. Change
        // both branches together, or the last pixels of a row would no longer match the others.
        q = q < 1.0f ? q : 1.0f;
        falloff = (1.0f - q) * (1.0f - q);
        const Words limit = Words{} + 255;
        r = __builtin_convertvector((pixels >> 16) & 0xff, Words) +
            __builtin_convertvector(falloff * glow.colour_r + 0.5f, Words);
        g = __builtin_convertvector((pixels >> 8) & 0xff, Words) +
            __builtin_convertvector(falloff * glow.colour_g + 0.5f, Words);
        b = __builtin_convertvector(pixels & 0xff, Words) +
            __builtin_convertvector(falloff * glow.colour_b + 0.5f, Words);
        a = __builtin_convertvector(pixels >> 24, Words) +
            __builtin_convertvector(falloff * glow.alpha + 0.5f, Words);
        r = r < limit ? r : limit;
        g = g < limit ? g : limit;
        b = b < limit ? b : limit;
        a = a < limit ? a : limit;
        a = a > r ? a : r;
        a = a > g ? a : g;
        a = a > b ? a : b;
        return __builtin_convertvector(a, Pixels) << 24 | __builtin_convertvector(r, Pixels) << 16 |
               __builtin_convertvector(g, Pixels) << 8 | __builtin_convertvector(b, Pixels);
    }
}

// Four or eight lanes of 32 bits (spelled out: GCC ignores a vector size that depends on a
// template parameter).
template <int Lanes>
struct GlowLanes;
// The three types of one width need equal lane counts: vector conversions and comparisons between
// them go lane to lane.
template <>
struct GlowLanes<4> {
    using Floats = float __attribute__((vector_size(16)));
    using Words = std::int32_t __attribute__((vector_size(16)));
    using Unsigned = std::uint32_t __attribute__((vector_size(16)));
};
template <>
struct GlowLanes<8> {
    using Floats = float __attribute__((vector_size(32)));
    using Words = std::int32_t __attribute__((vector_size(32)));
    using Unsigned = std::uint32_t __attribute__((vector_size(32)));
};

// The glow over the rows of `box`, `Lanes` pixels a step; the last pixels of a row one by one.
template <int Lanes>
[[gnu::always_inline]] inline void glow_rows(const Canvas& canvas, const PixelBox& box,
                                             const GlowRows& glow) {
    using Floats = typename GlowLanes<Lanes>::Floats;
    using Words = typename GlowLanes<Lanes>::Words;
    using Unsigned = typename GlowLanes<Lanes>::Unsigned;
    // Offsets 0, 1, 2 and so on, added to the first pixel's dx to give each lane its own distance.
    Floats steps;
    for (int i = 0; i < Lanes; ++i) {
        steps[i] = static_cast<float>(i);
    }
    const Vector2 centre = glow.centre;
    const double radius = glow.radius;
    for (int y = box.top; y < box.bottom; ++y) {
        const double dy = y + 0.5 - centre.y;
        const double dy2 = dy * dy / (radius * radius);
        // The row passes the circle by. Leaving here also keeps the square root below from a
        // negative argument.
        if (dy2 >= 1) {
            continue;
        }
        // The pixels of this row whose centres lie inside the circle.
        const double half = radius * std::sqrt(1 - dy2);
        // A pixel's centre is at x + 0.5, hence the -0.5 on both sides. With the centre at 10 and
        // a half width of 3, left is ceil(6.5) = 7 and right is floor(12.5) + 1 = 13, so pixels 7
        // to 12 are lit. If the clip leaves nothing, right is not above left and neither loop
        // runs.
        const int left = std::max(box.left, static_cast<int>(std::ceil(centre.x - half - 0.5)));
        const int right =
            std::min(box.right, static_cast<int>(std::floor(centre.x + half - 0.5)) + 1);
        std::uint32_t* row = canvas.pixels + static_cast<std::ptrdiff_t>(y) * canvas.stride;
        const float row_q = static_cast<float>(dy2);
        const float first_dx = static_cast<float>(left + 0.5 - centre.x);
        int x = left;
        for (; x + Lanes <= right; x += Lanes) {
            Unsigned pixels;
            std::memcpy(&pixels, row + x, sizeof pixels);
            // Worked out afresh from the row's first pixel instead of being summed step by step,
            // so rounding errors do not build up along wide rows.
            const float dx = first_dx + static_cast<float>(x - left);
            pixels = add_glow<Unsigned, Floats, Words>(pixels, steps + dx, row_q, glow);
            std::memcpy(row + x, &pixels, sizeof pixels);
        }
        for (; x < right; ++x) {
            row[x] = add_glow<std::uint32_t, float, std::int32_t>(
                row[x], first_dx + static_cast<float>(x - left), row_q, glow);
        }
    }
}

// Eight pixels a step where the processor has AVX2, four on the x86-64 baseline.
__attribute__((target("avx2"))) void glow_rows_avx2(const Canvas& canvas, const PixelBox& box,
                                                    const GlowRows& glow) {
    // The always-inlined template is compiled here with AVX2 instructions, so this may be called
    // only after processor_has_avx2() has said yes.
    glow_rows<8>(canvas, box, glow);
}

void glow_rows_baseline(const Canvas& canvas, const PixelBox& box, const GlowRows& glow) {
    glow_rows<4>(canvas, box, glow);
}

}  // namespace

void draw_glow(const Canvas& canvas, const PixelBox& clip, const Glow& glow,
               const Affine2D& transform, float opacity) {
    // The square root of the area scale keeps a glow circular under uneven scaling: 4 by 1 gives a
    // radius factor of 2.
    const double scale = std::sqrt(std::abs(transform.determinant()));
    const double radius = glow.radius * scale;
    const float strength =
        std::max(0.0f, glow.intensity) * clamp_unit(opacity) * clamp_unit(glow.colour.a);
    // Radii up to half a pixel are dropped, and the negated test drops NaN as well.
    if (!(radius > 0.5) || strength <= 0) {
        return;
    }
    const Vector2 centre = transform.apply(glow.centre.x, glow.centre.y);
    // The limits of 1e8 keep a huge radius from taking the casts to int out of range. The clip
    // then cuts the box down to real pixels.
    const PixelBox box = PixelBox{static_cast<int>(std::floor(std::max(-1e8, centre.x - radius))),
                                  static_cast<int>(std::floor(std::max(-1e8, centre.y - radius))),
                                  static_cast<int>(std::ceil(std::min(1e8, centre.x + radius))),
                                  static_cast<int>(std::ceil(std::min(1e8, centre.y + radius)))}
                             .intersect(clip);
    if (box.empty()) {
        return;
    }
    GlowRows rows;
    rows.centre = centre;
    rows.radius = radius;
    // Each colour is a 0..1 share of this alpha, so the added light is premultiplied. An intensity
    // above 1 takes the values past 255; add_glow caps them, which flattens the middle of the
    // glow.
    rows.alpha = strength * 255.0f;
    rows.colour_r = clamp_unit(glow.colour.r) * rows.alpha;
    rows.colour_g = clamp_unit(glow.colour.g) * rows.alpha;
    rows.colour_b = clamp_unit(glow.colour.b) * rows.alpha;
    rows.inverse_r2 = static_cast<float>(1.0 / (radius * radius));
    if (lanes::processor_has_avx2()) {
        glow_rows_avx2(canvas, box, rows);
    } else {
        glow_rows_baseline(canvas, box, rows);
    }
}

// Unrotated particles cover exactly size x size whole pixels. A turned square reaches size / 2 *
// (|cos| + |sin|) from its centre, with one pixel added as a margin: size 10 at 45 degrees gives
// about 7.07 + 1.
PixelBox PlacedParticle::box() const {
    if (!rotated) {
        return {left, top, left + size, top + size};
    }
    const float half = 0.5f * size * (std::abs(cosine) + std::abs(sine)) + 1;
    return {static_cast<int>(std::floor(centre_x - half)),
            static_cast<int>(std::floor(centre_y - half)),
            static_cast<int>(std::ceil(centre_x + half)),
            static_cast<int>(std::ceil(centre_y + half))};
}

namespace {

using lanes::Bytes;
using lanes::Lanes;
using lanes::narrow;
using lanes::widen;

// Two texels times the particle's factors, blended onto the two pixels under them. A zero
// texel leaves its pixel as it is, in both modes.
template <bool additive>
inline std::uint64_t blend_pair(std::uint64_t texels, std::uint64_t pixels, Lanes factors) {
    // A factor of 256 keeps a channel as it is (200 * 256 >> 8 = 200), and 255 * 256 = 65280 still
    // fits a 16-bit lane; larger factors could wrap.
    const Lanes source = (widen(texels) * factors) >> 8;
    if constexpr (additive) {
        const Bytes added = __builtin_convertvector(source, Bytes);
        Bytes below;
        std::memcpy(&below, &pixels, sizeof below);
        // Byte lanes wrap on overflow: 200 + 100 becomes 44, which is below the 200 it started
        // from, and that is how the next line knows it.
        Bytes sum = below + added;
        sum |= (Bytes)(sum < below);  // saturate: a wrapped lane becomes 255
        std::uint64_t result;
        std::memcpy(&result, &sum, sizeof result);
        return result;
    } else {
        // Lanes run blue, green, red, alpha for each pixel, so lanes 3 and 7 are the alphas,
        // spread over their own pixel's four lanes.
        const Lanes alpha = __builtin_shufflevector(source, source, 3, 3, 3, 3, 7, 7, 7, 7);
        // The shifted term makes both ends exact: alpha 255 keeps 256 - 255 - 1 = 0 and alpha 0
        // keeps 256, the pixel unchanged. Alpha 128 keeps 127.
        const Lanes keep = 256 - alpha - (alpha >> 7);  // 256 * (1 - alpha / 255), near enough
        return narrow(((widen(pixels) * keep) >> 8) + source);
    }
}

// Draws the particles in list order, so later ones land on earlier ones. Unrotated particles copy
// texel rows one to one; turned ones walk through the texture along each row. Both handle two
// pixels a step and a last odd one alone. The blend mode is a template parameter, so the pixel
// loops do not test it.
template <bool additive>
void draw_particles_with(const Canvas& canvas, const PixelBox& clip,
                         const std::vector<PlacedParticle>& particles) {
    for (const PlacedParticle& particle : particles) {
        const PixelBox box = particle.box().intersect(clip);
        if (box.empty()) {
            continue;
        }
        const auto& f = particle.factors;
        // The factors are stored alpha first, then red, green and blue, while the lanes follow the
        // bytes in memory from blue to alpha. The order is therefore reversed, once for each of
        // the two pixels.
        const Lanes factors = {static_cast<std::uint16_t>(f[3]), static_cast<std::uint16_t>(f[2]),
                               static_cast<std::uint16_t>(f[1]), static_cast<std::uint16_t>(f[0]),
                               static_cast<std::uint16_t>(f[3]), static_cast<std::uint16_t>(f[2]),
                               static_cast<std::uint16_t>(f[1]), static_cast<std::uint16_t>(f[0])};
        // Must hold at least size x size texels at the drawn size: texels map one to one to
        // pixels, and the checks below compare with particle.size, not with the image's own
        // dimensions.
        const PixelImage& image = *particle.image;
        // For turned particles: steps through the texture along a row, in 16.16 fixed point.
        auto to_fixed = [](float value) {
            return static_cast<std::int64_t>(std::floor(value * 65536.0f + 0.5f));
        };
        // One pixel to the right moves the texture position by (cos, -sin), the inverse of the
        // particle's turn.
        const std::int64_t step_u = to_fixed(particle.cosine);
        const std::int64_t step_v = to_fixed(-particle.sine);
        // Near zero the inverse is set to 0 to avoid dividing; limit_to returns before using it
        // for such a step.
        const float inverse_cosine =
            std::abs(particle.cosine) < 1e-6f ? 0.0f : 1.0f / particle.cosine;
        const float inverse_sine = std::abs(particle.sine) < 1e-6f ? 0.0f : 1.0f / particle.sine;
        for (int y = box.top; y < box.bottom; ++y) {
            std::uint32_t* row = canvas.pixels + static_cast<std::ptrdiff_t>(y) * canvas.stride;
            if (!particle.rotated) {
                // The box lies within the particle's own square, so this row and the column
                // offsets below stay in 0..size - 1.
                const std::uint32_t* texels = image.row(y - particle.top);  // at x = left
                int x = box.left;
                for (; x + 1 < box.right; x += 2) {
                    std::uint64_t source;
                    std::memcpy(&source, texels + (x - particle.left), sizeof source);
                    if (source == 0) {
                        continue;
                    }
                    std::uint64_t target;
                    std::memcpy(&target, row + x, sizeof target);
                    target = blend_pair<additive>(source, target, factors);
                    std::memcpy(row + x, &target, sizeof target);
                }
                // A single texel leaves the upper half of the pair zero; the cast then keeps only
                // the lower pixel, so its right neighbour is not written.
                if (x < box.right && texels[x - particle.left] != 0) {
                    row[x] = static_cast<std::uint32_t>(
                        blend_pair<additive>(texels[x - particle.left], row[x], factors));
                }
                continue;
            }
            // Turned particles: each pixel centre turned back into the texture, nearest texel,
            // stepping along the row.
            const float half = 0.5f * particle.size;
            const float dy = y + 0.5f - particle.centre_y;
            const float dx = box.left + 0.5f - particle.centre_x;
            // Turns the offset from the particle's centre back into the texture; adding half moves
            // the origin from the texture's middle to its corner.
            float u = particle.cosine * dx + particle.sine * dy + half;
            float v = -particle.sine * dx + particle.cosine * dy + half;
            const float size = static_cast<float>(particle.size);
            // Only the stretch of the row whose texture position lies inside the texture.
            float first = 0, last = static_cast<float>(box.right - box.left);
            // Narrows first..last to the steps at which one coordinate is between 0 and size. From
            // -3 with a step of 0.5 and size 8 it enters at step 6 and leaves at 22, kept as 5 to
            // 23: the extra step either side absorbs rounding, and texel_at makes the exact test.
            auto limit_to = [&](float start, float step, float inverse_step) {
                // The coordinate hardly changes along the row, so its start decides for the whole
                // row; last = -1 falls below first and the row is skipped.
                if (std::abs(step) < 1e-6f) {
                    if (start < 0 || start >= size) {
                        last = -1;
                    }
                    return;
                }
                const float a = -start * inverse_step, b = (size - start) * inverse_step;
                first = std::max(first, std::min(a, b) - 1);
                last = std::min(last, std::max(a, b) + 1);
            };
            limit_to(u, particle.cosine, inverse_cosine);
            // v falls by the sine at each step, so the inverse changes sign with it.
            limit_to(v, -particle.sine, -inverse_sine);
            if (last < first) {
                continue;
            }
            const int skip = static_cast<int>(std::max(0.0f, std::floor(first)));
            const int end = box.left + static_cast<int>(std::ceil(last));
            // The position has to move by the same number of pixels as x does below, or the
            // texture would slide along the row.
            u += particle.cosine * skip;
            v -= particle.sine * skip;
            // Texture positions in 16.16 fixed point from here on: whole-number steps along
            // the row, and one unsigned comparison tells inside from outside.
            std::int64_t fixed_u = to_fixed(u), fixed_v = to_fixed(v);
            const auto side = static_cast<std::uint64_t>(particle.size);
            const std::uint32_t* texels = image.pixels.data();
            const int texel_stride = image.width;
            auto texel_at = [&](std::int64_t at_u, std::int64_t at_v) -> std::uint32_t {
                // The shift rounds down, so a position of -0.25 becomes -1 and, as an unsigned
                // number, far more than side. Truncating towards zero would take it for texel 0.
                const auto column = static_cast<std::uint64_t>(at_u >> 16);
                const auto line = static_cast<std::uint64_t>(at_v >> 16);
                if (column >= side || line >= side) {
                    return 0;
                }
                return texels[line * texel_stride + column];
            };
            const int stop = std::min(end, box.right);
            int x = box.left + skip;
            for (; x + 1 < stop; x += 2) {
                const std::uint64_t first_texel = texel_at(fixed_u, fixed_v);
                const std::uint64_t second_texel = texel_at(fixed_u + step_u, fixed_v + step_v);
                fixed_u += 2 * step_u;
                fixed_v += 2 * step_v;
                // The left texel goes into the low half, matching the order in which two pixels
                // are loaded from the row.
                const std::uint64_t pair = first_texel | second_texel << 32;
                if (pair == 0) {
                    continue;
                }
                std::uint64_t target;
                std::memcpy(&target, row + x, sizeof target);
                target = blend_pair<additive>(pair, target, factors);
                std::memcpy(row + x, &target, sizeof target);
            }
            if (x < stop) {
                const std::uint32_t texel = texel_at(fixed_u, fixed_v);
                if (texel != 0) {
                    row[x] =
                        static_cast<std::uint32_t>(blend_pair<additive>(texel, row[x], factors));
                }
            }
        }
    }
}

}  // namespace

void draw_particles(const Canvas& canvas, const PixelBox& clip,
                    const std::vector<PlacedParticle>& particles, Blend blend) {
    if (clip.empty()) {
        return;
    }
    if (blend == Blend::Additive) {
        draw_particles_with<true>(canvas, clip, particles);
    } else {
        draw_particles_with<false>(canvas, clip, particles);
    }
}

// Stores the pixel value as it is, alpha included, without blending. It has to be premultiplied
// already if the canvas is drawn on afterwards.
void clear_box(const Canvas& canvas, const PixelBox& box, std::uint32_t pixel) {
    const PixelBox area = box.intersect(canvas.bounds());
    // Boxes that miss each other intersect "inside out" (right left of left): nothing to clear.
    if (area.empty()) {
        return;
    }
    for (int y = area.top; y < area.bottom; ++y) {
        std::uint32_t* row = canvas.pixels + static_cast<std::ptrdiff_t>(y) * canvas.stride;
        std::fill(row + area.left, row + area.right, pixel);
    }
}

// Blends a layer that shares the canvas's pixel grid: the clip's corner is used as the position in
// both, so pixel (x, y) of the layer lands on (x, y) of the canvas.
void composite_layer(const Canvas& canvas, const PixelBox& clip, const Canvas& layer, float opacity,
                     Blend blend) {
    if (clip.empty() || opacity <= 0) {
        return;
    }
    PixmanImage target = canvas_image(canvas);
    PixmanImage source = canvas_image(layer);
    // At full opacity the mask is left out. Below it a white mask scales the layer's premultiplied
    // channels and alpha alike, so the layer fades as a whole and not object by object.
    PixmanImage mask = opacity >= 1 ? PixmanImage() : tint_mask(Colour{1, 1, 1, opacity});
    pixman_image_composite32(pixman_operator(blend), source.get(), mask.get(), target.get(),
                             clip.left, clip.top, 0, 0, clip.left, clip.top, clip.width(),
                             clip.height());
}

}  // namespace tavo::render
