#pragma once
// The assets an archive holds, as engine objects: Ref<PackedSprite> and the like work on them, and
// an archive closed with its objects turns them absent.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/archive/archive_format.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/core/pixel_image.hpp"
#include "platform/render/texture.hpp"
#include "platform/sound/sound.hpp"
#include "platform/visuals/assets.hpp"

namespace tavo {

// Turns an encoded picture into pixels; throws (or returns null) when it cannot. `entry` names
// the picture for messages.
using PictureDecoder = std::function<std::shared_ptr<const PixelImage>(
    const std::string& entry, std::span<const std::byte> bytes)>;

// PNG through Cairo, premultiplied ARGB32. Other formats come from the media layer's decoder.
std::shared_ptr<const PixelImage> decode_png(const std::string& entry,
                                             std::span<const std::byte> bytes);

// An encoded picture, decoded once: on first use, or ahead of it on a worker. Shared by every
// sprite and texture cut from the same entry.
class Picture {
  public:
    Picture(std::string entry, std::vector<std::byte> bytes, PictureSize size,
            PictureDecoder decoder, int max_side, std::uint64_t max_pixels);

    const std::string& entry() const { return entry_; }
    std::span<const std::byte> bytes() const { return bytes_; }
    // The size from the picture's header; 0 until decoded when the header is not read ahead.
    PictureSize size() const;
    // The pixels, decoding them now if no one has yet (any thread). Throws ArchiveError naming
    // the entry when the picture cannot be decoded or is over the size limit.
    std::shared_ptr<const PixelImage> image() const;
    bool decoded() const;
    // The pixels as the renderer's texture, made once and shared by every asset of this entry.
    render::TextureHandle texture() const;

  private:
    std::string entry_;
    std::vector<std::byte> bytes_;
    PictureDecoder decoder_;
    int max_side_;
    std::uint64_t max_pixels_;
    mutable std::mutex mutex_;
    mutable PictureSize size_;
    mutable std::shared_ptr<const PixelImage> image_;
    mutable render::TextureHandle texture_;
    mutable std::string error_;
};

class PackedTexture : public Object {
  public:
    std::shared_ptr<Picture> picture;
    // Stands for the renderer's texture, made the first time a field asks for one.
    Object* as_kind(const std::type_info& wanted) override;

  private:
    std::unique_ptr<Texture2D> drawable_;
};

class PackedSprite : public Object {
  public:
    std::shared_ptr<Picture> picture;
    std::optional<std::array<float, 4>> rect;  // x, y, width, height; none: the whole picture
    Vec2 pivot{0.5f, 0.5f};                    // fraction of the rectangle, (0, 0) top-left
    float pixels_per_unit = 100;
    // Stands for the renderer's sprite, made (and its picture decoded) the first time a field
    // asks for one.
    Object* as_kind(const std::type_info& wanted) override;

  private:
    std::unique_ptr<Sprite> drawable_;
};

class PackedMaterial : public Object {
  public:
    std::string shader;
    std::vector<std::pair<std::string, Color>> colors;
    Ref<PackedTexture> main_texture;

    // The named colour, or null.
    const Color* color(std::string_view name) const;
    void set_color(const std::string& name, Color value);
    // Stands for the renderer's material, made the first time a field asks for one.
    Object* as_kind(const std::type_info& wanted) override;

  private:
    std::unique_ptr<Material> drawable_;
};

// The encoded sound; the media layer decodes it.
class PackedSound : public Object {
  public:
    std::string entry;
    std::vector<std::byte> bytes;
    // Stands for the mixer's clip, decoded the first time a field asks for one; a sound that
    // cannot be decoded throws ArchiveError naming the entry.
    Object* as_kind(const std::type_info& wanted) override;

  private:
    std::shared_ptr<const audio::AudioClip> decode() const;
    std::unique_ptr<AudioClip> playable_;
};

class Font : public Object {
  public:
    std::string entry;
    std::vector<std::byte> bytes;
    // Where fonts are written for the text layer to read (the archives' cache folder).
    std::filesystem::path folder;
    // Stands for the text layer's font face, registered the first time a field asks for one; a
    // file that is not a font throws ArchiveError naming the entry.
    Object* as_kind(const std::type_info& wanted) override;

  private:
    std::unique_ptr<FontFace> face_;
};

}  // namespace tavo
