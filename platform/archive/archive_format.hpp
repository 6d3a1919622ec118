#pragma once
// The archive file: a zip read through libzip, trusting nothing, with the manifest
// `archive.json` naming what it holds. Reading produces plain data (no engine objects), so it
// can run on a worker thread; the asset archive then makes engine objects from it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/json.hpp"
#include "platform/core/math.hpp"

namespace tavo {

// An archive that cannot be read; the message names the archive, the entry and the field.
class ArchiveError : public std::runtime_error {
  public:
    explicit ArchiveError(const std::string& what) : std::runtime_error(what) {}
};

struct ArchiveLimits {
    std::uint64_t max_entries = 20000;
    std::uint64_t max_entry_size = 128ull << 20;   // uncompressed bytes of one entry
    std::uint64_t max_total_size = 1024ull << 20;  // uncompressed bytes of every entry together
    std::uint64_t max_json_size = 16ull << 20;     // the manifest, a template
    // Uncompressed / compressed size above which an entry (of at least 1 MiB) counts as a bomb.
    double max_compression_ratio = 200;
    int max_picture_side = 8192;
    std::uint64_t max_picture_pixels = 40ull << 20;
};

inline constexpr int archive_format_version = 1;
inline constexpr const char* manifest_entry = "archive.json";

struct SpriteEntry {
    std::string name;
    std::string file;
    std::optional<std::array<float, 4>> rect;  // x, y, width, height in pixels; none: whole
    Vec2 pivot{0.5f, 0.5f};
    float pixels_per_unit = 100;
};

struct TextureEntry {
    std::string name;
    std::string file;
};

struct MaterialEntry {
    std::string name;
    std::string shader;
    std::vector<std::pair<std::string, Color>> colors;  // named colours, in manifest order
    std::string texture;                                // a texture of the archive, or empty
};

// Audio clips and fonts: a name and the bytes of an entry.
struct FileEntry {
    std::string name;
    std::string file;
};

// Animation clips and controllers, kept as JSON until engine objects are made from them.
struct DataEntry {
    std::string name;
    Json data;
};

struct TemplateEntry {
    std::string name;
    std::string file;
};

struct PictureSize {
    int width = 0;  // 0 when the format's header is not read before decoding
    int height = 0;
};

struct ArchiveContents {
    std::string source;  // the archive, for messages
    int format = 0;
    std::vector<TemplateEntry> templates;
    std::vector<SpriteEntry> sprites;
    std::vector<TextureEntry> textures;
    std::vector<MaterialEntry> materials;
    std::vector<FileEntry> audio_clips;
    std::vector<FileEntry> fonts;
    std::vector<DataEntry> animation_clips;
    std::vector<DataEntry> controllers;
    std::map<std::string, std::vector<std::byte>> entries;  // every entry but the manifest
    std::map<std::string, PictureSize> pictures;            // entries used as pictures

    const std::vector<std::byte>& entry(const std::string& name) const;
};

// Entry sizes counted against the limits before any entry is read: the reader takes them from
// the zip's directory, the packer from the folder's listing. Throws ArchiveError naming the
// source and the entry.
class EntrySizes {
  public:
    EntrySizes(std::string source, const ArchiveLimits& limits)
        : source_(std::move(source)), limits_(limits) {}
    void add(const std::string& entry, std::uint64_t size);

  private:
    std::string source_;
    const ArchiveLimits& limits_;
    std::uint64_t total_ = 0;
};

// Reads and checks a whole archive: entry names, sizes, the manifest and the picture headers.
ArchiveContents read_archive(const std::filesystem::path& path, const ArchiveLimits& limits = {});
ArchiveContents read_archive(std::span<const std::byte> zip, const std::string& source,
                             const ArchiveLimits& limits = {});

// Reads the manifest over entries already taken from the zip (every entry but the manifest).
ArchiveContents read_manifest(std::span<const std::byte> manifest,
                              std::map<std::string, std::vector<std::byte>> entries,
                              const std::string& source, const ArchiveLimits& limits = {});

// Checks an entry name: relative, '/'-separated, no empty, "." or ".." part, no backslash.
bool safe_entry_name(std::string_view name);

// The object tree of a template entry, in the object-tree format; objects of the top list may
// instead name their parent with "parent": id, which is turned into nesting here.
Json read_template_json(const ArchiveContents& contents, const std::string& entry,
                        const ArchiveLimits& limits = {});

// Writes a zip (entries in the given order) to `path`; pictures are stored, the rest deflated.
struct ZipEntryData {
    std::string name;
    std::vector<std::byte> bytes;
};
void write_zip(const std::filesystem::path& path, const std::vector<ZipEntryData>& entries);

}  // namespace tavo
