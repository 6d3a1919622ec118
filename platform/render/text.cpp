#include "platform/render/text.hpp"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>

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
                                                            const TextStyle& style,
                                                            float wrap_width) {
    const float width = style.wrap ? wrap_width : 0.0f;
    if (fonts_->refresh()) {
        entries_.clear();
    }
    const Key key{text,         style.font_family, style.size,
                  style.markup, style.wrap,        static_cast<int>(style.alignment),
                  width};
    auto found = entries_.find(key);
    if (found != entries_.end()) {
        found->second.last_used = frame_;
        return found->second.text;
    }
    ++shapings_;
    GObject<PangoLayout> layout = fonts_->layout(text, style, width, log_);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout.get(), &ink, &logical);
    auto result = std::make_shared<RasterisedText>();
    result->width = static_cast<float>(logical.width);
    result->height = static_cast<float>(logical.height);
    // The image covers ink and logical extents, so no glyph part is cut off.
    const int left = std::min(ink.x, logical.x), top = std::min(ink.y, logical.y);
    const int right = std::max(ink.x + ink.width, logical.x + logical.width);
    const int bottom = std::max(ink.y + ink.height, logical.y + logical.height);
    result->left = static_cast<float>(left);
    result->top = static_cast<float>(top);
    if (right - left > maximum_size || bottom - top > maximum_size) {
        log_line(log_, "text label of " + std::to_string(right - left) + "x" +
                           std::to_string(bottom - top) +
                           " pixels not drawn: each side must be at most " +
                           std::to_string(maximum_size));
    } else if (right > left && bottom > top) {
        result->image = PixelImage(right - left, bottom - top);
        CairoSurface surface = wrap_pixels(result->image.pixels.data(), result->image.width,
                                           result->image.height, result->image.width);
        CairoContext context(cairo_create(surface.get()));
        cairo_translate(context.get(), -left, -top);
        cairo_set_source_rgb(context.get(), 1, 1, 1);
        pango_cairo_update_context(context.get(), fonts_->context.get());
        pango_cairo_show_layout(context.get(), layout.get());
        context.reset();
        cairo_surface_flush(surface.get());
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
