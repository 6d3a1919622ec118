#pragma once
// The preview window: an SDL2 window showing the composed screen, scaled with its aspect kept
// (letterboxed) and sharp on high-DPI screens. Without a display it does not open, and says
// why once; headless work goes on.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/pixel_image.hpp"

namespace tavo {

// A mouse event in the pixels of the frame last shown (origin top left, y down).
struct WindowPointer {
    enum class Kind { press, release, move, scroll };
    Kind kind = Kind::move;
    float x = 0, y = 0;
    float scroll_x = 0, scroll_y = 0;  // wheel steps, positive = right/down
};

// Where a frame of `frame_width` x `frame_height` lands in a drawable of `area_width` x
// `area_height`: as large as fits, its aspect kept, centred.
struct Letterbox {
    float x = 0, y = 0, width = 0, height = 0;
    static Letterbox fit(int frame_width, int frame_height, int area_width, int area_height);
    // The frame pixel under the drawable pixel (`area_x`, `area_y`); none in the bars.
    std::optional<std::pair<float, float>> frame_point(float area_x, float area_y, int frame_width,
                                                       int frame_height) const;
};

class Window {
  public:
    // Null with `error` set when no window can be shown (no display, no video driver).
    static std::unique_ptr<Window> open(const std::string& title, int width, int height,
                                        std::string& error);
    // A window size in points for frames of this size: as large as fits in most of the screen's
    // usable height, the frame's aspect kept; `fallback` when no screen can be asked.
    static std::pair<int, int> size_for_screen(int frame_width, int frame_height,
                                               std::pair<int, int> fallback);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // False when SDL draws nowhere a person sees (its off-screen and dummy drivers).
    bool on_display() const;
    // The SDL video driver in use.
    std::string driver() const;

    // Handles pending events; false once the user closed the window. The Escape key (the
    // device's back key on the desktop) is passed to `on_escape` when set; every new key
    // press to `on_key` with SDL's name of the key ("Space", "1", "F", "F11", "Escape").
    bool pump();
    std::function<void()> on_escape;
    std::function<void(const std::string& key)> on_key;
    // Mouse buttons, motion and the wheel over the frame, in the frame's pixels. Presses in
    // the bars around it are not passed; motion and releases are (clamped), so a drag that
    // leaves the frame still ends.
    std::function<void(const WindowPointer&)> on_pointer;
    // Typed text (UTF-8) while text input is on.
    std::function<void(const std::string& text)> on_text;
    void set_text_input(bool on);

    // Shows a frame, scaled to the window with its aspect kept. On X11 the frame is handed to
    // the server while the caller goes on (the next call to the window waits for it), so call
    // `pump` before `show`, not after, to keep the hand-over out of the next frame's way.
    void show(const PixelImage& frame);
    // What the window shows, bars included, as opaque 0xffRRGGBB pixels (one per window pixel).
    PixelImage pixels() const;
    void set_title(const std::string& title);
    void toggle_full_screen();
    bool closed() const { return closed_; }

  private:
    struct Handles;
    explicit Window(std::unique_ptr<Handles> handles);
    // The window's size in pixels (more than its points on a high-DPI screen).
    std::pair<int, int> pixel_size() const;
    // The frame pixel under a window point (SDL's mouse coordinates).
    std::optional<std::pair<float, float>> frame_point(int x, int y, bool clamp) const;
    void pointer(WindowPointer::Kind kind, int x, int y, bool clamp);
    std::unique_ptr<Handles> handles_;
    bool closed_ = false;
    bool full_screen_ = false;
};

}  // namespace tavo
