/*
 * Wraps a newly made render target as an engine object and passes the messages of its creation to
 * the engine log.
 */
#include "platform/visuals/assets.hpp"

#include "platform/core/log.hpp"

namespace tavo {

std::unique_ptr<RenderTexture> RenderTexture::create(int width, int height, int depth_bits) {
    auto target = render::RenderTarget::create(width, height, depth_bits,
                                               [](const std::string& line) { log(line); });
    if (!target) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<RenderTexture>(new RenderTexture(std::move(target)));
}

}  // namespace tavo
