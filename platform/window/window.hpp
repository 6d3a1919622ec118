#pragma once
// The preview window: an SDL2 window showing the composed screen. Without a display it does not
// open, and says why once; headless work goes on.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/pixel_image.hpp"

namespace tavo {

class Window {
  public:
    // Null with `error` set when no window can be shown (no display, no video driver).
    static std::unique_ptr<Window> open(const std::string& title, int width, int height,
                                        std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Handles pending events; false once the user closed the window. The Escape key (the
    // device's back key on the desktop) is passed to `on_escape` when set.
    bool pump();
    std::function<void()> on_escape;
    // Shows a frame, scaled to the window.
    void show(const PixelImage& frame);
    bool closed() const { return closed_; }

  private:
    struct Handles;
    explicit Window(std::unique_ptr<Handles> handles);
    std::unique_ptr<Handles> handles_;
    bool closed_ = false;
};

}  // namespace tavo
