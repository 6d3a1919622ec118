// The preview window opens where there is a video driver and says why where there is none.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "platform/core/device_keys.hpp"
#include "platform/window/window.hpp"

namespace tavo {
namespace {

TEST(Window, OpensOnTheDummyDriverAndShowsFrames) {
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
    auto key = [](SDL_Keycode code, Uint8 repeat) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = code;
        event.key.repeat = repeat;
        SDL_PushEvent(&event);
    };
    key(SDLK_a, 0);
    key(SDLK_ESCAPE, 1);  // held down: not a new press
    EXPECT_TRUE(window->pump());
    engine.step();
    EXPECT_FALSE(keys.went_down(DeviceKey::escape));
    key(SDLK_ESCAPE, 0);
    EXPECT_TRUE(window->pump());
    EXPECT_FALSE(keys.went_down(DeviceKey::escape)) << "not before its frame";
    engine.step();
    EXPECT_TRUE(keys.went_down(DeviceKey::escape));
    engine.step();
    EXPECT_FALSE(keys.went_down(DeviceKey::escape));
}

TEST(Window, NoDisplayGivesOneClearError) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    std::string error;
    std::unique_ptr<Window> window = Window::open("test", 32, 16, error);
    EXPECT_FALSE(window);
    EXPECT_NE(error.find("preview window"), std::string::npos) << error;
}

}  // namespace
}  // namespace tavo
