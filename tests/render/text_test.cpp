/*
 * Checks how text is shaped into glyphs, cached, styled by markup and fitted into a box. Some
 * tests ask a TextCache directly for runs or a rasterised image, while others send a TextLabel
 * through a DrawList and a Compositor and measure the ink in the finished frame. The cache's
 * shapings() counter links the two: it tells whether a label was shaped anew or reused, and it
 * does not drop when an entry is forgotten. The tests mark the end of a frame with next_frame(),
 * which lets unused entries expire. Pixel results are held to thresholds or compared with each
 * other, not with stored pictures.
 */
#include "platform/render/text.hpp"

#include <gtest/gtest.h>

#include <set>

#include "platform/render/compositor.hpp"
#include "tests/render/render_fixtures.hpp"

namespace tavo::render {
namespace {

using namespace testing;

// Markup is off so that the sample strings reach the shaper as literal text, and the cluster
// offsets count bytes of exactly what was passed in.
TextStyle plain_style() {
    TextStyle style;
    style.markup = false;
    style.size = 32;
    return style;
}

// Joins the runs' cluster lists in run order. Repeats stay in, and a right-to-left run keeps its
// visual order, so offsets may fall along the list; a caller that wants only the distinct starts
// must reduce it to a set.
std::vector<int> all_clusters(const std::vector<ShapedRun>& runs) {
    std::vector<int> clusters;
    for (const ShapedRun& run : runs) {
        clusters.insert(clusters.end(), run.clusters.begin(), run.clusters.end());
    }
    return clusters;
}

// --- shaping: scripts come out as whole syllables in their own fonts ------------------------

struct ScriptCase {
    // Also becomes the suffix of the generated test's name, so it must be unique in the suite and
    // hold only letters, digits and underscores.
    std::string name;
    // GoogleTest finds this friend through its argument and prints the name in failure messages in
    // place of a dump of the object's bytes.
    friend void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.name; }
    std::string text;
    // Matched as a substring, so "CJK" accepts any family with that in its name. Every run of the
    // text has to match, which catches a string that falls back to another font halfway.
    std::string font;              // part of the family name the run must use
    // Offsets count UTF-8 bytes, not characters. In "telugu_word" the first two characters take 3
    // bytes each and fuse, so the next cluster starts at 6 and no 3 appears in the set.
    std::set<int> cluster_starts;  // byte offsets where the syllables start
    bool right_to_left;
};

// GoogleTest registers the parameterised tests as Text/Shaping, so the plain TEST cases named
// Shaping further down form a separate suite and do not use this fixture.
class Shaping : public ::testing::TestWithParam<ScriptCase> {};

// Every run is checked for font, missing glyphs and direction, then the clusters of all runs are
// checked together, so a text may split into several runs as long as each one meets the same
// expectations.
TEST_P(Shaping, GroupsGlyphsIntoSyllables) {
    const ScriptCase& c = GetParam();
    TextCache cache;
    const auto runs = cache.shape(c.text, plain_style());
    // Without runs the loop below would check nothing, so the test stops here.
    ASSERT_FALSE(runs.empty());
    for (const ShapedRun& run : runs) {
        EXPECT_NE(run.font_family.find(c.font), std::string::npos) << run.font_family;
        EXPECT_FALSE(run.has_missing_glyphs);
        EXPECT_EQ(run.right_to_left, c.right_to_left);
    }
    const std::vector<int> clusters = all_clusters(runs);
    // Comparing as sets drops repeats and order: a cluster drawn with several glyphs counts once,
    // and Arabic, whose clusters come in visual order, can be listed in ascending order like the
    // rest.
    EXPECT_EQ(std::set<int>(clusters.begin(), clusters.end()), c.cluster_starts);
}

// Pango reports a cluster per character except where shaping fuses characters into shared
// glyphs: ligatures, conjuncts, below-base forms and reordered vowel signs. The expected sets
// name the character starts that stay apart.
INSTANTIATE_TEST_SUITE_P(
    Text, Shaping,
    ::testing::Values(
        // Telugu "telugu" (6 bytes a syllable): ta + vowel sign e fuse; la, u, ga, u stay apart.
        ScriptCase{"telugu_word", "తెలుగు", "Telugu", {0, 6, 9, 12, 15}, false},
        // Telugu ksha and shri: consonant + virama + consonant (+ vowel) make one conjunct.
        ScriptCase{"telugu_conjunct", "క్ష", "Telugu", {0}, false},
        ScriptCase{"telugu_shri", "శ్రీ", "Telugu", {0}, false},
        // Devanagari "hindi": the i sign moves before ha (one cluster), na + virama become a
        // half form (one cluster), then da and the ii sign.
        ScriptCase{"devanagari", "हिन्दी", "Devanagari", {0, 6, 12, 15}, false},
        ScriptCase{"devanagari_conjunct", "क्ष", "Devanagari", {0}, false},
        // Tamil "tamil": zha + pulli is one glyph.
        ScriptCase{"tamil", "தமிழ்", "Tamil", {0, 3, 6, 9}, false},
        ScriptCase{"tamil_shri", "ஸ்ரீ", "Tamil", {0}, false},
        // Kannada "kannada": virama + na becomes the below-base form of the second na.
        ScriptCase{"kannada", "ಕನ್ನಡ", "Kannada", {0, 3, 6, 12}, false},
        ScriptCase{"malayalam_conjunct", "ക്ഷ", "Malayalam", {0}, false},
        ScriptCase{"gujarati_conjunct", "ક્ષ", "Gujarati", {0}, false},
        // Gurmukhi pra: virama + ra is one subjoined glyph under pa.
        ScriptCase{"gurmukhi_subjoined", "ਪ੍ਰ", "Gurmukhi", {0, 3}, false},
        // Arabic "salam": lam + alef make the lam-alef ligature.
        ScriptCase{"arabic", "سلام", "Arabic", {0, 2, 6}, true},
        // Chinese, Japanese and Korean from the Noto CJK fonts, a glyph a character.
        ScriptCase{"chinese", "你好", "CJK", {0, 3}, false},
        ScriptCase{"japanese", "こんにちは", "CJK", {0, 3, 6, 9, 12}, false},
        ScriptCase{"korean", "안녕", "CJK", {0, 3}, false},
        // Emoji from the colour emoji font; sequences joined by zero-width joiners, skin tones
        // and flags make one glyph each.
        ScriptCase{"emoji", "😀", "Emoji", {0}, false},
        ScriptCase{"emoji_family", "👨‍👩‍👧", "Emoji", {0}, false},
        ScriptCase{"emoji_skin_tone", "👍🏽", "Emoji", {0}, false},
        ScriptCase{"emoji_flag", "🇰🇷", "Emoji", {0}, false}),
    [](const auto& info) { return info.param.name; });

// Compares the first letter of a word with the same letter shaped alone. Both must come from a
// single run, and the lone letter must give a single glyph, or the indexing below would compare
// the wrong glyphs.
TEST(Shaping, ArabicLettersTakeTheirJoinedForms) {
    TextCache cache;
    const auto word = cache.shape("سلام", plain_style());
    const auto alone = cache.shape("س", plain_style());
    ASSERT_EQ(word.size(), 1u);
    ASSERT_EQ(alone.size(), 1u);
    ASSERT_EQ(alone[0].glyphs.size(), 1u);
    // Visual order runs right to left: the first letter's glyph comes last.
    ASSERT_FALSE(word[0].clusters.empty());
    // Cluster 0 is the first letter's byte offset. The word's clusters start at 0, 2 and 6, so in
    // visual order the list begins with 6 and ends with 0.
    EXPECT_EQ(word[0].clusters.back(), 0);
    EXPECT_GT(word[0].clusters.front(), word[0].clusters.back());
    // Seen initially it joins its neighbour, so it is not the isolated glyph.
    EXPECT_NE(word[0].glyphs.back(), alone[0].glyphs[0]);
}

TEST(Shaping, TeluguVowelSignsAttachToTheirConsonant) {
    // The vowel sign alone shapes to its own cluster; after a consonant it joins the cluster.
    TextCache cache;
    // Two characters of 3 bytes each. A sign that failed to attach would report its own offset, 3;
    // attached, each glyph of the syllable reports 0.
    const auto syllable = cache.shape("తె", plain_style());
    ASSERT_EQ(syllable.size(), 1u);
    for (int cluster : syllable[0].clusters) {
        EXPECT_EQ(cluster, 0);
    }
}

// --- rasterising: once per change ----------------------------------------------------------

struct ChangeCase {
    std::string name;
    friend void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }
    // Gets the label and the transform by reference and may alter either or both before the next
    // frame is drawn.
    std::function<void(TextLabel&, Affine2D&)> change;
    // Whether the frame after the change must shape the text a second time.
    bool reshapes;
};

class LabelCache : public ::testing::TestWithParam<ChangeCase> {};

// Draws the same label in two frames to show that the first shaping is reused, then applies one
// change and looks at the counter again. Each case has its own compositor, so counts start from
// zero.
TEST_P(LabelCache, ShapesOnlyWhenTheShapeChanges) {
    const ChangeCase& c = GetParam();
    Compositor compositor({}, 2);
    DrawList list;
    TextLabel label{"Beat <b>drop</b>", {}, {0, 0, 200, 50}};
    Affine2D transform = Affine2D::translation(5, 5);
    list.add(label, transform);
    PixelImage frame(220, 60);
    compositor.render(list, frame);
    compositor.next_frame();
    compositor.render(list, frame);  // unchanged
    compositor.next_frame();
    // Two frames have been rendered by now, so a count of 1 means the second took its text from
    // the cache.
    EXPECT_EQ(compositor.text_cache().shapings(), 1u);
    c.change(label, transform);
    // Emptying the list first leaves one item in the last frame; otherwise the label would be
    // drawn beside its earlier self and both could add to the count.
    list.items.clear();
    list.add(label, transform);
    compositor.render(list, frame);
    // The counter is cumulative: 1 from the first frame, plus 1 if the change calls for a new
    // shaping.
    EXPECT_EQ(compositor.text_cache().shapings(), c.reshapes ? 2u : 1u);
}

// The cases pair up to mark the border between reuse and reshaping: moving the box keeps the
// shaping but changing its height does not, and a scale of 1.05 keeps it while a scale of 2 does
// not. Where between those two scales the switch happens is left open.
INSTANTIATE_TEST_SUITE_P(
    Text, LabelCache,
    ::testing::Values(
        ChangeCase{"colour",
                   [](TextLabel& l, Affine2D&) {
                       l.colour = {1, 0, 0, 0.5f};
                   },
                   false},
        ChangeCase{"position",
                   [](TextLabel& l, Affine2D& t) {
                       // Moves the label in both ways at once, through the box's origin and
                       // through the transform, which here includes a half-pixel offset. The box
                       // keeps its size, since a new size would reshape.
                       l.box.y = 10;
                       t = Affine2D::translation(7.5, 3);
                   },
                   false},
        ChangeCase{"small_scale_pulse",
                   [](TextLabel&, Affine2D& t) { t = Affine2D::scaling(1.05, 1.05); }, false},
        ChangeCase{
            "vertical_alignment",
            [](TextLabel& l, Affine2D&) { l.vertical_alignment = VerticalAlignment::Bottom; },
            false},
        ChangeCase{"text", [](TextLabel& l, Affine2D&) { l.text = "Beat drops"; }, true},
        ChangeCase{"size", [](TextLabel& l, Affine2D&) { l.style.size = 40; }, true},
        ChangeCase{"font", [](TextLabel& l, Affine2D&) { l.style.font_family = "Noto Serif"; },
                   true},
        ChangeCase{"double_scale", [](TextLabel&, Affine2D& t) { t = Affine2D::scaling(2, 2); },
                   true},
        // The box is what the label is fitted to.
        ChangeCase{"box_size", [](TextLabel& l, Affine2D&) { l.box.height = 30; }, true}),
    [](const auto& info) { return info.param.name; });

// An entry that is no longer requested must leave the cache, while one requested in every frame
// must stay and not be shaped again.
TEST(LabelCache, ForgetsLabelsNoLongerDrawn) {
    TextCache cache({}, 2);
    cache.rasterised("one", TextStyle{}, 0);
    // Three frames pass in which "one" is never requested, while "two" is requested before each
    // step and so stays in use.
    for (int frame = 0; frame < 3; ++frame) {
        cache.rasterised("two", TextStyle{}, 0);
        cache.next_frame();
    }
    EXPECT_EQ(cache.size(), 1u);
    cache.rasterised("two", TextStyle{}, 0);
    // One shaping for "one" and one for "two". The last request for "two" adds none, which shows
    // that the surviving entry is the one still in use.
    EXPECT_EQ(cache.shapings(), 2u);
}

// --- markup -----------------------------------------------------------------------------------

struct InkCount {
    // The two colour counts are subsets of inked. No pixel can be in both, as each test needs its
    // channel to be more than twice the other.
    int inked = 0, reddish = 0, bluish = 0;
};

InkCount ink_of(const RasterisedText& text) {
    InkCount count;
    for (std::uint32_t p : text.image.pixels) {
        // Leaves out the faint pixels at the glyphs' edges, so the counts follow the solid part of
        // the strokes.
        if (alpha_of(p) > 128) {
            ++count.inked;
            // The comparison adds 0 or 1. Pure red passes, 255 against 2 * 0 + 40, while white
            // fails, 255 against 2 * 255 + 40. Equal red and blue can never pass, so a grey of any
            // brightness counts as neither.
            count.reddish += red_of(p) > 2 * blue_of(p) + 40;
            count.bluish += blue_of(p) > 2 * red_of(p) + 40;
        }
    }
    return count;
}

// Renders one word in several ways from the same base style, so any difference in ink comes from
// the tags alone.
TEST(Markup, ColoursBoldAndSizeShowInThePixels) {
    TextCache cache;
    const TextStyle style;
    const InkCount regular = ink_of(*cache.rasterised("Tavo", style, 0));
    const InkCount bold = ink_of(*cache.rasterised("<b>Tavo</b>", style, 0));
    const InkCount big = ink_of(*cache.rasterised("<span size='64pt'>Tavo</span>", style, 0));
    const InkCount coloured = ink_of(*cache.rasterised(
        "<span foreground='#ff0000'>Ta</span><span foreground='#0000ff'>vo</span>", style, 0));
    EXPECT_GT(regular.inked, 100);
    EXPECT_EQ(regular.reddish + regular.bluish, 0);
    // Asks for at least a tenth more ink. The multiplication has to come first: in integers 11 /
    // 10 is 1 and the margin would vanish.
    EXPECT_GT(bold.inked, regular.inked * 11 / 10);
    EXPECT_GT(big.inked, regular.inked * 2);
    EXPECT_GT(coloured.reddish, 50);
    EXPECT_GT(coloured.bluish, 50);
    const auto italic = cache.rasterised("<i>Tavo</i>", style, 0);
    const auto upright = cache.rasterised("Tavo", style, 0);
    EXPECT_NE(italic->image.pixels, upright->image.pixels);
}

// Markup that fails to parse must not lose the label: the tags are drawn as ordinary characters
// and one line goes to the log.
TEST(Markup, BrokenMarkupIsLoggedAndShownAsText) {
    LogLines log;
    TextCache cache(log.callback());
    const auto text = cache.rasterised("<b>unclosed", TextStyle{}, 0);
    // Checked before the second request, so the single line can only come from the markup that
    // failed to parse.
    EXPECT_EQ(log.lines.size(), 1u);
    // The same string with markup off is the reference for what the fallback must draw, pixel for
    // pixel.
    const auto literal = cache.rasterised("<b>unclosed", TextStyle{.markup = false}, 0);
    EXPECT_EQ(text->image.pixels, literal->image.pixels);
}

// The same words and style are laid out at two widths. At 2000 they fit on one line, which gives
// the height that the version wrapped at 120 is measured against.
TEST(Markup, WrapsAtTheBoxWidth) {
    TextCache cache;
    TextStyle style;
    style.wrap = true;
    const auto one_line = cache.rasterised("one two three four", style, 2000);
    const auto wrapped = cache.rasterised("one two three four", style, 120);
    EXPECT_LE(wrapped->width, 120);
    EXPECT_GT(wrapped->height, one_line->height * 2);
}

// --- colour glyphs ----------------------------------------------------------------------------

TEST(ColourGlyphs, EmojiKeepTheirColoursUnderAColouredLabel) {
    // A blue label: its letters turn blue, the yellow face keeps its red and green, and the
    // label's alpha still fades both.
    auto draw = [](float alpha) {
        // A compositor for each call keeps the two alphas apart, so the second picture owes
        // nothing to text cached for the first.
        Compositor compositor({}, 1);
        DrawList list;
        // Over opaque black, fading the label scales its colour channels down towards zero, which
        // makes the two pictures easy to compare.
        list.clear = Colour{0, 0, 0, 1};
        TextLabel label{"AA 😀", {}, {0, 0, 200, 60}};
        label.colour = {0, 0, 1, alpha};
        list.add(label);
        PixelImage frame(200, 60);
        compositor.render(list, frame);
        return frame;
    };
    // Only the alpha differs between the two pictures, so the same index is the same spot in both.
    const PixelImage opaque = draw(1), faded = draw(0.5f);
    int blue_letters = 0, yellow_face = 0, brightest = 0, brightest_faded = 0;
    for (std::size_t i = 0; i < opaque.pixels.size(); ++i) {
        const std::uint32_t p = opaque.pixels[i];
        blue_letters += blue_of(p) > 200 && red_of(p) < 30 && green_of(p) < 30;
        yellow_face += red_of(p) > 200 && green_of(p) > 150 && blue_of(p) < 120;
        // The letters are pure blue on black and add no red, so the strongest red in the picture
        // belongs to the emoji.
        brightest = std::max(brightest, red_of(p));
        brightest_faded = std::max(brightest_faded, red_of(faded.pixels[i]));
    }
    EXPECT_GT(blue_letters, 100);
    EXPECT_GT(yellow_face, 300) << "the emoji is drawn in its own colours, not tinted blue";
    // Half the alpha must give about half the red: a peak of 255 allows 119 to 135 in the faded
    // picture.
    EXPECT_NEAR(brightest_faded, brightest / 2, 8);
}

// --- fitting the box --------------------------------------------------------------------------

struct FitCase {
    std::string name;
    friend void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }
    std::string text;
    bool wrap;
    Rectangle box;
    HorizontalAlignment alignment;
    VerticalAlignment vertical;
    // as_authored means scale 1, shrunk a scale strictly between the floor and 1, and cut a scale
    // at the floor with the text ended by an ellipsis.
    enum Outcome { as_authored, shrunk, cut } outcome;
};

class Fitting : public ::testing::TestWithParam<FitCase> {};

// Draws the label, measures the bounds of its ink in the frame, and then takes the cached raster
// to check both that no ink was lost and how the fit was reached.
TEST_P(Fitting, KeepsTheLabelInsideItsBox) {
    const FitCase& c = GetParam();
    Compositor compositor({}, 1);
    TextLabel label{c.text, {}, c.box, c.vertical, Colour{1, 1, 1, 1}};
    label.style.wrap = c.wrap;
    label.style.alignment = c.alignment;
    DrawList list;
    list.add(label);
    // Leaves a margin round the box as wide as its offset, so ink that strays outside lands in the
    // frame and is measured. A box of {30, 20, 200, 60} gives a frame of 260 by 100.
    PixelImage frame(static_cast<int>(c.box.x * 2 + c.box.width),
                     static_cast<int>(c.box.y * 2 + c.box.height));
    compositor.render(list, frame);
    // The bounds start inside out so that the first inked pixel sets all four. A right edge still
    // at -1 means that none was found.
    int left = frame.width, right = -1, top = frame.height, bottom = -1, inked = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            // Any alpha above zero counts, so even the faintest edge pixel has to lie inside the
            // box.
            if (alpha_of(frame.row(y)[x]) > 0) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
                ++inked;
            }
        }
    }
    ASSERT_GE(right, 0) << "nothing drawn";
    EXPECT_GE(left, c.box.x);
    // The far edges are exclusive: a box at x 30 with width 200 allows ink in columns 30 to 229.
    EXPECT_LT(right, c.box.x + c.box.width);
    EXPECT_GE(top, c.box.y);
    EXPECT_LT(bottom, c.box.y + c.box.height);
    // Shaped once, with what the drawing found.
    const auto text =
        compositor.text_cache().rasterised(c.text, label.style, c.box.width, c.box.height);
    // The request above repeats the label's text, style and box size. A count still at 1 shows
    // that it got the raster the frame was drawn from, which the ink comparison below depends on.
    EXPECT_EQ(compositor.text_cache().shapings(), 1u);
    int label_inked = 0;
    for (std::size_t i = 0; i < text->image.pixels.size(); ++i) {
        // Glyphs with colours of their own sit in a second image, which is empty when there are
        // none, so that is tested before indexing. A pixel inked in both images counts once.
        label_inked += alpha_of(text->image.pixels[i]) > 0 ||
                       (!text->own_colours.empty() && alpha_of(text->own_colours.pixels[i]) > 0);
    }
    // Clipping at the box would leave fewer inked pixels in the frame than in the raster, even
    // though the bounds checked above would still look right.
    EXPECT_EQ(inked, label_inked) << "moved inside the box, not clipped by it";
    EXPECT_EQ(text->ellipsized, c.outcome == FitCase::cut);
    if (c.outcome == FitCase::as_authored) {
        EXPECT_EQ(text->scale, 1.0f);
    } else if (c.outcome == FitCase::cut) {
        // Text is cut only once shrinking has reached its limit, so a cut label sits exactly at
        // the floor.
        EXPECT_EQ(text->scale, TextCache::shrink_floor);
    } else {
        EXPECT_GT(text->scale, TextCache::shrink_floor);
        EXPECT_LT(text->scale, 1.0f);
        // No smaller than it must be: the ink spans most of the box one way.
        const float filled =
            std::max((right - left + 1) / c.box.width, (bottom - top + 1) / c.box.height);
        // The larger of the two ratios counts, as one direction alone may force the shrinking. Ink
        // 200 pixels wide in a box 250 wide gives 0.8 and passes whatever its height.
        EXPECT_GT(filled, 0.6f);
    }
}

// Long enough to need cutting on one line in a box 250 wide. It is a plain pointer, so a case that
// joins two copies has to turn the first into a std::string before using +.
constexpr const char* long_wish =
    "Happy birthday to the most wonderful grandmother in the whole wide world";

// Several cases differ in one respect to isolate it: the two birthday greetings share text and box
// but not alignment, and the six-line paragraphs appear with and without wrapping. The alignments
// vary because shrunk or cut text must stay inside the box wherever it is anchored.
INSTANTIATE_TEST_SUITE_P(Text, Fitting,
                         ::testing::Values(FitCase{"short_line",
                                                   "Tavo",
                                                   false,
                                                   {30, 20, 200, 60},
                                                   HorizontalAlignment::Centre,
                                                   VerticalAlignment::Middle,
                                                   FitCase::as_authored},
                                           // Ink decides, not the line's spacing: capitals in a box
                                           // lower than their line.
                                           FitCase{"capitals_lower_than_their_line",
                                                   "NEON NIGHTS",
                                                   false,
                                                   {30, 20, 300, 36},
                                                   HorizontalAlignment::Centre,
                                                   VerticalAlignment::Middle,
                                                   FitCase::as_authored},
                                           FitCase{"long_line_centred",
                                                   "Happy birthday, Anna!",
                                                   false,
                                                   {30, 20, 250, 60},
                                                   HorizontalAlignment::Centre,
                                                   VerticalAlignment::Middle,
                                                   FitCase::shrunk},
                                           FitCase{"long_line_right",
                                                   "Happy birthday, Anna!",
                                                   false,
                                                   {30, 20, 250, 60},
                                                   HorizontalAlignment::Right,
                                                   VerticalAlignment::Bottom,
                                                   FitCase::shrunk},
                                           FitCase{"line_too_long_for_the_floor",
                                                   long_wish,
                                                   false,
                                                   {30, 20, 250, 60},
                                                   HorizontalAlignment::Centre,
                                                   VerticalAlignment::Middle,
                                                   FitCase::cut},
                                           FitCase{"lines_taller_than_the_box",
                                                   "one\ntwo\nthree",
                                                   false,
                                                   {30, 20, 250, 80},
                                                   HorizontalAlignment::Left,
                                                   VerticalAlignment::Top,
                                                   FitCase::shrunk},
                                           FitCase{"cjk_and_emoji_line",
                                                   "生日快乐 お誕生日おめでとう 생일 축하해 🎂🎉",
                                                   false,
                                                   {30, 20, 400, 60},
                                                   HorizontalAlignment::Centre,
                                                   VerticalAlignment::Middle,
                                                   FitCase::shrunk},
                                           FitCase{"arabic_line",
                                                   "عيد ميلاد سعيد يا أجمل جدة",
                                                   false,
                                                   {30, 20, 250, 60},
                                                   HorizontalAlignment::Right,
                                                   VerticalAlignment::Middle,
                                                   FitCase::shrunk},
                                           FitCase{"rich_text_with_a_fixed_size",
                                                   "<span size='30pt'>Happy</span> <b>birthday</b>",
                                                   false,
                                                   {30, 20, 200, 60},
                                                   HorizontalAlignment::Centre,
                                                   VerticalAlignment::Middle,
                                                   FitCase::shrunk},
                                           // Lines of their own: those below the box are left out
                                           // and the last kept ends in "…".
                                           FitCase{"paragraphs_past_the_floor",
                                                   "one\ntwo\nthree\nfour\nfive\nsix",
                                                   false,
                                                   {30, 20, 250, 60},
                                                   HorizontalAlignment::Left,
                                                   VerticalAlignment::Top,
                                                   FitCase::cut},
                                           FitCase{"wrapped_paragraphs_past_the_floor",
                                                   "one\ntwo\nthree\nfour\nfive\nsix",
                                                   true,
                                                   {30, 20, 250, 60},
                                                   HorizontalAlignment::Centre,
                                                   VerticalAlignment::Bottom,
                                                   FitCase::cut},
                                           FitCase{"wrapped_text",
                                                   "Happy birthday to the best of all grandmothers",
                                                   true,
                                                   {30, 20, 200, 100},
                                                   HorizontalAlignment::Centre,
                                                   VerticalAlignment::Middle,
                                                   FitCase::shrunk},
                                           FitCase{"wrapped_text_too_long_for_the_floor",
                                                   std::string(long_wish) + ", " + long_wish,
                                                   true,
                                                   {30, 20, 200, 100},
                                                   HorizontalAlignment::Left,
                                                   VerticalAlignment::Top,
                                                   FitCase::cut}),
                         [](const auto& info) { return info.param.name; });

// A height of 0 turns fitting off. The text keeps scale 1 and runs past 500 pixels although the
// width given is 100, so the width alone neither shrinks nor wraps it under the default style.
TEST(Fitting, ABoxWithoutHeightLeavesTheLabelAsAuthored) {
    TextCache cache;
    const auto text = cache.rasterised(long_wish, TextStyle{}, 100, 0);
    EXPECT_EQ(text->scale, 1.0f);
    EXPECT_GT(text->width, 500);
}

}  // namespace
}  // namespace tavo::render
