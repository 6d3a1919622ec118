#pragma once
// Text through Pango, HarfBuzz and fontconfig: labels shaped and rasterised once per change of
// text, style or wrap width, and kept while they are drawn.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/pixel_image.hpp"
#include "platform/render/draw_list.hpp"
#include "platform/render/log.hpp"

namespace tavo::render {

// A label rasterised in white (markup colours kept), premultiplied ARGB32.
struct RasterisedText {
    PixelImage image;
    float left = 0, top = 0;      // where the image's top-left sits from the layout origin
    float width = 0, height = 0;  // the layout's logical size
};

// One run of shaped glyphs: what a test or a caret needs to know about the shaping.
struct ShapedRun {
    std::string font_family;
    bool right_to_left = false;
    std::vector<std::uint32_t> glyphs;  // font glyph ids in visual order
    std::vector<int> clusters;          // byte offset into the text of each glyph's cluster
    bool has_missing_glyphs = false;
};

// Makes the font in `file` available to every label by its family name, which it answers; none
// (and one log line) when the file is not a font.
std::optional<std::string> register_font_file(const std::string& file, const LogCallback& log = {});

class TextCache {
  public:
    // Labels whose picture would be larger on a side are logged and left empty.
    static constexpr int maximum_size = 8192;

    explicit TextCache(LogCallback log = {}, int keep_frames = 2);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // The label laid out at `wrap_width` pixels (used when style.wrap), shaped and rasterised
    // only when nothing equal is cached. Bad markup is logged and the text shown as it is.
    std::shared_ptr<const RasterisedText> rasterised(const std::string& text,
                                                     const TextStyle& style, float wrap_width);

    // The glyph runs of a text as laid out in the given style, line by line.
    std::vector<ShapedRun> shape(const std::string& text, const TextStyle& style,
                                 float wrap_width = 0);

    // Drops labels not asked for during `keep_frames` frames.
    void next_frame();
    std::size_t size() const { return entries_.size(); }
    std::uint64_t shapings() const { return shapings_; }

  private:
    struct Fonts;
    using Key = std::tuple<std::string, std::string, float, bool, bool, int, float>;
    struct Entry {
        std::shared_ptr<const RasterisedText> text;
        std::uint64_t last_used = 0;
    };
    std::unique_ptr<Fonts> fonts_;
    LogCallback log_;
    std::map<Key, Entry> entries_;
    std::uint64_t frame_ = 0;
    std::uint64_t shapings_ = 0;
    int keep_frames_;
};

}  // namespace tavo::render
