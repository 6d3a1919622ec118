#pragma once
// Keeps the pixels of remakable textures (photos) in memory only while a picture of the scenes
// shows them. Once a frame it walks the live scenes, shown and hidden objects alike: a texture
// that an image, raw image or sprite renderer holds is made again ahead of time if it was let
// go; one that none has held for `keep_frames` frames lets its pixels go. Of the ones that none
// has held yet, the first made keep their pixels for `keep_frames` frames, up to
// `waiting_bytes` together: they are the photos a work shows first, ready when their slots take
// them instead of decoded a second time; the others let them go at the end of the frame they
// were made in. Photos waiting in a list thus cost their size and their file name, and a photo
// put into a picture slot is decoded while the slot is still hidden, before the frame that
// shows it.
#include <memory>
#include <vector>

#include "platform/render/texture.hpp"

namespace tavo {

class Engine;
class GameObject;

class TextureResidency {
  public:
    // Two seconds at 30 frames a second.
    static constexpr std::uint64_t keep_frames = 60;
    // Four photos of 1080 x 1920, or eight of 720 x 1280.
    static constexpr std::size_t waiting_bytes = 4 * 1080 * 1920 * 4;

    // The service of an engine, made and hooked into its frames on first use.
    static TextureResidency& of(Engine& engine);
    explicit TextureResidency(Engine& engine);
    ~TextureResidency();
    TextureResidency(const TextureResidency&) = delete;
    TextureResidency& operator=(const TextureResidency&) = delete;

    // Starts watching a remakable texture.
    void watch(const render::TextureHandle& texture);
    // One look over the scenes (the end of every frame).
    void review();
    std::size_t watched() const { return watched_.size(); }
    std::size_t resident() const;

  private:
    struct Watched {
        std::weak_ptr<const render::Texture> texture;
        std::uint64_t last_held = 0;
        bool held_before = false;  // one never held yet lets go at once
    };
    void collect(const GameObject& object, std::vector<const render::Texture*>& held) const;

    Engine& engine_;
    int hook_ = 0;
    std::vector<Watched> watched_;
};

}  // namespace tavo
