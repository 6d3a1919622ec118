#include "platform/render/render_target.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/render/compositor.hpp"
#include "platform/render/effects.hpp"
#include "tests/render/render_fixtures.hpp"
#include "tests/support/media_files.hpp"

namespace tavo::render {
namespace {

using namespace testing;

DrawList solid_list(std::uint32_t pixel) {
    DrawList list;
    list.clear =
        Colour{red_of(pixel) / 255.0f, green_of(pixel) / 255.0f, blue_of(pixel) / 255.0f, 1};
    return list;
}

TEST(RenderTarget, QuantisesToFiveSixFive) {
    auto target = RenderTarget::create(8, 4, 100);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->depth_bits(), 100);
    Compositor compositor({}, 2);
    DrawList list = solid_list(0xff123456u);
    // A half-transparent picture over it: the target keeps the blended colour, opaque.
    list.add(Picture{solid_texture(2, 2, 0x80800000u), {}, {0, 0, 4, 4}});
    compositor.render(list, *target);
    const PixelImage& image = target->texture()->image();
    EXPECT_EQ(hex(image.row(0)[6]), hex(0xff103452u));
    const std::uint32_t mixed = image.row(0)[1];
    EXPECT_EQ(alpha_of(mixed), 255);
    EXPECT_EQ(mixed, quantise_565(mixed));
    EXPECT_NEAR(red_of(mixed), 128 + 0x12 / 2, 5);
    EXPECT_TRUE(target->texture()->opaque());
}

TEST(RenderTarget, ShowsAsATextureInAnotherList) {
    auto target = RenderTarget::create(4, 4);
    Compositor compositor({}, 1);
    DrawList inner = solid_list(0xff0000ffu);
    inner.add(SolidRectangle{{0, 0, 2, 4}, Colour{1, 0, 0, 1}});
    compositor.render(inner, *target);
    DrawList outer;
    outer.clear = Colour{0, 0, 0, 1};
    Picture raw{target->texture(), {2, 0, 2, 4}, {0, 0, 4, 4}};  // the right, blue half
    raw.scale_once = false;
    outer.add(raw);
    PixelImage frame(4, 4);
    compositor.render(outer, frame);
    for (std::uint32_t p : frame.pixels) {
        EXPECT_EQ(p, blue);
    }
}

TEST(RenderTarget, HeldFrameStaysWhileTheNextIsDrawn) {
    auto target = RenderTarget::create(4, 4);
    Compositor compositor({}, 1);
    compositor.render(solid_list(red), *target);
    const PixelImage* first_buffer = &target->texture()->image();
    compositor.render(solid_list(green), *target);
    // Nobody held the first frame: its buffer is drawn again.
    EXPECT_EQ(&target->texture()->image(), first_buffer);
    TextureHandle held = target->texture();
    compositor.render(solid_list(blue), *target);
    EXPECT_EQ(held->image().row(1)[1], green);
    EXPECT_EQ(target->texture()->image().row(1)[1], blue);
    EXPECT_NE(&target->texture()->image(), &held->image());
}

TEST(RenderTarget, FramesHeldByAViewerComeBackAsBuffersInsteadOfNewOnes) {
    // A recorder holds the last three frames at a time; once they are given back the target
    // draws into them again, however many were out.
    auto target = RenderTarget::create(4, 4);
    Compositor compositor({}, 1);
    std::vector<std::shared_ptr<const PixelImage>> held;
    std::vector<const PixelImage*> seen;
    const std::uint32_t colours[] = {red, green, blue};
    for (int frame = 0; frame < 12; ++frame) {
        compositor.render(solid_list(colours[frame % 3]), *target);
        held.push_back(target->texture()->shared_image());
        if (std::find(seen.begin(), seen.end(), held.back().get()) == seen.end()) {
            seen.push_back(held.back().get());
        }
        if (held.size() > 3) {
            held.erase(held.begin());  // the oldest is encoded and let go
        }
        for (std::size_t i = 0; i < held.size(); ++i) {
            const int shown = frame - static_cast<int>(held.size() - 1 - i);
            EXPECT_EQ(held[i]->row(2)[2], colours[shown % 3]) << frame << " " << i;
        }
    }
    EXPECT_LE(seen.size(), 5u);
}

TEST(RenderTarget, AViewerThatLetsAllItsFramesGoAndTakesAsManyAgainGetsTheSameBuffers) {
    // A recorder's queue fills with four given-up frames, empties, and fills again, round after
    // round: the buffers it gave back are drawn into again rather than let go and made anew.
    auto target = RenderTarget::create(4, 4);
    Compositor compositor({}, 1);
    std::vector<std::weak_ptr<PixelImage>> first_round;
    for (int round = 0; round < 4; ++round) {
        std::vector<std::shared_ptr<PixelImage>> held;
        for (int frame = 0; frame < 4; ++frame) {
            compositor.render(solid_list(frame % 2 ? red : green), *target);
            held.push_back(target->give_up_frame([](RenderTarget&) {}));
            ASSERT_TRUE(held.back());
            if (round == 0) {
                first_round.push_back(held.back());
            }
        }
        for (const auto& buffer : first_round) {
            EXPECT_FALSE(buffer.expired()) << "round " << round;
        }
    }
}

TEST(RenderTarget, DrawingWithoutClearKeepsTheLastFrame) {
    auto target = RenderTarget::create(4, 4);
    Compositor compositor({}, 1);
    compositor.render(solid_list(red), *target);
    TextureHandle held = target->texture();  // forces a fresh buffer, which must still hold red
    DrawList list;
    list.add(SolidRectangle{{0, 0, 2, 2}, Colour{0, 1, 0, 1}});
    compositor.render(list, *target);
    EXPECT_EQ(target->texture()->image().row(0)[0], green);
    EXPECT_EQ(target->texture()->image().row(3)[3], red);
}

// Drawing over the last frame quantises what each kind of item changed, wherever it reached,
// and leaves the rest as it was.
TEST(RenderTarget, DrawingOverTheLastFrameQuantisesWhatItChanged) {
    const Colour odd{0.51f, 0.33f, 0.77f, 0.6f};  // no 5-6-5 colour, alone or blended
    auto texture = solid_texture(3, 3, 0x99557733u);
    struct Case {
        const char* name;
        std::function<void(DrawList&)> add;
    };
    const std::vector<Case> cases = {{"picture",
                                      [&](DrawList& l) {
                                          l.add(Picture{texture, {}, {1.3f, 2.6f, 5, 4}});
                                      }},
                                     {"rectangle",
                                      [&](DrawList& l) {
                                          l.add(SolidRectangle{{2, 1, 9, 3}, odd});
                                      }},
                                     {"line",
                                      [&](DrawList& l) {
                                          l.add(Line{{{1, 1}, {10, 7}}, 2.5f, odd});
                                      }},
                                     {"glow",
                                      [&](DrawList& l) {
                                          l.add(Glow{{6, 4}, 4.5f, odd, 0.8f});
                                      }},
                                     {"effect scope", [&](DrawList& l) {
                                          l.add(EffectBegin{Tone{ToneMode::Grayscale, 0.7f}, {}});
                                          l.add(Picture{texture, {}, {0.5f, 0.5f, 7, 6}});
                                          l.add(EffectEnd{});
                                      }}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto target = RenderTarget::create(12, 9);
        Compositor compositor({}, 2);
        compositor.set_bands(3);
        compositor.render(solid_list(0xff2050a0u), *target);
        DrawList list;
        each.add(list);
        compositor.render(list, *target);
        const PixelImage& image = target->texture()->image();
        int changed = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const std::uint32_t pixel = image.row(y)[x];
                EXPECT_EQ(hex(pixel), hex(quantise_565(pixel))) << x << "," << y;
                changed += pixel != quantise_565(0xff2050a0u);
            }
        }
        EXPECT_GT(changed, 0);
    }
}

// A camera showing another target's frame over the whole of its own: the frame holds 5-6-5
// colours wherever the copy lands texel for pixel and whatever is drawn over it, and wherever
// the copy is moved by a fraction, scaled, tinted, or is of an ordinary picture.
TEST(RenderTarget, ShowingAnotherTargetsFrameKeepsEveryColourFiveSixFive) {
    const Colour odd{0.51f, 0.33f, 0.77f, 0.6f};
    auto source = RenderTarget::create(12, 9);
    Compositor compositor({}, 2);
    compositor.set_bands(3);
    DrawList gradient;
    gradient.clear = Colour{0.2f, 0.4f, 0.6f, 1};
    gradient.add(Glow{{6, 4}, 6, odd, 0.9f});
    compositor.render(gradient, *source);
    // An ordinary opaque picture, its colour not a 5-6-5 one.
    auto ordinary = solid_texture(12, 9, 0xff8a4c2du);
    struct Case {
        const char* name;
        TextureHandle texture;
        Rectangle destination;
        Colour tint;
    };
    const Case cases[] = {
        {"copied", source->texture(), {0, 0, 12, 9}, {1, 1, 1, 1}},
        {"moved by a fraction", source->texture(), {-0.5f, 0, 13, 9}, {1, 1, 1, 1}},
        {"scaled", source->texture(), {0, 0, 14, 10}, {1, 1, 1, 1}},
        {"tinted", source->texture(), {0, 0, 12, 9}, {0.9f, 0.7f, 1, 1}},
        {"an ordinary picture", ordinary, {0, 0, 12, 9}, {1, 1, 1, 1}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto target = RenderTarget::create(12, 9);
        DrawList list;
        list.clear = Colour{0, 0, 0, 1};
        Picture shown{each.texture, {}, each.destination, each.tint};
        shown.scale_once = false;
        list.add(shown);
        list.add(SolidRectangle{{2, 1, 3, 3}, odd});
        compositor.render(list, *target);
        const PixelImage& image = target->texture()->image();
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const std::uint32_t pixel = image.row(y)[x];
                EXPECT_EQ(hex(pixel), hex(quantise_565(pixel))) << x << "," << y;
            }
        }
        if (std::string(each.name) == "copied") {
            // Texel for pixel, the copy is the frame itself outside what was drawn over it.
            EXPECT_EQ(hex(image.row(7)[9]), hex(source->texture()->image().row(7)[9]));
        }
    }
}

TEST(RenderTarget, DrawingItsOwnPictureReadsTheLastFrame) {
    // A feedback trail: the last frame shifted right by one pixel, then a new red pixel at 0.
    auto target = RenderTarget::create(4, 1);
    Compositor compositor({}, 1);
    for (int frame = 0; frame < 3; ++frame) {
        DrawList list = solid_list(black);
        Picture last{target->texture(), {}, {1, 0, 4, 1}};
        last.tint = Colour{1, 1, 1, 0.5f};
        list.add(last);
        list.add(SolidRectangle{{0, 0, 1, 1}, Colour{1, 0, 0, 1}});
        compositor.render(list, *target);
    }
    const PixelImage& image = target->texture()->image();
    EXPECT_EQ(red_of(image.row(0)[0]), 255);
    EXPECT_NEAR(red_of(image.row(0)[1]), 132, 4);  // half of red, in 5 bits
    EXPECT_NEAR(red_of(image.row(0)[2]), 66, 4);   // a quarter
    EXPECT_EQ(red_of(image.row(0)[3]), 0);         // not reached yet in three frames
}

TEST(RenderTarget, ClearOnlyFrameThatChangesNothingIsLeftOut) {
    // A camera that sees nothing: the same clear again keeps the last frame, texture and all.
    auto target = RenderTarget::create(4, 4);
    Compositor compositor({}, 1);
    const TextureHandle first = target->texture();
    compositor.render(solid_list(black), *target);  // a new target is black already
    EXPECT_EQ(target->texture(), first);
    compositor.render(solid_list(red), *target);
    const TextureHandle cleared = target->texture();
    EXPECT_NE(cleared, first);
    EXPECT_EQ(cleared->image().row(2)[2], red);
    compositor.render(solid_list(red), *target);
    EXPECT_EQ(target->texture(), cleared);
    compositor.render(DrawList{}, *target);  // no clear, no items: nothing to draw
    EXPECT_EQ(target->texture(), cleared);
    // After a frame with items the same clear draws again.
    DrawList with_item = solid_list(red);
    with_item.add(SolidRectangle{{0, 0, 2, 2}, Colour{0, 1, 0, 1}});
    compositor.render(with_item, *target);
    EXPECT_EQ(target->texture()->image().row(0)[0], green);
    compositor.render(solid_list(red), *target);
    EXPECT_EQ(target->texture()->image().row(0)[0], red);
    // A colour that 5-6-5 cannot hold compares as it is kept.
    compositor.render(solid_list(0xff123456u), *target);
    const TextureHandle odd = target->texture();
    compositor.render(solid_list(0xff123456u), *target);
    EXPECT_EQ(target->texture(), odd);
    EXPECT_EQ(hex(odd->image().row(3)[3]), hex(0xff103452u));
}

TEST(RenderTarget, AFrameGivenUpIsDrawnAgainOnlyWhenNeededAndItsBufferComesBack) {
    // A recording takes the last frame's buffer and draws over it; the target keeps none of
    // its pixels and draws that frame again from the redraw it was given, when asked.
    auto target = RenderTarget::create(4, 4);
    Compositor compositor({}, 1);
    int redraws = 0;
    auto redraw_to = [&](std::uint32_t pixel) {
        return [&redraws, &compositor, pixel](RenderTarget& again) {
            ++redraws;
            compositor.render(solid_list(pixel), again);
        };
    };
    compositor.render(solid_list(red), *target);
    {
        TextureHandle viewer = target->texture();  // someone else shows the frame: it stays
        EXPECT_FALSE(target->give_up_frame(redraw_to(red)));
    }
    std::shared_ptr<PixelImage> taken = target->give_up_frame(redraw_to(red));
    ASSERT_TRUE(taken);
    EXPECT_FALSE(target->give_up_frame(redraw_to(red))) << "given up once only";
    const PixelImage* taken_buffer = taken.get();
    std::fill(taken->pixels.begin(), taken->pixels.end(), white);  // the overlays
    // Asked for, the frame is drawn again, without what its new holder drew.
    EXPECT_EQ(target->texture()->image().row(1)[1], red);
    EXPECT_EQ(redraws, 1);
    EXPECT_NE(&target->texture()->image(), taken_buffer);
    EXPECT_EQ(taken->row(1)[1], white);

    // A frame that clears needs nothing of the one given up.
    target->give_up_frame(redraw_to(red)).reset();
    compositor.render(solid_list(green), *target);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(target->texture()->image().row(2)[2], green);

    // A frame drawn over the last one draws that one again first.
    std::shared_ptr<PixelImage> held = target->give_up_frame(redraw_to(green));
    ASSERT_TRUE(held);
    std::fill(held->pixels.begin(), held->pixels.end(), white);
    DrawList over;
    over.add(SolidRectangle{{0, 0, 2, 2}, Colour{0, 0, 1, 1}});
    compositor.render(over, *target);
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(target->texture()->image().row(0)[0], blue);
    EXPECT_EQ(target->texture()->image().row(3)[3], green);
    EXPECT_EQ(held->row(3)[3], white) << "the holder's buffer is not drawn into";

    // Once let go, given-up buffers are drawn into again instead of new ones: the one drawn and
    // two spares at most.
    const PixelImage* held_buffer = held.get();
    held.reset();
    taken.reset();
    std::vector<const PixelImage*> seen;
    for (int frame = 0; frame < 6; ++frame) {
        compositor.render(solid_list(frame % 2 ? red : green), *target);
        seen.push_back(&target->texture()->image());
        target->give_up_frame(redraw_to(red)).reset();
    }
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_LE(seen.size(), 3u);
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), held_buffer) != seen.end() ||
                std::find(seen.begin(), seen.end(), taken_buffer) != seen.end());
}

TEST(RenderTarget, NewTargetIsBlack) {
    auto target = RenderTarget::create(3, 2);
    for (std::uint32_t p : target->texture()->image().pixels) {
        EXPECT_EQ(p, black);
    }
}

// The export scene makes a target for every size and only draws one: the others, shown by
// nothing and drawn by cameras that see nothing, must cost no pixels.
TEST(RenderTarget, TargetsNeitherDrawnNorShownHoldNoPixels) {
    const long idle = tavo::testing::run_child([] {}).peak_megabytes;
    const tavo::testing::ChildRun unused = tavo::testing::run_child([] {
        Compositor compositor;
        std::vector<std::shared_ptr<RenderTarget>> targets;
        for (int i = 0; i < 16; ++i) {
            targets.push_back(RenderTarget::create(2048, 2048));  // 16 MB each when drawn
            compositor.render(solid_list(black), *targets.back());
        }
        if (targets.front()->texture()->image().pixels.front() != black) {
            _exit(1);
        }
    });
    EXPECT_EQ(unused.exit_code, 0) << "a target shown for the first time is black";
    if (tavo::testing::memory_peaks_tell) {
        EXPECT_LT(unused.peak_megabytes - idle, 64) << "16 targets of 16 MB, one shown";
    }
}

struct SizeCase {
    int width, height;
    bool accepted;
    friend void PrintTo(const SizeCase& c, std::ostream* out) {
        *out << c.width << "x" << c.height;
    }
};

class RenderTargetSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RenderTargetSize, RefusesBeyondTheLimitWithOneLine) {
    LogLines log;
    auto target = RenderTarget::create(GetParam().width, GetParam().height, 0, log.callback());
    EXPECT_EQ(static_cast<bool>(target), GetParam().accepted);
    EXPECT_EQ(log.lines.size(), GetParam().accepted ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(RenderTarget, RenderTargetSize,
                         ::testing::Values(SizeCase{720, 1280, true}, SizeCase{8192, 1, true},
                                           SizeCase{8193, 1, false}, SizeCase{1, 8193, false},
                                           SizeCase{0, 10, false}, SizeCase{10, -3, false}));

}  // namespace
}  // namespace tavo::render
