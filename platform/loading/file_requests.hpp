#pragma once
// Local-file loads from frame tasks: the engine's loader decodes on its workers, a task polls
// the request, and the result becomes an engine object on the main thread. With a fixed-step
// clock the next frame waits for the decode, so headless runs repeat exactly.
#include <memory>
#include <string>

#include "platform/core/engine.hpp"
#include "platform/image/local_file_loader.hpp"
#include "platform/sound/sound.hpp"
#include "platform/visuals/assets.hpp"

namespace tavo {

// A request that fails at once when the engine has no loader.
LocalFileRequest request_picture(Engine& engine, const std::string& address,
                                 const image::PhotoOptions& options = {});
// A sound keeps only `span` of its file: what will be played.
LocalFileRequest request_sound(Engine& engine, const std::string& address,
                               audio::AudioSpan span = {});

// The finished request's picture as a texture (null on failure), named after the file.
std::unique_ptr<Texture2D> texture_from(const LocalFileRequest& request);
// The finished request's sound as a clip (null on failure).
std::unique_ptr<AudioClip> clip_from(const LocalFileRequest& request);

}  // namespace tavo
