// The preview window opens where there is a video driver and says why where there is none.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/core/device_keys.hpp"
#include "platform/window/window.hpp"

namespace tavo {
namespace {

TEST(Window, OpensOnTheDummyDriverAndShowsFrames) {
    // SDL reads this variable when its video subsystem starts, so it has to be set before
    // Window::open. The environment belongs to the whole process and outlives a test, so each test
    // that opens a window sets its own driver first.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    std::unique_ptr<Window> window = Window::open("test", 32, 16, error);
    ASSERT_TRUE(window) << error;
    PixelImage frame(32, 16);
    window->show(frame);
    window->show(PixelImage(8, 8));  // a new size makes a new texture
    EXPECT_TRUE(window->pump());
}

TEST(Window, EscapeIsTheBackKeyForTheNextFrameOnly) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    std::unique_ptr<Window> window = Window::open("test", 32, 16, error);
    ASSERT_TRUE(window) << error;
    Engine engine(Engine::Options{});
    engine.log().set_echo_to_stderr(false);
    DeviceKeys keys(engine);
    window->on_escape = [&keys] { keys.press(DeviceKey::escape); };
    // Queues a key press as SDL itself would. SDL_PushEvent copies the event, so the local may go
    // out of scope, and nothing reacts until pump() takes it from the queue.
    auto key = [](SDL_Keycode code, Uint8 repeat) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = code;
        event.key.repeat = repeat;
        SDL_PushEvent(&event);
    };
    key(SDLK_a, 0);
    key(SDLK_ESCAPE, 1);  // held down: not a new press
    // One pump takes both events. If either the letter or the repeat had reached on_escape, the
    // step that follows would show escape as down.
    EXPECT_TRUE(window->pump());
    engine.step();
    EXPECT_FALSE(keys.went_down(DeviceKey::escape));
    key(SDLK_ESCAPE, 0);
    EXPECT_TRUE(window->pump());
    EXPECT_FALSE(keys.went_down(DeviceKey::escape)) << "not before its frame";
    // A press made between frames is seen only once step() begins the next one, and the step after
    // that ends it, so game code sees it for exactly one frame.
    engine.step();
    EXPECT_TRUE(keys.went_down(DeviceKey::escape));
    engine.step();
    EXPECT_FALSE(keys.went_down(DeviceKey::escape));
}

TEST(Window, NoDisplayGivesOneClearError) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    std::string error;
    std::unique_ptr<Window> window = Window::open("test", 32, 16, error);
    // Failure comes back as a null window with the reason in the string, not as an exception.
    EXPECT_FALSE(window);
    EXPECT_NE(error.find("preview window"), std::string::npos) << error;
}

TEST(Letterbox, TheFrameFitsWithItsAspectKeptAndPointsMapBackToItsPixels) {
    struct Case {
        const char* what;
        int area_width, area_height;
        Letterbox box;
    };
    // A 720x1280 frame.
    for (const Case& each :
         {Case{"the same aspect fills it", 360, 640, {0, 0, 360, 640}},
          Case{"a wide window: bars left and right", 1000, 640, {320, 0, 360, 640}},
          Case{"a tall window: bars above and below", 360, 1000, {0, 180, 360, 640}},
          Case{"high DPI: twice the pixels", 720, 1280, {0, 0, 720, 1280}}}) {
        SCOPED_TRACE(each.what);
        // The smaller of the two ratios sets the scale, and the space left over is split evenly.
        // For 1000x640 the ratios are 1.39 and 0.5, so the box is 360x640 and starts at (1000 -
        // 360) / 2 = 320.
        Letterbox box = Letterbox::fit(720, 1280, each.area_width, each.area_height);
        EXPECT_FLOAT_EQ(box.x, each.box.x);
        EXPECT_FLOAT_EQ(box.y, each.box.y);
        EXPECT_FLOAT_EQ(box.width, each.box.width);
        EXPECT_FLOAT_EQ(box.height, each.box.height);
        // Mapping back undoes the offset and then the scale: in the wide window x = 500 gives (500
        // - 320) / 0.5 = 360.
        auto centre = box.frame_point(box.x + box.width / 2, box.y + box.height / 2, 720, 1280);
        ASSERT_TRUE(centre);
        EXPECT_FLOAT_EQ(centre->first, 360);
        EXPECT_FLOAT_EQ(centre->second, 640);
        auto corner = box.frame_point(box.x, box.y, 720, 1280);
        ASSERT_TRUE(corner);
        EXPECT_FLOAT_EQ(corner->first, 0);
        EXPECT_FLOAT_EQ(corner->second, 0);
        // The box is half open: its left and top edges belong to the frame, while x + width is
        // already outside and gives no point.
        EXPECT_FALSE(box.frame_point(box.x + box.width, box.y, 720, 1280)) << "past the right edge";
        EXPECT_FALSE(box.frame_point(box.x - 1, box.y + 1, 720, 1280)) << "in a bar";
    }
    // A frame of no size has no pixel to map to, so even the origin gives no point.
    EXPECT_FALSE(Letterbox::fit(0, 0, 360, 640).frame_point(0, 0, 0, 0)) << "no frame yet";
}

TEST(Window, MouseEventsArriveInTheShownFramesPixels) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    // A 400x400 window showing a 200x100 frame: drawn 400x200 from y = 100, bars above and below.
    std::unique_ptr<Window> window = Window::open("test", 400, 400, error);
    ASSERT_TRUE(window) << error;
    window->show(PixelImage(200, 100));
    std::vector<WindowPointer> got;
    window->on_pointer = [&got](const WindowPointer& pointer) { got.push_back(pointer); };
    struct Case {
        const char* what;
        Uint32 type;
        int x, y;
        // Where the pointer should land in frame pixels; empty means on_pointer must not be called
        // at all.
        std::optional<std::pair<float, float>> frame;
    };
    // The scale is 2 with an offset of 100 down, so the press at (200, 200) becomes (200 / 2, (200
    // - 100) / 2) = (100, 50). The release at y = 350 lies below the picture's end at 300 and is
    // held just inside it: 99.75 matches window y 299.5.
    for (const Case& each : {
             Case{"a press in the middle", SDL_MOUSEBUTTONDOWN, 200, 200, std::pair{100.f, 50.f}},
             Case{"a press at the frame's top left", SDL_MOUSEBUTTONDOWN, 0, 100,
                  std::pair{0.f, 0.f}},
             Case{"a press in the bar above is nobody's", SDL_MOUSEBUTTONDOWN, 200, 50,
                  std::nullopt},
             Case{"a release in the bar ends the drag at the edge", SDL_MOUSEBUTTONUP, 200, 350,
                  std::pair{100.f, 99.75f}},
             Case{"motion over the frame", SDL_MOUSEMOTION, 100, 150, std::pair{50.f, 25.f}},
         }) {
        SCOPED_TRACE(each.what);
        got.clear();
        SDL_Event event{};
        event.type = each.type;
        // SDL_Event is a union, so the coordinates go into the member that matches the type.
        if (each.type == SDL_MOUSEMOTION) {
            event.motion.x = each.x;
            event.motion.y = each.y;
        } else {
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = each.x;
            event.button.y = each.y;
        }
        SDL_PushEvent(&event);
        EXPECT_TRUE(window->pump());
        // This must stop the test on a mismatch, since got[0] below would otherwise read from an
        // empty vector.
        ASSERT_EQ(got.size(), each.frame ? 1u : 0u);
        if (each.frame) {
            EXPECT_NEAR(got[0].x, each.frame->first, 0.01);
            EXPECT_NEAR(got[0].y, each.frame->second, 0.01);
        }
    }
}

TEST(Window, FramesLandInTheWindowsPixelsScaledWithBlackBars) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    std::unique_ptr<Window> window = Window::open("test", 400, 400, error);
    ASSERT_TRUE(window) << error;
    // The alpha byte is set to opaque because the checks below compare whole 32-bit pixels.
    auto solid = [](int width, int height, std::uint32_t rgb) {
        PixelImage frame(width, height);
        std::fill(frame.pixels.begin(), frame.pixels.end(), 0xff000000u | rgb);
        return frame;
    };
    struct Case {
        const char* what;
        PixelImage frame;
        int inside_y, bar_y;  // a row of the frame and a row of a bar (-1: no bar)
    };
    // The order matters, as all cases draw into one window. The last frame is halved to 400x100
    // and covers rows 150 to 249, so row 120 still holds the second case's colour unless the bars
    // are cleared.
    Case cases[] = {
        {"scaled up, bars above and below", solid(200, 100, 0xd02020), 200, 50},
        {"the window's own size, copied", solid(400, 400, 0x20d040), 399, -1},
        {"scaled down after it, the old frame cleared from the bars", solid(800, 200, 0x2040d0),
         200, 120},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        window->show(each.frame);
        PixelImage shown = window->pixels();
        ASSERT_EQ(shown.width, 400);
        ASSERT_EQ(shown.height, 400);
        const std::uint32_t rgb = each.frame.pixels[0];
        // Both edge columns and the middle: each of these frames fills the full width, so a bar at
        // the side would show up at 0 or 399.
        for (int x : {0, 200, 399}) {
            EXPECT_EQ(shown.row(each.inside_y)[x], rgb) << "x " << x;
            if (each.bar_y >= 0) {
                EXPECT_EQ(shown.row(each.bar_y)[x], 0xff000000u) << "x " << x;
                // The same distance from the bottom, such as row 349 for row 50, which also checks
                // that the picture is centred.
                EXPECT_EQ(shown.row(399 - each.bar_y)[x], 0xff000000u) << "x " << x;
            }
        }
    }
}

TEST(Window, TheDummyDriverIsNoDisplay) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    std::unique_ptr<Window> window = Window::open("test", 32, 16, error);
    ASSERT_TRUE(window) << error;
    EXPECT_EQ(window->driver(), "dummy");
    // Opening succeeds and frames can be read back, yet nobody can see them, so a caller has to
    // ask this separately.
    EXPECT_FALSE(window->on_display());
}

}  // namespace
}  // namespace tavo
