#include "platform/render/text.hpp"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/render/cairo_handles.hpp"

namespace tavo::render {

namespace {

template <typename T>
struct GObjectDeleter {
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using GObject = std::unique_ptr<T, GObjectDeleter<T>>;

struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* description) const {
        pango_font_description_free(description);
    }
};
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>;

PangoAlignment pango_alignment(HorizontalAlignment alignment) {
    switch (alignment) {
        case HorizontalAlignment::Centre:
            return PANGO_ALIGN_CENTER;
        case HorizontalAlignment::Right:
            return PANGO_ALIGN_RIGHT;
        default:
            return PANGO_ALIGN_LEFT;
    }
}

struct Extents {
    PangoRectangle ink{}, logical{};
};

Extents extents_of(PangoLayout* layout) {
    Extents extents;
    pango_layout_get_extents(layout, &extents.ink, &extents.logical);
    return extents;
}

PangoRectangle united(const PangoRectangle& a, const PangoRectangle& b) {
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

// What the label's picture must cover: the ink and the space the text takes.
PangoRectangle covered(const Extents& extents) {
    return united(extents.ink, extents.logical);
}

int pango_units(double pixels) {
    return static_cast<int>(std::floor(pixels * PANGO_SCALE));
}

// Leaves out the lines whose ink reaches more than `height` below the layout's ink top (all
// but the first), ending the last one kept with an ellipsis; the markup's attributes stay.
// Answers the logical height of the lines kept, or 0 when none was left out. Pango's own height
// limit would drop whole paragraphs without an ellipsis.
int cut_lines_below(PangoLayout* layout, int height) {
    const PangoRectangle ink = extents_of(layout).ink;
    if (ink.height <= height) {
        return 0;
    }
    int cut = -1, kept_height = 0;
    PangoLayoutIter* iterator = pango_layout_get_iter(layout);
    bool first = true;
    do {
        PangoRectangle line_ink, line;
        pango_layout_iter_get_line_extents(iterator, &line_ink, &line);
        if (!first && line_ink.height > 0 && line_ink.y + line_ink.height - ink.y > height) {
            cut = pango_layout_iter_get_line_readonly(iterator)->start_index;
            break;
        }
        kept_height = line.y + line.height;
        first = false;
    } while (pango_layout_iter_next_line(iterator));
    pango_layout_iter_free(iterator);
    if (cut < 0) {
        return 0;
    }
    std::string kept(pango_layout_get_text(layout), static_cast<std::size_t>(cut));
    while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r' || kept.back() == ' ')) {
        kept.pop_back();
    }
    kept += "\u2026";
    pango_layout_set_text(layout, kept.c_str(), -1);
    return kept_height;
}

struct Fit {
    float scale = 1;   // shrink floor to 1
    bool cut = false;  // at the floor and cut with an ellipsis
};

// Shrinks a layout until its ink fits `width` x `height` pixels (a wrapped one's lines within
// the width): answers the factor to draw it at and whether it had to be cut. A wrapped layout is
// wrapped again at the widened width for each size tried, measured and not drawn; past the floor
// its lines are cut with an ellipsis to the box.
Fit fit_layout(PangoLayout* layout, bool wrap, float width, float height, float floor) {
    // Two pixels to spare on each side, for the ink's rounding outwards (see `rasterised`).
    const double room_width = std::max(1.0, width - 4.0);
    const double room_height = std::max(1.0, height - 4.0);
    if (!wrap) {
        // Its lines do not depend on the size: the factor follows from the natural size.
        const PangoRectangle natural = extents_of(layout).ink;
        const double scale = std::min({1.0, room_width * PANGO_SCALE / std::max(1, natural.width),
                                       room_height * PANGO_SCALE / std::max(1, natural.height)});
        if (scale >= floor) {
            return {static_cast<float>(scale)};
        }
    } else {
        auto fits = [&](double scale) {
            pango_layout_set_width(layout, pango_units(room_width / scale));
            const Extents extents = extents_of(layout);
            return extents.ink.width * scale <= room_width * PANGO_SCALE + 1 &&
                   extents.ink.height * scale <= room_height * PANGO_SCALE + 1;
        };
        if (fits(1)) {
            return {};
        }
        if (fits(floor)) {
            double low = floor, high = 1;  // fits at low, not at high
            for (int step = 0; step < 7; ++step) {
                const double middle = (low + high) / 2;
                (fits(middle) ? low : high) = middle;
            }
            pango_layout_set_width(layout, pango_units(room_width / low));
            return {static_cast<float>(low)};
        }
    }
    // At the floor: unwrapped lines are cut at the width, then whole lines below the height.
    // A wrapped text's last line kept is cut again if the ellipsis took a line of its own.
    pango_layout_set_width(layout, pango_units(room_width / floor));
    if (!wrap) {
        pango_layout_set_height(layout, -1);  // one line a paragraph
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    const int kept_height = cut_lines_below(layout, pango_units(room_height / floor));
    if (wrap && kept_height > 0) {
        pango_layout_set_height(layout, kept_height);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    return {floor, kept_height > 0 || pango_layout_is_ellipsized(layout)};
}

// Fonts whose glyphs carry their own colours (colour bitmaps or layers): emoji.
bool has_own_colours(PangoFont* font) {
    hb_font_t* shaper = font ? pango_font_get_hb_font(font) : nullptr;
    if (!shaper) {
        return false;
    }
    hb_face_t* face = hb_font_get_face(shaper);
    return hb_ot_color_has_png(face) || hb_ot_color_has_layers(face) || hb_ot_color_has_svg(face);
}

}  // namespace

// A font map and context of this cache's own; glyph outlines are cached inside them.
// How many fonts the application added to fontconfig; a cache that saw fewer refreshes its font
// map so the new families are found.
int application_font_count() {
    FcFontSet* fonts = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
    return fonts ? fonts->nfont : 0;
}

struct TextCache::Fonts {
    GObject<PangoFontMap> font_map{pango_cairo_font_map_new()};
    GObject<PangoContext> context{pango_font_map_create_context(font_map.get())};
    int known_application_fonts = application_font_count();

    // True when the font map had to be refreshed (what was shaped before may differ now).
    bool refresh() {
        int count = application_font_count();
        if (count == known_application_fonts) {
            return false;
        }
        known_application_fonts = count;
        if (PANGO_IS_FC_FONT_MAP(font_map.get())) {
            pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(font_map.get()));
        }
        pango_context_changed(context.get());
        return true;
    }

    Fonts() {
        // Unhinted grey antialiasing: the same pixels on every machine and at every position.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context.get(), options);
        cairo_font_options_destroy(options);
        // The options of the surfaces labels are drawn on, merged in before anything is laid
        // out: what is measured is then what is drawn.
        CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
        CairoContext drawing(cairo_create(surface.get()));
        pango_cairo_update_context(drawing.get(), context.get());
    }

    GObject<PangoLayout> layout(const std::string& text, const TextStyle& style, float wrap_width,
                                const LogCallback& log) {
        GObject<PangoLayout> result(pango_layout_new(context.get()));
        FontDescription description(pango_font_description_new());
        pango_font_description_set_family(description.get(), style.font_family.c_str());
        pango_font_description_set_absolute_size(
            description.get(), std::max(1.0f, style.size) * static_cast<float>(PANGO_SCALE));
        pango_layout_set_font_description(result.get(), description.get());
        pango_layout_set_alignment(result.get(), pango_alignment(style.alignment));
        if (style.wrap && wrap_width > 0) {
            pango_layout_set_width(result.get(),
                                   static_cast<int>(wrap_width * static_cast<float>(PANGO_SCALE)));
            pango_layout_set_wrap(result.get(), PANGO_WRAP_WORD_CHAR);
        }
        bool shown = false;
        if (style.markup) {
            GError* error = nullptr;
            if (pango_parse_markup(text.c_str(), -1, 0, nullptr, nullptr, nullptr, &error)) {
                pango_layout_set_markup(result.get(), text.c_str(), -1);
                shown = true;
            } else {
                log_line(log, std::string("text markup is not valid, shown as plain text: ") +
                                  (error ? error->message : "unknown error"));
                g_clear_error(&error);
            }
        }
        if (!shown) {
            pango_layout_set_text(result.get(), text.c_str(), -1);
        }
        return result;
    }

    // The layout scaled by `scale` in white, over the pixel area `area` of its scaled extents.
    // Runs in colour fonts are drawn apart into `own_colours` and left out of the white picture.
    PixelImage draw(PangoLayout* layout, const PangoRectangle& area, double scale,
                    PixelImage& own_colours) {
        PixelImage image(area.width, area.height);
        CairoSurface surface =
            wrap_pixels(image.pixels.data(), image.width, image.height, image.width);
        CairoContext white(cairo_create(surface.get()));
        auto place = [&](cairo_t* drawing) {
            cairo_translate(drawing, -area.x, -area.y);
            cairo_scale(drawing, scale, scale);
        };
        place(white.get());
        CairoSurface colour_surface;
        CairoContext colour;
        PangoLayoutIter* iterator = pango_layout_get_iter(layout);
        do {
            PangoLayoutRun* run = pango_layout_iter_get_run(iterator);
            if (!run || !has_own_colours(run->item->analysis.font)) {
                continue;
            }
            if (!colour) {
                own_colours = PixelImage(area.width, area.height);
                colour_surface = wrap_pixels(own_colours.pixels.data(), own_colours.width,
                                             own_colours.height, own_colours.width);
                colour.reset(cairo_create(colour_surface.get()));
                place(colour.get());
                cairo_set_source_rgb(colour.get(), 1, 1, 1);
            }
            PangoRectangle extents;
            pango_layout_iter_get_run_extents(iterator, nullptr, &extents);
            cairo_move_to(
                colour.get(), static_cast<double>(extents.x) / PANGO_SCALE,
                static_cast<double>(pango_layout_iter_get_baseline(iterator)) / PANGO_SCALE);
            pango_cairo_show_glyph_string(colour.get(), run->item->analysis.font, run->glyphs);
            for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
                run->glyphs->glyphs[i].glyph = PANGO_GLYPH_EMPTY;
            }
        } while (pango_layout_iter_next_run(iterator));
        pango_layout_iter_free(iterator);
        cairo_set_source_rgb(white.get(), 1, 1, 1);
        pango_cairo_show_layout(white.get(), layout);
        white.reset();
        cairo_surface_flush(surface.get());
        if (colour) {
            colour.reset();
            cairo_surface_flush(colour_surface.get());
        }
        return image;
    }
};

TextCache::TextCache(LogCallback log, int keep_frames)
    : fonts_(std::make_unique<Fonts>()), log_(std::move(log)), keep_frames_(keep_frames) {}

TextCache::~TextCache() = default;

std::optional<std::string> register_font_file(const std::string& file, const LogCallback& log) {
    FcConfig* config = FcConfigGetCurrent();
    int count = 0;
    FcPattern* pattern =
        FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), 0, nullptr, &count);
    if (!pattern) {
        log_line(log, "Font cannot be read: " + file);
        return std::nullopt;
    }
    FcChar8* family = nullptr;
    std::optional<std::string> name;
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch && family) {
        name = reinterpret_cast<const char*>(family);
    }
    FcPatternDestroy(pattern);
    if (!name || !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) {
        log_line(log, "Font cannot be added: " + file);
        return std::nullopt;
    }
    return name;
}

std::shared_ptr<const RasterisedText> TextCache::rasterised(const std::string& text,
                                                            const TextStyle& style, float box_width,
                                                            float box_height) {
    const bool fit = box_width > 0 && box_height > 0;
    const float width = style.wrap || fit ? box_width : 0.0f;
    const float height = fit ? box_height : 0.0f;
    if (fonts_->refresh()) {
        entries_.clear();
    }
    const Key key{text,       style.font_family,
                  style.size, style.markup,
                  style.wrap, static_cast<int>(style.alignment),
                  width,      height};
    auto found = entries_.find(key);
    if (found != entries_.end()) {
        found->second.last_used = frame_;
        return found->second.text;
    }
    ++shapings_;
    GObject<PangoLayout> layout = fonts_->layout(text, style, style.wrap ? width : 0.0f, log_);
    auto result = std::make_shared<RasterisedText>();
    if (fit) {
        const Fit fitted = fit_layout(layout.get(), style.wrap, width, height, shrink_floor);
        result->scale = fitted.scale;
        result->ellipsized = fitted.cut;
    }
    const double scale = result->scale;
    const Extents extents = extents_of(layout.get());
    PangoRectangle area = covered(extents), ink = extents.ink, logical = extents.logical;
    for (PangoRectangle* rectangle : {&area, &ink, &logical}) {
        *rectangle = {static_cast<int>(std::floor(rectangle->x * scale)),
                      static_cast<int>(std::floor(rectangle->y * scale)),
                      static_cast<int>(std::ceil(rectangle->width * scale)),
                      static_cast<int>(std::ceil(rectangle->height * scale))};
    }
    pango_extents_to_pixels(&area, &logical);
    pango_extents_to_pixels(&ink, nullptr);
    // Glyphs are drawn at whole pixels: their ink may reach a pixel past the measured one.
    ink = {ink.x - 1, ink.y - 1, ink.width + 2, ink.height + 2};
    area = united(area, ink);
    result->width = static_cast<float>(logical.width);
    result->height = static_cast<float>(logical.height);
    // The image covers ink and logical extents, so no glyph part is cut off. Unwrapped text is
    // placed by its logical box, wherever its lines sit in the layout.
    const int shift = style.wrap ? 0 : logical.x;
    const int left = area.x, top = area.y, right = area.x + area.width;
    const int bottom = area.y + area.height;
    result->left = static_cast<float>(left - shift);
    result->top = static_cast<float>(top);
    result->ink = {static_cast<float>(ink.x - shift), static_cast<float>(ink.y),
                   static_cast<float>(ink.width), static_cast<float>(ink.height)};
    if (right - left > maximum_size || bottom - top > maximum_size) {
        log_line(log_, "text label of " + std::to_string(right - left) + "x" +
                           std::to_string(bottom - top) +
                           " pixels not drawn: each side must be at most " +
                           std::to_string(maximum_size));
    } else if (right > left && bottom > top) {
        result->image = fonts_->draw(layout.get(), {left, top, right - left, bottom - top}, scale,
                                     result->own_colours);
    }
    entries_.insert_or_assign(key, Entry{result, frame_});
    return result;
}

std::vector<ShapedRun> TextCache::shape(const std::string& text, const TextStyle& style,
                                        float wrap_width) {
    GObject<PangoLayout> layout = fonts_->layout(text, style, wrap_width, log_);
    std::vector<ShapedRun> runs;
    PangoLayoutIter* iterator = pango_layout_get_iter(layout.get());
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iterator);
        if (!run) {
            continue;
        }
        ShapedRun shaped;
        FontDescription description(pango_font_describe(run->item->analysis.font));
        const char* family = pango_font_description_get_family(description.get());
        shaped.font_family = family ? family : "";
        shaped.right_to_left = (run->item->analysis.level % 2) == 1;
        for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
            const PangoGlyph glyph = run->glyphs->glyphs[i].glyph;
            if (glyph & PANGO_GLYPH_UNKNOWN_FLAG) {
                shaped.has_missing_glyphs = true;
            }
            if (glyph == PANGO_GLYPH_EMPTY) {
                continue;
            }
            shaped.glyphs.push_back(glyph);
            shaped.clusters.push_back(run->item->offset + run->glyphs->log_clusters[i]);
        }
        runs.push_back(std::move(shaped));
    } while (pango_layout_iter_next_run(iterator));
    pango_layout_iter_free(iterator);
    return runs;
}

void TextCache::next_frame() {
    ++frame_;
    for (auto it = entries_.begin(); it != entries_.end();) {
        const bool stale = frame_ - it->second.last_used > static_cast<std::uint64_t>(keep_frames_);
        it = stale ? entries_.erase(it) : std::next(it);
    }
}

}  // namespace tavo::render
