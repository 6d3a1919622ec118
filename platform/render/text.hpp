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

// A label rasterised in white (markup colours kept), premultiplied ARGB32, to be tinted by the
// label's colour; glyphs of colour fonts (emoji) lie apart in their own colours, not to be tinted.
struct RasterisedText {
    PixelImage image;
    PixelImage own_colours;  // empty, or the colour glyphs over the same pixels as `image`
    // Where the image's top-left sits from the layout origin (unwrapped: from the left of its
    // logical box, which the label aligns).
    float left = 0, top = 0;
    float width = 0, height = 0;  // the layout's logical size
    Rectangle ink;                // the drawn pixels, placed as left and top are
    float scale = 1;              // the drawn size over the asked size: below 1 when shrunk to fit
    bool ellipsized = false;      // shrunk to the floor and still too large: cut with an ellipsis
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

    // A label shrinks to fit its box down to this fraction of its size, then is cut.
    static constexpr float shrink_floor = 0.5f;

    explicit TextCache(LogCallback log = {}, int keep_frames = 2);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // The label laid out at `box_width` pixels (the wrap width, when style.wrap), shaped and
    // rasterised only when nothing equal is cached. With a box height too, a label larger than
    // the box shrinks until it fits, down to `shrink_floor`, and past that is cut with an
    // ellipsis. Bad markup is logged and the text shown as it is.
    std::shared_ptr<const RasterisedText> rasterised(const std::string& text,
                                                     const TextStyle& style, float box_width,
                                                     float box_height = 0);

    // The glyph runs of a text as laid out in the given style, line by line.
    std::vector<ShapedRun> shape(const std::string& text, const TextStyle& style,
                                 float wrap_width = 0);

    // Drops labels not asked for during `keep_frames` frames.
    void next_frame();
    std::size_t size() const { return entries_.size(); }
    std::uint64_t shapings() const { return shapings_; }

  private:
    struct Fonts;
    using Key = std::tuple<std::string, std::string, float, bool, bool, int, float, float>;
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
