/*
 * Turns the bytes of archive entries into what the engine draws, plays and writes with. A Picture
 * decodes its entry once under a lock and remembers the pixels or the error; textures, sprites and
 * materials build on its shared texture. Each as_kind() answers for one exact engine type, makes
 * that object on the first request and keeps it for later ones. Sounds and fonts pass through
 * files on disk, because the code that consumes them reads files. Only Picture locks its state,
 * since a worker may decode it while others ask for it.
 */
#include "platform/archive/assets.hpp"
#include "platform/render/text.hpp"

#include <unistd.h>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <cairo.h>

#include <cstring>

namespace tavo {

namespace {

struct SurfaceCloser {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

// `at` never goes past the end of `bytes`; read_bytes() relies on that when it subtracts.
struct ReadCursor {
    std::span<const std::byte> bytes;
    std::size_t at = 0;
};

// Gives Cairo exactly `length` bytes or fails without moving: with 10 bytes and the cursor at 8, a
// request for 4 finds 2 left and is an error. A truncated picture therefore ends as a read error
// and not as a read past the buffer.
cairo_status_t read_bytes(void* closure, unsigned char* data, unsigned int length) {
    auto* cursor = static_cast<ReadCursor*>(closure);
    if (cursor->bytes.size() - cursor->at < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(data, cursor->bytes.data() + cursor->at, length);
    cursor->at += length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::shared_ptr<const PixelImage> decode_png(const std::string& entry,
                                             std::span<const std::byte> bytes) {
    ReadCursor cursor{bytes};
    std::unique_ptr<cairo_surface_t, SurfaceCloser> surface(
        cairo_image_surface_create_from_png_stream(read_bytes, &cursor));
    // Cairo reports failure through the status of the surface it returns and not through a null
    // pointer, so this check must come before any other use.
    cairo_status_t status = cairo_surface_status(surface.get());
    if (status != CAIRO_STATUS_SUCCESS) {
        throw ArchiveError("picture '" + entry + "': " + cairo_status_to_string(status));
    }
    if (cairo_image_surface_get_format(surface.get()) != CAIRO_FORMAT_ARGB32 &&
        cairo_image_surface_get_format(surface.get()) != CAIRO_FORMAT_RGB24) {
        // Any other layout Cairo may hand back is painted into ARGB32.
        std::unique_ptr<cairo_surface_t, SurfaceCloser> converted(cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface.get()),
            cairo_image_surface_get_height(surface.get())));
        cairo_t* painter = cairo_create(converted.get());
        cairo_set_source_surface(painter, surface.get(), 0, 0);
        // SOURCE replaces the target pixels, alpha included, where the default operator would
        // blend over them.
        cairo_set_operator(painter, CAIRO_OPERATOR_SOURCE);
        cairo_paint(painter);
        cairo_destroy(painter);
        surface = std::move(converted);
    }
    // Cairo requires a flush before the pixels are read directly, so that pending drawing has
    // reached memory.
    cairo_surface_flush(surface.get());
    int width = cairo_image_surface_get_width(surface.get());
    int height = cairo_image_surface_get_height(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    cairo_format_t format = cairo_image_surface_get_format(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    auto image = std::make_shared<PixelImage>(width, height);
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes and may be larger than width * 4, so each row is found from the
        // stride and not by running on from the row before. For RGB24, a source pixel 0x00112233
        // becomes 0xff112233.
        const auto* source =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        std::uint32_t* target = image->row(y);
        for (int x = 0; x < width; ++x) {
            // RGB24 leaves the alpha byte undefined; the picture is opaque.
            target[x] = format == CAIRO_FORMAT_RGB24 ? (source[x] | 0xff000000u) : source[x];
        }
    }
    return image;
}

Picture::Picture(std::string entry, std::vector<std::byte> bytes, PictureSize size,
                 PictureDecoder decoder, int max_side, std::uint64_t max_pixels)
    : entry_(std::move(entry)),
      bytes_(std::move(bytes)),
      decoder_(std::move(decoder)),
      max_side_(max_side),
      max_pixels_(max_pixels),
      size_(size) {}

// This is the size given at construction, which may be 0 by 0, until a successful decode replaces
// it with the real one.
PictureSize Picture::size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

bool Picture::decoded() const {
    std::lock_guard lock(mutex_);
    return image_ != nullptr;
}

// The lock is held through the decode, so a second caller waits and then gets the same pixels
// instead of decoding again. A failure is remembered too: later calls throw the same message
// without another attempt.
std::shared_ptr<const PixelImage> Picture::image() const {
    std::lock_guard lock(mutex_);
    if (image_) {
        return image_;
    }
    if (!error_.empty()) {
        throw ArchiveError(error_);
    }
    try {
        std::shared_ptr<const PixelImage> decoded = decoder_ ? decoder_(entry_, bytes_) : nullptr;
        if (!decoded || decoded->empty()) {
            throw ArchiveError("picture '" + entry_ + "': cannot be decoded");
        }
        // Checked on the decoded size, because the size known beforehand may be 0. Both limits are
        // needed: with the defaults, 8192 x 8192 passes the side limit but has 67,108,864 pixels,
        // over the 41,943,040 allowed. The casts keep the product from overflowing int, and a
        // picture exactly at a limit passes.
        if (decoded->width > max_side_ || decoded->height > max_side_ ||
            static_cast<std::uint64_t>(decoded->width) *
                    static_cast<std::uint64_t>(decoded->height) >
                max_pixels_) {
            throw ArchiveError("picture '" + entry_ + "': " + std::to_string(decoded->width) + "x" +
                               std::to_string(decoded->height) + " pixels, over the limit of " +
                               std::to_string(max_side_) + " a side");
        }
        size_ = {decoded->width, decoded->height};
        image_ = std::move(decoded);
        return image_;
    } catch (const std::exception& failure) {
        error_ = failure.what();
        throw ArchiveError(error_);
    }
}

// The pointer leads into `colors`, so it should not be kept across a set_color() that adds a name.
const Color* PackedMaterial::color(std::string_view name) const {
    for (const auto& [color_name, value] : colors) {
        if (color_name == name) {
            return &value;
        }
    }
    return nullptr;
}

// An existing name keeps its place in the order; a new one goes to the end.
void PackedMaterial::set_color(const std::string& name, Color value) {
    for (auto& [color_name, existing] : colors) {
        if (color_name == name) {
            existing = value;
            return;
        }
    }
    colors.emplace_back(name, value);
}

// image() locks the same mutex, so it has to return before the lock is taken here. The texture is
// made once and shared by everything that uses this picture.
render::TextureHandle Picture::texture() const {
    std::shared_ptr<const PixelImage> pixels = image();  // decodes, or throws naming the entry
    std::lock_guard lock(mutex_);
    if (!texture_) {
        texture_ = std::make_shared<const render::Texture>(std::move(pixels));
    }
    return texture_;
}

// The type must match exactly; a base class of Texture2D gets null. If the picture cannot be
// decoded, the error passes through and `drawable_` stays empty.
Object* PackedTexture::as_kind(const std::type_info& wanted) {
    if (wanted != typeid(Texture2D) || !picture) {
        return nullptr;
    }
    if (!drawable_) {
        drawable_ = std::make_unique<Texture2D>(picture->texture());
        drawable_->set_name(name());
    }
    return drawable_.get();
}

Object* PackedSprite::as_kind(const std::type_info& wanted) {
    if (wanted != typeid(Sprite) || !picture) {
        return nullptr;
    }
    if (!drawable_) {
        render::TextureHandle texture = picture->texture();
        // Without a rect the area is the whole picture: 64 x 32 pixels give {0, 0, 64, 32}. The
        // size is read here because the texture is moved into the sprite below.
        render::Rectangle area{0, 0, static_cast<float>(texture->width()),
                               static_cast<float>(texture->height())};
        if (rect) {
            area = {(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]};
        }
        drawable_ = std::make_unique<Sprite>(
            render::Sprite{std::move(texture), area, {pivot.x, pivot.y}, pixels_per_unit});
        drawable_->set_name(name());
    }
    return drawable_.get();
}

Object* PackedMaterial::as_kind(const std::type_info& wanted) {
    if (wanted != typeid(Material)) {
        return nullptr;
    }
    if (!drawable_) {
        render::Material material;
        // Shader kinds by the last part of their name ("UI/Additive"): additive and lit;
        // anything else blends as alpha.
        std::string kind;
        // "UI/Additive" has its last slash at 2, so the text from 3 on is used and becomes
        // "additive"; a name without a slash is used whole. The cast to unsigned char is needed
        // because std::tolower is undefined for negative values.
        for (char c :
             shader.substr(shader.rfind('/') == std::string::npos ? 0 : shader.rfind('/') + 1)) {
            kind += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (kind == "additive") {
            material.kind = render::MaterialKind::Additive;
        } else if (kind == "lit") {
            material.kind = render::MaterialKind::Lit;
        }
        for (const auto& [colour_name, value] : colors) {
            material.set_colour(colour_name, {value.r, value.g, value.b, value.a});
        }
        // A material whose texture is unset or gone is still made, just without a main texture.
        if (PackedTexture* texture = main_texture.get(); texture && texture->picture) {
            material.main_texture = texture->picture->texture();
        }
        drawable_ = std::make_unique<Material>(std::move(material));
        drawable_->set_name(name());
    }
    return drawable_.get();
}

std::shared_ptr<const audio::AudioClip> PackedSound::decode() const {
    // The decoder reads files: the entry goes through a private temporary file.
    std::filesystem::path extension = std::filesystem::path(entry).extension();
    // mkstemps() replaces the six X's in place and must be told how long the ending is: for
    // "beep.ogg" the name ends in ".ogg" and the length is 4. It also creates the file, so the
    // name is taken from then on.
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("tavo-sound-XXXXXX" + extension.string()))
            .string();
    int descriptor = mkstemps(pattern.data(), static_cast<int>(extension.string().size()));
    if (descriptor < 0) {
        throw ArchiveError("entry '" + entry + "': no room to decode the sound");
    }
    ::close(descriptor);
    std::filesystem::path scratch = pattern;
    // Removes the scratch file on every way out from here, including a throw from the decoder.
    struct Removal {
        std::filesystem::path path;
        ~Removal() {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    } removal{scratch};
    try {
        {
            // The inner block closes the stream, and so writes out its buffer, before the decoder
            // opens the file.
            std::ofstream out(scratch, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        audio::AudioClip decoded = audio::AudioClip::decode_file(scratch.string());
        // The samples are copied into a new clip so that it carries this asset's name and not that
        // of the scratch file.
        return std::make_shared<const audio::AudioClip>(name(), decoded.format(),
                                                        std::vector<float>(decoded.samples()));
    } catch (const std::exception& failure) {
        throw ArchiveError("entry '" + entry + "': " + failure.what());
    }
}

Object* PackedSound::as_kind(const std::type_info& wanted) {
    if (wanted != typeid(AudioClip)) {
        return nullptr;
    }
    if (!playable_) {
        // Decoded once now, so that a sound that cannot be decoded is known at once; after
        // that the samples stay only while a player holds them.
        playable_ = std::make_unique<AudioClip>(
            decode(), [this]() -> std::shared_ptr<const audio::AudioClip> {
                // The callback uses `this`, so the clip must not ask for samples after this object
                // is gone. Only the later decodes are forgiven; an error from the first one
                // reaches the caller of as_kind().
                try {
                    return decode();
                } catch (const ArchiveError&) {
                    return nullptr;  // the scratch file could not be written this time: silence
                }
            });
    }
    return playable_.get();
}

Object* Font::as_kind(const std::type_info& wanted) {
    if (wanted != typeid(FontFace)) {
        return nullptr;
    }
    if (!face_) {
        // The text layer reads font files: the entry is written once under a name of its bytes,
        // and kept, as fontconfig may read it again later.
        std::size_t digest = std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        std::filesystem::path where =
            folder.empty() ? std::filesystem::temp_directory_path() : folder;
        std::error_code ignored;
        std::filesystem::create_directories(where, ignored);
        std::filesystem::path file = where / ("font-" + std::to_string(digest) +
                                              std::filesystem::path(entry).extension().string());
        if (!std::filesystem::exists(file)) {
            // Written under another name and then renamed, so a file with the final name is not
            // one that is still being written. Both names are in the same folder, which keeps the
            // rename within one file system.
            std::filesystem::path partial = file;
            partial += ".partial";
            {
                std::ofstream out(partial, std::ios::binary);
                out.write(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<std::streamsize>(bytes.size()));
            }
            std::filesystem::rename(partial, file, ignored);
        }
        std::optional<std::string> family = render::register_font_file(file.string());
        if (!family) {
            // The rejected file is removed, or the existence check above would pick it up again on
            // the next try.
            std::filesystem::remove(file, ignored);
            throw ArchiveError("entry '" + entry + "': not a font");
        }
        face_ = std::make_unique<FontFace>(*family);
        face_->set_name(name());
    }
    return face_.get();
}

}  // namespace tavo
