#include "platform/window/window.hpp"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tavo {

Letterbox Letterbox::fit(int frame_width, int frame_height, int area_width, int area_height) {
    Letterbox box;
    if (frame_width <= 0 || frame_height <= 0 || area_width <= 0 || area_height <= 0) {
        return box;
    }
    float scale = std::min(static_cast<float>(area_width) / static_cast<float>(frame_width),
                           static_cast<float>(area_height) / static_cast<float>(frame_height));
    box.width = static_cast<float>(frame_width) * scale;
    box.height = static_cast<float>(frame_height) * scale;
    box.x = (static_cast<float>(area_width) - box.width) / 2;
    box.y = (static_cast<float>(area_height) - box.height) / 2;
    return box;
}

std::optional<std::pair<float, float>> Letterbox::frame_point(float area_x, float area_y,
                                                              int frame_width,
                                                              int frame_height) const {
    if (width <= 0 || height <= 0 || area_x < x || area_y < y || area_x >= x + width ||
        area_y >= y + height) {
        return std::nullopt;
    }
    return std::pair{(area_x - x) * static_cast<float>(frame_width) / width,
                     (area_y - y) * static_cast<float>(frame_height) / height};
}

namespace {

// Hands the window's pixels over to the X server on a thread of its own, so that waiting for
// the server overlaps the drawing of the next frame. Everything else of SDL stays on the
// window's thread, which lets a hand-over finish before it touches the window again.
class Presenter {
  public:
    explicit Presenter(SDL_Window* window) : window_(window), thread_([this] { work(); }) {}
    ~Presenter() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    void present() {
        {
            std::lock_guard lock(mutex_);
            asked_ = true;
        }
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !asked_; });
    }

  private:
    void work() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return asked_ || stopping_; });
            if (!asked_) {
                return;
            }
            lock.unlock();
            SDL_UpdateWindowSurface(window_);
            lock.lock();
            asked_ = false;
            changed_.notify_all();
        }
    }

    SDL_Window* window_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool asked_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

// Frames are drawn into the window's own pixels (on X11 a shared-memory image) and scaled by
// the processor: a 3D renderer on a machine without a graphics card (a virtual X server, a
// remote desktop) costs more than the whole frame's drawing.
struct Window::Handles {
    struct WindowDeleter {
        void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
    };
    struct SurfaceDeleter {
        void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
    };
    // Video is started and stopped with the window, so nothing of SDL outlives it.
    struct VideoSubsystem {
        ~VideoSubsystem() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    };
    VideoSubsystem video;
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    int frame_width = 0, frame_height = 0;  // the frame last shown
    // The window's pixels the bars were last cleared in; cleared again when these change.
    SDL_Surface* cleared = nullptr;
    int cleared_width = 0, cleared_height = 0;
    // On X11 (whose library SDL starts for threads); elsewhere the frame is shown in `show`.
    std::unique_ptr<Presenter> presenter;  // gone before the window

    // Lets the last hand-over finish before the window is touched.
    void settle() const {
        if (presenter) {
            presenter->wait();
        }
    }
};

std::unique_ptr<Window> Window::open(const std::string& title, int width, int height,
                                     std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display for the preview window: ") + SDL_GetError();
        return nullptr;
    }
    auto handles = std::make_unique<Handles>();
    handles->window.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                           SDL_WINDOWPOS_CENTERED, width, height,
                                           SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!handles->window) {
        error = std::string("cannot open the preview window: ") + SDL_GetError();
        return nullptr;
    }
    // The window's own pixels, not SDL's stand-in for them on a 3D renderer's texture (its
    // default on X11). SDL_FRAMEBUFFER_ACCELERATION in the environment still decides.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(handles->window.get())) {
        error = std::string("cannot draw in the preview window: ") + SDL_GetError();
        return nullptr;
    }
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::string(driver) == "x11") {
        handles->presenter = std::make_unique<Presenter>(handles->window.get());
    }
    return std::unique_ptr<Window>(new Window(std::move(handles)));
}

std::pair<int, int> Window::size_for_screen(int frame_width, int frame_height,
                                            std::pair<int, int> fallback) {
    if (frame_width <= 0 || frame_height <= 0 || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return fallback;
    }
    SDL_Rect bounds{};
    const bool known = SDL_GetDisplayUsableBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!known) {
        return fallback;
    }
    Letterbox box =
        Letterbox::fit(frame_width, frame_height, bounds.w * 9 / 10, bounds.h * 85 / 100);
    return {std::max(64, static_cast<int>(box.width)), std::max(64, static_cast<int>(box.height))};
}

Window::Window(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

Window::~Window() = default;

std::string Window::driver() const {
    const char* name = SDL_GetCurrentVideoDriver();
    return name ? name : "";
}

bool Window::on_display() const {
    std::string name = driver();
    return !name.empty() && name != "offscreen" && name != "dummy";
}

std::pair<int, int> Window::pixel_size() const {
    handles_->settle();
    SDL_Surface* surface = SDL_GetWindowSurface(handles_->window.get());
    return surface ? std::pair{surface->w, surface->h} : std::pair{0, 0};
}

std::optional<std::pair<float, float>> Window::frame_point(int x, int y, bool clamp) const {
    const int frame_width = handles_->frame_width, frame_height = handles_->frame_height;
    if (frame_width <= 0 || frame_height <= 0) {
        return std::nullopt;
    }
    // Mouse positions are in window points; the window may have more pixels (high DPI).
    int points_width = 0, points_height = 0;
    SDL_GetWindowSize(handles_->window.get(), &points_width, &points_height);
    auto [pixels_width, pixels_height] = pixel_size();
    if (points_width <= 0 || points_height <= 0) {
        return std::nullopt;
    }
    float area_x =
        static_cast<float>(x) * static_cast<float>(pixels_width) / static_cast<float>(points_width);
    float area_y = static_cast<float>(y) * static_cast<float>(pixels_height) /
                   static_cast<float>(points_height);
    Letterbox box = Letterbox::fit(frame_width, frame_height, pixels_width, pixels_height);
    if (clamp) {
        area_x = std::clamp(area_x, box.x, box.x + box.width - 0.5f);
        area_y = std::clamp(area_y, box.y, box.y + box.height - 0.5f);
    }
    return box.frame_point(area_x, area_y, frame_width, frame_height);
}

void Window::pointer(WindowPointer::Kind kind, int x, int y, bool clamp) {
    if (!on_pointer) {
        return;
    }
    if (std::optional<std::pair<float, float>> point = frame_point(x, y, clamp)) {
        WindowPointer event;
        event.kind = kind;
        event.x = point->first;
        event.y = point->second;
        on_pointer(event);
    }
}

bool Window::pump() {
    handles_->settle();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            closed_ = true;
        } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
            if (event.key.keysym.sym == SDLK_ESCAPE && on_escape) {
                on_escape();
            }
            if (on_key) {
                on_key(SDL_GetKeyName(event.key.keysym.sym));
            }
        } else if (event.type == SDL_TEXTINPUT && on_text) {
            on_text(event.text.text);
        } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
            pointer(WindowPointer::Kind::press, event.button.x, event.button.y, false);
        } else if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
            pointer(WindowPointer::Kind::release, event.button.x, event.button.y, true);
        } else if (event.type == SDL_MOUSEMOTION) {
            pointer(WindowPointer::Kind::move, event.motion.x, event.motion.y, true);
        } else if (event.type == SDL_MOUSEWHEEL && on_pointer) {
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            if (std::optional<std::pair<float, float>> point = frame_point(x, y, false)) {
                WindowPointer wheel;
                wheel.kind = WindowPointer::Kind::scroll;
                wheel.x = point->first;
                wheel.y = point->second;
                wheel.scroll_x = static_cast<float>(event.wheel.x);
                wheel.scroll_y = -static_cast<float>(event.wheel.y);  // SDL's up is positive
                on_pointer(wheel);
            }
        }
    }
    return !closed_;
}

void Window::show(const PixelImage& frame) {
    handles_->settle();
    SDL_Surface* target = SDL_GetWindowSurface(handles_->window.get());
    if (frame.width <= 0 || frame.height <= 0 || !target) {
        return;
    }
    handles_->frame_width = frame.width;
    handles_->frame_height = frame.height;
    Letterbox box = Letterbox::fit(frame.width, frame.height, target->w, target->h);
    SDL_Rect place{static_cast<int>(box.x + 0.5f), static_cast<int>(box.y + 0.5f),
                   static_cast<int>(box.width + 0.5f), static_cast<int>(box.height + 0.5f)};
    // The bars stay black: cleared once for each new size of the window or of the frame.
    if (handles_->cleared != target || handles_->cleared_width != frame.width ||
        handles_->cleared_height != frame.height) {
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        handles_->cleared = target;
        handles_->cleared_width = frame.width;
        handles_->cleared_height = frame.height;
    }
    // Frames are opaque by the time they are shown, so their premultiplied 0xAARRGGBB words
    // are the window's 32-bit RGB pixels as they are.
    const Uint32 format = target->format->format;
    const bool same_words = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    std::unique_ptr<SDL_Surface, Handles::SurfaceDeleter> source(SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(frame.pixels.data()), frame.width, frame.height, 32,
        frame.width * static_cast<int>(sizeof(std::uint32_t)),
        same_words ? format : SDL_PIXELFORMAT_ARGB8888));
    if (!source) {
        return;
    }
    SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_NONE);
    if (!same_words) {
        // Another pixel format (16-bit, BGR): converted, then copied or scaled.
        source.reset(SDL_ConvertSurface(source.get(), target->format, 0));
        if (!source) {
            return;
        }
        SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_NONE);
    }
    if (place.w == frame.width && place.h == frame.height) {
        SDL_BlitSurface(source.get(), nullptr, target, &place);  // the frame's own size: a copy
    } else if (source->format->BytesPerPixel == 4) {
        SDL_SoftStretchLinear(source.get(), nullptr, target, &place);
    } else {
        SDL_BlitScaled(source.get(), nullptr, target, &place);
    }
    if (handles_->presenter) {
        handles_->presenter->present();
    } else {
        SDL_UpdateWindowSurface(handles_->window.get());
    }
}

PixelImage Window::pixels() const {
    handles_->settle();
    SDL_Surface* surface = SDL_GetWindowSurface(handles_->window.get());
    if (!surface) {
        return PixelImage();
    }
    PixelImage image(surface->w, surface->h);
    SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                      surface->pitch, SDL_PIXELFORMAT_ARGB8888, image.pixels.data(),
                      surface->w * static_cast<int>(sizeof(std::uint32_t)));
    for (std::uint32_t& pixel : image.pixels) {
        pixel |= 0xff000000u;
    }
    return image;
}

void Window::set_title(const std::string& title) {
    handles_->settle();
    SDL_SetWindowTitle(handles_->window.get(), title.c_str());
}

void Window::set_text_input(bool on) {
    handles_->settle();
    on ? SDL_StartTextInput() : SDL_StopTextInput();
}

void Window::toggle_full_screen() {
    handles_->settle();
    full_screen_ = !full_screen_;
    SDL_SetWindowFullscreen(handles_->window.get(),
                            full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

}  // namespace tavo
