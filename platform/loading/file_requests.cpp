/*
 * Starts picture and sound loads on the engine's loader service and turns finished requests into
 * textures and clips. A started load is also registered with the engine as something frames may
 * have to wait for; without a loader the caller still gets a request, one that fails. The caller
 * polls the request until it is done and then passes it to the matching conversion, which returns
 * null for one that is unfinished, failed or of the other kind.
 */
#include "platform/loading/file_requests.hpp"

#include <filesystem>

#include "platform/image/photo.hpp"
#include "platform/visuals/texture_residency.hpp"

namespace tavo {

namespace {

constexpr std::string_view file_scheme = "file://";

LocalFileRequest held(Engine& engine, LocalFileRequest request) {
    // The condition captures its own copy of the request, so it can still be asked after the
    // caller has dropped theirs.
    engine.hold_frames_until([request] { return request.done(); });
    return request;
}

// Without a loader a request fails at once, as a request for an address nobody can read.
LocalFileRequest refused(const std::string& address) {
    LocalFileLoader none(LocalFileLoader::Settings{1, {}});
    return none.load_picture("no file loader for " + address);
}

}  // namespace

LocalFileRequest request_picture(Engine& engine, const std::string& address,
                                 const image::PhotoOptions& options) {
    LocalFileLoader* loader = engine.service<LocalFileLoader>();
    // Only a request from a real loader holds frames.
    return loader ? held(engine, loader->load_picture(address, options)) : refused(address);
}

LocalFileRequest request_sound(Engine& engine, const std::string& address, audio::AudioSpan span) {
    LocalFileLoader* loader = engine.service<LocalFileLoader>();
    return loader ? held(engine, loader->load_sound(address, span)) : refused(address);
}

std::unique_ptr<Texture2D> texture_from(const LocalFileRequest& request) {
    std::shared_ptr<const PixelImage> picture = request.picture();
    if (!request.done() || request.failed() || !picture) {
        return nullptr;
    }
    render::TextureHandle pixels;
    const std::string& address = request.address();
    Engine* engine = Engine::current();
    // Without a current engine there is no residency to watch the texture, so it simply keeps its
    // pixels.
    if (engine && address.starts_with(file_scheme)) {
        // A photo from a file can be read again: while no picture shows it, it costs no pixels.
        std::string path = address.substr(file_scheme.size());
        image::PhotoOptions options = request.picture_options();
        // The reload function holds copies of the path and options because it can run long after
        // the request is gone. Using the request's own options makes the second decode follow the
        // same size limits as the first.
        pixels = std::make_shared<const render::Texture>(
            picture, [path, options] { return image::decode_photo_file(path, options); });
        TextureResidency::of(*engine).watch(pixels);
    } else {
        pixels = std::make_shared<const render::Texture>(picture);
    }
    auto texture = std::make_unique<Texture2D>(pixels);
    // The name is the file name without folder and extension: cat.png becomes cat.
    texture->set_name(std::filesystem::path(address).stem().string());
    return texture;
}

std::unique_ptr<AudioClip> clip_from(const LocalFileRequest& request) {
    std::shared_ptr<const audio::AudioClip> sound = request.sound();
    if (!request.done() || request.failed() || !sound) {
        return nullptr;
    }
    return std::make_unique<AudioClip>(sound);
}

}  // namespace tavo
