#include "platform/window/window.hpp"

#include <SDL.h>

namespace tavo {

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
                                           SDL_WINDOW_RESIZABLE));
    if (!handles->window) {
        error = std::string("cannot open the preview window: ") + SDL_GetError();
        return nullptr;
    }
    handles->renderer.reset(SDL_CreateRenderer(handles->window.get(), -1, 0));
    if (!handles->renderer) {
        error = std::string("cannot draw in the preview window: ") + SDL_GetError();
        return nullptr;
    }
    return std::unique_ptr<Window>(new Window(std::move(handles)));
}

Window::Window(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

Window::~Window() = default;

bool Window::pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            closed_ = true;
        } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0 &&
                   event.key.keysym.sym == SDLK_ESCAPE && on_escape) {
            on_escape();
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
    SDL_RenderClear(handles_->renderer.get());
    SDL_RenderCopy(handles_->renderer.get(), handles_->texture.get(), nullptr, nullptr);
    SDL_RenderPresent(handles_->renderer.get());
}

}  // namespace tavo
