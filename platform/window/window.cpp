#include "platform/window/window.hpp"

#include <SDL.h>

#include <algorithm>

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

struct Window::Handles {
    struct WindowDeleter {
        void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
    };
    struct RendererDeleter {
        void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
    };
    struct TextureDeleter {
        void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    };
    // Video is started and stopped with the window, so nothing of SDL outlives it.
    struct VideoSubsystem {
        ~VideoSubsystem() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    };
    VideoSubsystem video;
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture;
    int texture_width = 0, texture_height = 0;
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
    handles->renderer.reset(SDL_CreateRenderer(handles->window.get(), -1, 0));
    if (!handles->renderer) {
        error = std::string("cannot draw in the preview window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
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

std::optional<std::pair<float, float>> Window::frame_point(int x, int y, bool clamp) const {
    if (handles_->texture_width <= 0 || handles_->texture_height <= 0) {
        return std::nullopt;
    }
    // Mouse positions are in window points; the drawable may have more pixels (high DPI).
    int points_width = 0, points_height = 0, pixels_width = 0, pixels_height = 0;
    SDL_GetWindowSize(handles_->window.get(), &points_width, &points_height);
    SDL_GetRendererOutputSize(handles_->renderer.get(), &pixels_width, &pixels_height);
    if (points_width <= 0 || points_height <= 0) {
        return std::nullopt;
    }
    float area_x =
        static_cast<float>(x) * static_cast<float>(pixels_width) / static_cast<float>(points_width);
    float area_y = static_cast<float>(y) * static_cast<float>(pixels_height) /
                   static_cast<float>(points_height);
    Letterbox box = Letterbox::fit(handles_->texture_width, handles_->texture_height, pixels_width,
                                   pixels_height);
    if (clamp) {
        area_x = std::clamp(area_x, box.x, box.x + box.width - 0.5f);
        area_y = std::clamp(area_y, box.y, box.y + box.height - 0.5f);
    }
    return box.frame_point(area_x, area_y, handles_->texture_width, handles_->texture_height);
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
    if (frame.width <= 0 || frame.height <= 0) {
        return;
    }
    if (!handles_->texture || handles_->texture_width != frame.width ||
        handles_->texture_height != frame.height) {
        handles_->texture.reset(
            SDL_CreateTexture(handles_->renderer.get(), SDL_PIXELFORMAT_ARGB8888,
                              SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height));
        handles_->texture_width = frame.width;
        handles_->texture_height = frame.height;
    }
    if (!handles_->texture) {
        return;
    }
    // Frames are opaque by the time they are shown, so premultiplied equals straight here.
    SDL_UpdateTexture(handles_->texture.get(), nullptr, frame.pixels.data(),
                      frame.width * static_cast<int>(sizeof(std::uint32_t)));
    int pixels_width = 0, pixels_height = 0;
    SDL_GetRendererOutputSize(handles_->renderer.get(), &pixels_width, &pixels_height);
    Letterbox box = Letterbox::fit(frame.width, frame.height, pixels_width, pixels_height);
    SDL_FRect place{box.x, box.y, box.width, box.height};
    SDL_SetRenderDrawColor(handles_->renderer.get(), 0, 0, 0, 255);
    SDL_RenderClear(handles_->renderer.get());
    SDL_RenderCopyF(handles_->renderer.get(), handles_->texture.get(), nullptr, &place);
    SDL_RenderPresent(handles_->renderer.get());
}

void Window::set_title(const std::string& title) {
    SDL_SetWindowTitle(handles_->window.get(), title.c_str());
}

void Window::set_text_input(bool on) {
    on ? SDL_StartTextInput() : SDL_StopTextInput();
}

void Window::toggle_full_screen() {
    full_screen_ = !full_screen_;
    SDL_SetWindowFullscreen(handles_->window.get(),
                            full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

}  // namespace tavo
