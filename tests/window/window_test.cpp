// The preview window opens where there is a video driver and says why where there is none.
#include <gtest/gtest.h>

#include <cstdlib>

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

TEST(Window, NoDisplayGivesOneClearError) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    std::string error;
    std::unique_ptr<Window> window = Window::open("test", 32, 16, error);
    EXPECT_FALSE(window);
    EXPECT_NE(error.find("preview window"), std::string::npos) << error;
}

}  // namespace
}  // namespace tavo
