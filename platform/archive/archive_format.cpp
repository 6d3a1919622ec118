/*
 * Reads and writes the zip archives that hold an asset manifest and the entries it names. Both
 * read_archive overloads open the zip and hand it to read_entries, which checks and unpacks each
 * entry under the given limits, then passes the bytes to read_manifest. There a table of sections
 * drives ManifestReader, which turns JSON records into typed ones in a fixed order, since later
 * sections and keys check against earlier ones. read_template_json works afterwards on the
 * finished contents, parsing one entry and turning parent ids into nested lists. write_zip goes
 * the other way and packs named byte buffers. Failures found on the way are thrown as
 * ArchiveError, in most steps through Where, which words the message.
 */
#include "platform/archive/archive_format.hpp"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <unordered_map>

namespace tavo {

namespace {

// Counted in steps below the top list, which is depth 0, so an object at depth 200 passes and one
// at 201 is refused. The limit also bounds the recursion of check_depth and nest.
constexpr std::size_t max_tree_depth = 200;

// Discarding closes the archive without writing anything, which suits both reading and a write
// abandoned by an exception. A successful write must therefore release the handle and call
// zip_close itself.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileCloser>;

std::string in_quotes(const std::string& text) {
    return "'" + text + "'";
}

// Names the entry (and the field) in every message.
struct Where {
    // Held by reference, so a Where must not outlive the source string it was built from; the
    // entry name is its own copy.
    const std::string& source;
    std::string entry;
    // With source "a.zip", entry "t.json" and field "size" the message starts "a.zip: entry
    // 't.json': 'size': ". An empty field leaves that part out, for faults of the entry as a
    // whole.
    [[noreturn]] void fail(const std::string& field, const std::string& why) const {
        std::string message = source + ": entry " + in_quotes(entry);
        if (!field.empty()) {
            message += ": " + in_quotes(field);
        }
        throw ArchiveError(message + ": " + why);
    }
};

// The text belongs to the error object, so it is copied into a string before zip_error_fini
// releases it.
std::string zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Compares the ending without regard to case, so "Hero.PNG" counts. Used both to accept pictures
// named in the manifest and to choose the compression when writing.
bool is_picture_name(const std::string& name) {
    std::string lower = name;
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which bytes of UTF-8 names would give where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* ending : {".png", ".jpg", ".jpeg", ".webp"}) {
        std::string_view end(ending);
        // The length test has to come first: for a shorter name the subtraction would wrap to a
        // huge position and compare would throw.
        if (lower.size() >= end.size() &&
            lower.compare(lower.size() - end.size(), end.size(), end) == 0) {
            return true;
        }
    }
    return false;
}

bool is_png_name(const std::string& name) {
    return name.size() >= 4 && (name.ends_with(".png") || name.ends_with(".PNG"));
}

// Needs four readable bytes, most significant first: 00 00 01 00 gives 256. The shifts make the
// result independent of the machine's byte order.
std::uint32_t big_endian(const std::byte* bytes) {
    return (std::to_integer<std::uint32_t>(bytes[0]) << 24) |
           (std::to_integer<std::uint32_t>(bytes[1]) << 16) |
           (std::to_integer<std::uint32_t>(bytes[2]) << 8) |
           std::to_integer<std::uint32_t>(bytes[3]);
}

// Walks the zip's directory once, checking each entry's name, encryption, size and ratio before
// unpacking it, so that a refused entry costs no allocation for its data. The manifest may stand
// at any position, so it is set aside and read only after the loop, when the entries it refers to
// are all present.
ArchiveContents read_entries(zip_t* archive, const std::string& source,
                             const ArchiveLimits& limits) {
    ArchiveContents contents;
    contents.source = source;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    // libzip reports a failure as -1, so the sign is tested before the cast to unsigned.
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.max_entries) {
        throw ArchiveError(source + ": holds " + std::to_string(count) +
                           " entries, over the limit of " + std::to_string(limits.max_entries));
    }
    EntrySizes sizes(source, limits);
    std::optional<std::vector<std::byte>> manifest;
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // libzip marks in stat.valid which fields it filled in; name and size are required here
        // because everything below relies on them.
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE) || !stat.name) {
            throw ArchiveError(source + ": entry #" + std::to_string(index) +
                               ": cannot be read: " + zip_strerror(archive));
        }
        std::string name = stat.name;
        Where where{source, name};
        bool directory = !name.empty() && name.back() == '/';
        // safe_entry_name refuses an empty last part, so a directory's closing slash is dropped
        // first: "art/" is checked as "art". An entry named just "/" becomes empty and is refused.
        std::string bare = directory ? name.substr(0, name.size() - 1) : name;
        if (!safe_entry_name(bare)) {
            where.fail("name", "the name is absolute or leaves the archive");
        }
        // Directories are skipped only after their name has been checked, and they add nothing to
        // the sizes or the entries.
        if (directory) {
            continue;
        }
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
            where.fail("", "encrypted entries are not read");
        }
        // Must come before the buffer below is allocated, since that allocation trusts the size
        // the archive states.
        sizes.add(name, stat.size);
        // The ratio is tested from 1 MiB upward, so small, very repetitive files pass. With a
        // limit of 100, for example, 2097152 bytes packed into 10240 are refused, as 100 * 10240
        // is only 1024000. A packed size of 0 counts as 1, so the limit itself is then the largest
        // size allowed.
        if (stat.size >= (1u << 20) && (stat.valid & ZIP_STAT_COMP_SIZE) &&
            static_cast<double>(stat.size) >
                limits.max_compression_ratio *
                    static_cast<double>(std::max<zip_uint64_t>(stat.comp_size, 1))) {
            where.fail("size", "compressed " + std::to_string(stat.comp_size) + " to " +
                                   std::to_string(stat.size) + " bytes: refused as a zip bomb");
        }
        // The manifest is kept outside the entries map, so a second one has to be looked for in
        // its own optional.
        if (name == manifest_entry ? manifest.has_value() : contents.entries.contains(name)) {
            where.fail("name", "the name is used twice");
        }
        ZipFileHandle file(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
        if (!file) {
            where.fail("", std::string("cannot be opened: ") + zip_strerror(archive));
        }
        std::vector<std::byte> bytes(static_cast<std::size_t>(stat.size));
        std::uint64_t done = 0;
        // zip_fread may return fewer bytes than asked for, so reading goes on until the stated
        // size is reached or the data ends early.
        while (done < stat.size) {
            zip_int64_t read = zip_fread(file.get(), bytes.data() + done, stat.size - done);
            if (read < 0) {
                where.fail("", std::string("cannot be read: ") + zip_file_strerror(file.get()));
            }
            if (read == 0) {
                break;
            }
            done += static_cast<std::uint64_t>(read);
        }
        // One more byte is asked for after the stated size. Only a clean end of data returns 0; a
        // further byte means the entry is longer than stated, and an error gives -1, so both are
        // refused. An empty entry skips the loop above but still goes through this test.
        std::byte extra;
        if (done != stat.size || zip_fread(file.get(), &extra, 1) != 0) {
            where.fail("size", "the stored size does not match the data");
        }
        // Because the manifest never joins the entries, a "file" key in it that names the manifest
        // itself finds no such entry.
        if (name == manifest_entry) {
            manifest = std::move(bytes);
        } else {
            contents.entries.emplace(name, std::move(bytes));
        }
    }
    if (!manifest) {
        throw ArchiveError(source + ": entry '" + std::string(manifest_entry) + "' is missing");
    }
    // Only the entries move on; read_manifest_checked fills a new ArchiveContents and sets its
    // source again.
    return read_manifest(*manifest, std::move(contents.entries), source, limits);
}

void check_depth(const Json& objects, std::size_t depth, const Where& where);
// Declared ahead because read_manifest, which wraps it to translate JSON exceptions, stands before
// its definition.
ArchiveContents read_manifest_checked(std::span<const std::byte> manifest,
                                      std::map<std::string, std::vector<std::byte>> entries,
                                      const std::string& source, const ArchiveLimits& limits);
Json read_template_json_checked(const ArchiveContents& contents, const std::string& entry,
                                const ArchiveLimits& limits);

}  // namespace

// Takes the entries by value, so a caller that is done with its map can move it in without copying
// the bytes.
ArchiveContents read_manifest(std::span<const std::byte> manifest,
                              std::map<std::string, std::vector<std::byte>> entries,
                              const std::string& source, const ArchiveLimits& limits) {
    try {
        return read_manifest_checked(manifest, std::move(entries), source, limits);
    } catch (const Json::exception& failure) {
        // A shape the checks above missed still ends as an archive error naming the entry.
        throw ArchiveError(source + ": entry '" + manifest_entry + "': " + failure.what());
    }
}

namespace {

// Reads the manifest's sections into the contents. Each section is an object of named entries,
// and each entry a record whose keys a table describes: read strictly (an unknown key is an
// error) and in the table's order, so that a key may check against one read before it (a
// sprite's rect against its picture). Every message names the entry and the field.
class ManifestReader {
  public:
    // One key of an entry record; `read` gets null for a required key that is absent, and is
    // not called for an optional one.
    template <class Record>
    struct Key {
        std::string_view name;
        bool required;
        // A plain function pointer, so the key tables can use lambdas without captures; what a
        // lambda needs reaches it through the reader and the record.
        void (*read)(ManifestReader& reader, Record& record, const Json* value,
                     const std::string& field);
    };

    ManifestReader(ArchiveContents& contents, const Where& where, const ArchiveLimits& limits)
        : contents_(contents), where_(where), limits_(limits) {}

    ArchiveContents& contents() { return contents_; }
    [[noreturn]] void fail(const std::string& field, const std::string& why) const {
        where_.fail(field, why);
    }

    // Calls `read` for each named entry of the section, when the manifest has it.
    void each(
        const Json& manifest, const char* section,
        const std::function<void(const std::string&, const Json&, const std::string&)>& read) {
        auto found = manifest.find(section);
        // A missing section is no error and leaves its list empty; a section of the wrong type is
        // refused below.
        if (found == manifest.end()) {
            return;
        }
        if (!found->is_object()) {
            fail(section, "must be an object of named entries");
        }
        for (const auto& [name, value] : found->items()) {
            // Gives the dotted path that messages show, such as "sprites.hero", to which
            // read_record adds the key: "sprites.hero.rect".
            std::string field = std::string(section) + "." + name;
            if (name.empty() || name.find('/') != std::string::npos) {
                fail(field, "an asset name must be non-empty and hold no '/'");
            }
            read(name, value, field);
        }
    }

    template <class Record, std::size_t count>
    Record read_record(const std::string& name, const Json& value, const std::string& field,
                       const std::array<Key<Record>, count>& keys) {
        if (!value.is_object()) {
            fail(field, "must be a JSON object");
        }
        // Unknown keys are looked for before any value is read, so a misspelt optional key is
        // reported instead of silently leaving the default in place.
        for (const auto& item : value.items()) {
            const std::string& key = item.key();
            if (std::none_of(keys.begin(), keys.end(),
                             [&](const Key<Record>& known) { return known.name == key; })) {
                fail(field + "." + key, "unknown key");
            }
        }
        // Fields whose optional keys are absent keep the defaults of the record type.
        Record record;
        record.name = name;
        // Goes by the table and not by the order in the JSON, so a sprite's file is read before
        // its rect however the manifest lists them.
        for (const Key<Record>& key : keys) {
            auto found = value.find(key.name);
            const Json* given = found == value.end() ? nullptr : &*found;
            if (given || key.required) {
                key.read(*this, record, given, field + "." + std::string(key.name));
            }
        }
        return record;
    }

    // Returns a name that is certain to be in the entries, which is what picture relies on. A null
    // pointer, meaning an absent required key, gets the same message as a value that is not a
    // string.
    std::string file_of(const Json* file, const std::string& field) const {
        if (!file || !file->is_string()) {
            fail(field, "must name an entry of the archive");
        }
        std::string entry = file->get<std::string>();
        if (!safe_entry_name(entry)) {
            fail(field, in_quotes(entry) + " is absolute or leaves the archive");
        }
        if (!contents_.entries.contains(entry)) {
            fail(field, "no entry named " + in_quotes(entry));
        }
        return entry;
    }

    float number(const Json& value, const std::string& field) const {
        // Whole numbers and fractions both pass, so 2 and 2.5 are accepted, while true and "2" are
        // refused.
        if (!value.is_number() || !std::isfinite(value.get<double>())) {
            fail(field, "must be a number");
        }
        return value.get<float>();
    }

    // Checks an entry used as a picture and notes its size (from a PNG's header).
    PictureSize picture(const std::string& entry, const std::string& field) {
        // The name must have passed file_of first. For an unknown name at() would throw
        // std::out_of_range, which read_manifest does not turn into an ArchiveError.
        const std::vector<std::byte>& bytes = contents_.entries.at(entry);
        if (!is_picture_name(entry)) {
            fail(field, in_quotes(entry) + " is not a picture (.png, .jpg, .webp)");
        }
        // Keeps its default values when is_png_name rejects the name, as for a .jpg or .webp
        // entry, whose header is not parsed.
        PictureSize size;
        if (is_png_name(entry)) {
            static constexpr unsigned char signature[8] = {0x89, 'P',  'N',  'G',
                                                           '\r', '\n', 0x1a, '\n'};
            // A PNG starts with the 8-byte signature, then a 4-byte chunk length, "IHDR" at 12,
            // the width at 16 and the height at 20. That makes 24 bytes the least needed, and the
            // length is tested first so that no read passes the end.
            if (bytes.size() < 24 || std::memcmp(bytes.data(), signature, 8) != 0 ||
                std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
                fail(field, in_quotes(entry) + " is not a PNG picture");
            }
            std::uint32_t width = big_endian(bytes.data() + 16);
            std::uint32_t height = big_endian(bytes.data() + 20);
            // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass
            // the pixel limit.
            if (width == 0 || height == 0 ||
                width > static_cast<std::uint32_t>(limits_.max_picture_side) ||
                height > static_cast<std::uint32_t>(limits_.max_picture_side) ||
                static_cast<std::uint64_t>(width) * height > limits_.max_picture_pixels) {
                fail(field, "picture " + in_quotes(entry) + " is " + std::to_string(width) + "x" +
                                std::to_string(height) + " pixels, over the limit of " +
                                std::to_string(limits_.max_picture_side) + " a side");
            }
            size = {static_cast<int>(width), static_cast<int>(height)};
        }
        // Stored under the entry name, where the sprite rect check looks it up. Several textures
        // or sprites may share an entry; each then stores the same size again.
        contents_.pictures[entry] = size;
        return size;
    }

  private:
    // The reader keeps references only, so the contents, the Where and the limits must all outlive
    // it. The records it reads are appended straight to these contents.
    ArchiveContents& contents_;
    const Where& where_;
    const ArchiveLimits& limits_;
};

template <class Record>
using ManifestKey = ManifestReader::Key<Record>;

// A "file" key naming any entry of the archive.
template <class Record>
void read_file(ManifestReader& reader, Record& record, const Json* value,
               const std::string& field) {
    record.file = reader.file_of(value, field);
}

const std::array<ManifestKey<TemplateEntry>, 1> template_keys{{
    {"file", true,
     [](ManifestReader& reader, TemplateEntry& entry, const Json* value, const std::string& field) {
         entry.file = reader.file_of(value, field);
         // The ending is matched by exact case, so "tree.JSON" is refused.
         if (!entry.file.ends_with(".json")) {
             reader.fail(field, "a template is a .json entry");
         }
     }},
}};

const std::array<ManifestKey<TextureEntry>, 1> texture_keys{{
    {"file", true,
     [](ManifestReader& reader, TextureEntry& entry, const Json* value, const std::string& field) {
         entry.file = reader.file_of(value, field);
         reader.picture(entry.file, field);
     }},
}};

const std::array<ManifestKey<SpriteEntry>, 4> sprite_keys{{
    {"file", true,
     [](ManifestReader& reader, SpriteEntry& sprite, const Json* value, const std::string& field) {
         sprite.file = reader.file_of(value, field);
         // Besides checking the picture this records its size, without which the lookup in the
         // "rect" key would fail. That is why "file" has to stay ahead of "rect" in the table.
         reader.picture(sprite.file, field);
     }},
    {"rect", false,
     [](ManifestReader& reader, SpriteEntry& sprite, const Json* rect, const std::string& field) {
         if (!rect->is_array() || rect->size() != 4) {
             reader.fail(field, "must be [x, y, width, height]");
         }
         std::array<float, 4> box{};
         for (std::size_t i = 0; i < 4; ++i) {
             box[i] = reader.number((*rect)[i], field);
         }
         const PictureSize size = reader.contents().pictures.at(sprite.file);
         // Position may be 0 but width and height must be above it. The right and bottom edges may
         // touch the picture's: in a 64x32 picture [48, 0, 16, 32] ends at 64 and passes, while
         // [50, 0, 16, 32] ends at 66 and is refused. The edges are compared only when the width
         // is known, that is, above 0.
         if (box[0] < 0 || box[1] < 0 || box[2] <= 0 || box[3] <= 0 ||
             (size.width > 0 && (box[0] + box[2] > static_cast<float>(size.width) ||
                                 box[1] + box[3] > static_cast<float>(size.height)))) {
             reader.fail(field, "must lie inside the picture");
         }
         sprite.rect = box;
     }},
    {"pivot", false,
     [](ManifestReader& reader, SpriteEntry& sprite, const Json* pivot, const std::string& field) {
         if (!pivot->is_array() || pivot->size() != 2) {
             reader.fail(field, "must be [x, y]");
         }
         // Only the shape and the numbers are checked; a pivot outside the sprite is accepted.
         sprite.pivot = {reader.number((*pivot)[0], field), reader.number((*pivot)[1], field)};
     }},
    {"pixels_per_unit", false,
     [](ManifestReader& reader, SpriteEntry& sprite, const Json* ppu, const std::string& field) {
         sprite.pixels_per_unit = reader.number(*ppu, field);
         if (sprite.pixels_per_unit <= 0) {
             reader.fail(field, "must be above 0");
         }
     }},
}};

const std::array<ManifestKey<MaterialEntry>, 3> material_keys{{
    {"shader", true,
     [](ManifestReader& reader, MaterialEntry& material, const Json* shader,
        const std::string& field) {
         if (!shader || !shader->is_string()) {
             reader.fail(field, "must name a shader kind");
         }
         material.shader = shader->get<std::string>();
     }},
    {"colors", false,
     [](ManifestReader& reader, MaterialEntry& material, const Json* colors,
        const std::string& field) {
         if (!colors->is_object()) {
             reader.fail(field, "must be an object of named colours");
         }
         for (const auto& [color_name, color] : colors->items()) {
             std::string color_field = field + "." + color_name;
             if (!color.is_array() || (color.size() != 4 && color.size() != 3)) {
                 reader.fail(color_field, "must be [r, g, b] or [r, g, b, a]");
             }
             // A colour of three numbers leaves the alpha at the default of Color.
             Color parsed;
             parsed.r = reader.number(color[0], color_field);
             parsed.g = reader.number(color[1], color_field);
             parsed.b = reader.number(color[2], color_field);
             if (color.size() == 4) {
                 parsed.a = reader.number(color[3], color_field);
             }
             material.colors.emplace_back(color_name, parsed);
         }
     }},
    {"texture", false,
     [](ManifestReader& reader, MaterialEntry& material, const Json* texture,
        const std::string& field) {
         if (!texture->is_string()) {
             reader.fail(field, "must name a texture of the archive");
         }
         material.texture = texture->get<std::string>();
         const std::vector<TextureEntry>& textures = reader.contents().textures;
         // The key holds the name of a texture record, not of an archive entry. The search works
         // only because the textures section is read before the materials.
         bool known = std::any_of(textures.begin(), textures.end(), [&](const TextureEntry& t) {
             return t.name == material.texture;
         });
         if (!known) {
             reader.fail(field, "no texture named " + in_quotes(material.texture));
         }
     }},
}};

const std::array<ManifestKey<FileEntry>, 1> file_keys{{{"file", true, &read_file<FileEntry>}}};

// The entries of one section, each read as a record of those keys.
template <auto list, const auto& keys>
void read_records(ManifestReader& reader, const std::string& name, const Json& value,
                  const std::string& field) {
    (reader.contents().*list).push_back(reader.read_record(name, value, field, keys));
}

// The entries of one section, each kept as it is (clips and controllers read later).
template <auto list>
void keep_data(ManifestReader& reader, const std::string& name, const Json& value,
               const std::string&) {
    (reader.contents().*list).push_back({name, value});
}

// Each function is a template instantiated for one list of ArchiveContents, which gives sections
// with different record types one signature, so that a single loop can read them all. A new
// section needs a row in the table below, which also makes its name a known key.
struct ManifestSection {
    const char* name;
    void (*read)(ManifestReader& reader, const std::string& name, const Json& value,
                 const std::string& field);
};

// In reading order: materials name textures read before them.
constexpr ManifestSection manifest_sections[] = {
    {"templates", &read_records<&ArchiveContents::templates, template_keys>},
    {"textures", &read_records<&ArchiveContents::textures, texture_keys>},
    {"sprites", &read_records<&ArchiveContents::sprites, sprite_keys>},
    {"materials", &read_records<&ArchiveContents::materials, material_keys>},
    {"audio", &read_records<&ArchiveContents::audio_clips, file_keys>},
    {"fonts", &read_records<&ArchiveContents::fonts, file_keys>},
    {"clips", &keep_data<&ArchiveContents::animation_clips>},
    {"controllers", &keep_data<&ArchiveContents::controllers>},
};

ArchiveContents read_manifest_checked(std::span<const std::byte> manifest,
                                      std::map<std::string, std::vector<std::byte>> entries,
                                      const std::string& source, const ArchiveLimits& limits) {
    ArchiveContents contents;
    contents.source = source;
    contents.entries = std::move(entries);
    Where where{source, manifest_entry};
    // Checked before parsing, as the parsed tree can take far more memory than the text.
    if (manifest.size() > limits.max_json_size) {
        where.fail("size", "over the limit of " + std::to_string(limits.max_json_size) + " bytes");
    }
    Json json;
    // Caught here so that a syntax error is reported as such; JSON exceptions thrown later on
    // reach the more general handler in read_manifest.
    try {
        json = Json::parse(reinterpret_cast<const char*>(manifest.data()),
                           reinterpret_cast<const char*>(manifest.data() + manifest.size()));
    } catch (const Json::exception& failure) {
        where.fail("", std::string("not valid JSON: ") + failure.what());
    }
    if (!json.is_object()) {
        where.fail("", "the manifest must be a JSON object");
    }
    for (const auto& item : json.items()) {
        const std::string& key = item.key();
        bool known =
            key == "format" ||
            std::any_of(std::begin(manifest_sections), std::end(manifest_sections),
                        [&](const ManifestSection& section) { return key == section.name; });
        if (!known) {
            where.fail(key, "unknown key");
        }
    }
    auto format = json.find("format");
    // Only an integer will do: 1.0 and "1" are both refused.
    if (format == json.end() || !format->is_number_integer()) {
        where.fail("format", "the manifest needs a whole-number format version");
    }
    contents.format = format->get<int>();
    if (contents.format != archive_format_version) {
        where.fail("format", "version " + format->dump() + " is not read (this reader reads " +
                                 std::to_string(archive_format_version) + ")");
    }

    ManifestReader reader(contents, where, limits);
    // Sections are read in the table's order, whatever their order in the manifest.
    for (const ManifestSection& section : manifest_sections) {
        reader.each(json, section.name,
                    [&](const std::string& name, const Json& value, const std::string& field) {
                        section.read(reader, name, value, field);
                    });
    }
    return contents;
}

// The depth given is that of the list itself, so each nested "children" list adds one, even when
// empty. Members that are not objects, and "children" that is not a list, are passed over without
// an error.
void check_depth(const Json& objects, std::size_t depth, const Where& where) {
    if (depth > max_tree_depth) {
        where.fail("children", "objects nest deeper than " + std::to_string(max_tree_depth));
    }
    for (const Json& object : objects) {
        if (object.is_object()) {
            if (auto children = object.find("children");
                children != object.end() && children->is_array()) {
                check_depth(*children, depth + 1, where);
            }
        }
    }
}

}  // namespace

// Called once per entry before its data is read. The total builds up over the calls, so one
// EntrySizes belongs to one archive. A size that breaks the total stays counted, so entries added
// after such a refusal are refused too.
void EntrySizes::add(const std::string& entry, std::uint64_t size) {
    Where where{source_, entry};
    if (size > limits_.max_entry_size) {
        where.fail("size", std::to_string(size) + " bytes, over the limit of " +
                               std::to_string(limits_.max_entry_size));
    }
    total_ += size;
    if (total_ > limits_.max_total_size) {
        where.fail("size", "the entries together exceed " + std::to_string(limits_.max_total_size) +
                               " bytes");
    }
}

const std::vector<std::byte>& ArchiveContents::entry(const std::string& name) const {
    auto found = entries.find(name);
    if (found == entries.end()) {
        throw ArchiveError(source + ": entry " + in_quotes(name) + " is missing");
    }
    return found->second;
}

// Accepts relative names with '/' between non-empty parts. "art/hero.png" passes; "/art",
// "art//hero", "art/", "../hero" and "art\hero" do not, nor does any name with ':' as its second
// character, the form of a drive letter. Both the zip's entry names and the manifest's file names
// go through it.
bool safe_entry_name(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos || (name.size() >= 2 && name[1] == ':')) {
        return false;
    }
    std::size_t start = 0;
    // The bound includes the size itself, so a name ending in '/' gets one more round, in which
    // its last part is empty and is refused.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        std::string_view part =
            name.substr(start, end == std::string_view::npos ? end : end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}

ArchiveContents read_archive(const std::filesystem::path& path, const ArchiveLimits& limits) {
    int code = 0;
    // ZIP_CHECKCONS makes libzip compare its directory with the entries' own headers and fail to
    // open the archive when they disagree.
    ZipHandle archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive) {
        throw ArchiveError(path.string() + ": not a readable zip archive: " + zip_error_text(code));
    }
    // The contents hold copies of the bytes, so the archive can be closed as soon as this returns
    // or throws.
    return read_entries(archive.get(), path.string(), limits);
}

ArchiveContents read_archive(std::span<const std::byte> zip, const std::string& source,
                             const ArchiveLimits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the memory, which stays the caller's. The span must remain
    // valid for the whole call, but not after it.
    zip_source_t* buffer = zip_source_buffer_create(zip.data(), zip.size(), 0, &error);
    if (!buffer) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ArchiveError(source + ": " + text);
    }
    ZipHandle archive(zip_open_from_source(buffer, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        // libzip takes over the source only when opening succeeds; after a failure it is still
        // ours to free. On success the archive handle frees it.
        zip_source_free(buffer);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ArchiveError(source + ": not a readable zip archive: " + text);
    }
    zip_error_fini(&error);
    return read_entries(archive.get(), source, limits);
}

Json read_template_json(const ArchiveContents& contents, const std::string& entry,
                        const ArchiveLimits& limits) {
    // Keeps the JSON library's exception types from reaching callers, who get an ArchiveError
    // naming the entry instead.
    try {
        return read_template_json_checked(contents, entry, limits);
    } catch (const Json::exception& failure) {
        throw ArchiveError(contents.source + ": entry '" + entry + "': " + failure.what());
    }
}

namespace {

// Returns the tree with top-level "parent" ids resolved into "children" lists. It first gathers
// ids and parents, then links them by index, then proves there is no cycle and no excess depth,
// and only then moves objects. The order matters because nest recurses along those links and would
// not end on a cycle.
Json read_template_json_checked(const ArchiveContents& contents, const std::string& entry,
                                const ArchiveLimits& limits) {
    Where where{contents.source, entry};
    const std::vector<std::byte>& bytes = contents.entry(entry);
    if (bytes.size() > limits.max_json_size) {
        where.fail("size", "over the limit of " + std::to_string(limits.max_json_size) + " bytes");
    }
    Json json;
    try {
        json = Json::parse(reinterpret_cast<const char*>(bytes.data()),
                           reinterpret_cast<const char*>(bytes.data() + bytes.size()));
    } catch (const Json::exception& failure) {
        where.fail("", std::string("not valid JSON: ") + failure.what());
    }
    if (!json.is_object() || !json.contains("objects") || !json["objects"].is_array()) {
        where.fail("objects", "an object tree needs an 'objects' list");
    }
    Json& objects = json["objects"];
    // Needed here as well as at the end, because a tree without parents returns early below.
    check_depth(objects, 0, where);

    // Top-level objects that name a parent move under it.
    std::unordered_map<std::int64_t, std::size_t> by_id;
    // Holds the parent's id as written; an empty optional marks an object that stays at the top.
    std::vector<std::optional<std::int64_t>> parents(objects.size());
    bool any_parent = false;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const Json& object = objects[i];
        if (!object.is_object()) {
            continue;  // the tree reader names it
        }
        if (auto id = object.find("id"); id != object.end() && id->is_number_integer()) {
            // emplace keeps the first entry, so when two objects share an id, children go to the
            // earlier one. Ids of objects nested in "children" are not collected, so they cannot
            // be named as parents.
            by_id.emplace(id->get<std::int64_t>(), i);
        }
        if (auto parent = object.find("parent"); parent != object.end()) {
            std::string field = "objects[" + std::to_string(i) + "].parent";
            // A parent that is present must be a positive integer; null or 0 does not stand for
            // "no parent" and is refused.
            if (!parent->is_number_integer() || parent->get<std::int64_t>() <= 0) {
                where.fail(field, "must be the id of an object of the top list");
            }
            parents[i] = parent->get<std::int64_t>();
            any_parent = true;
        }
    }
    if (!any_parent) {
        return json;
    }
    // Indices into the top list, meaningful only where parents[i] is set; for the other objects
    // the 0 is just a filler.
    std::vector<std::size_t> parent_of(objects.size());
    std::vector<std::vector<std::size_t>> children(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (!parents[i]) {
            continue;
        }
        auto found = by_id.find(*parents[i]);
        if (found == by_id.end()) {
            where.fail("objects[" + std::to_string(i) + "].parent",
                       "no object of the top list has id " + std::to_string(*parents[i]));
        }
        parent_of[i] = found->second;
        // Filled in index order, so siblings keep the order they had in the top list.
        children[found->second].push_back(i);
    }
    // Each object's depth, walking up from it until an object of known depth; a walk longer
    // than the limit is refused at once, so the whole check is linear in the objects, and a
    // cycle shows as a walk that meets itself (or, if longer than the limit, as too deep).
    constexpr std::size_t unknown = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> depth(objects.size(), unknown);
    std::vector<bool> walking(objects.size());
    std::vector<std::size_t> walk;
    // Say object 0 has parent 1, 1 has parent 2, and 2 has none. The walk from 0 collects [0, 1]
    // and stops at 2, which gets depth 0; going back, 1 gets depth 1 and 0 gets depth 2. The later
    // rounds for 1 and 2 find their depth known and walk nowhere.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        std::string field = "objects[" + std::to_string(i) + "].parent";
        std::size_t up = i;
        for (; depth[up] == unknown && parents[up]; up = parent_of[up]) {
            // An object that is its own parent is caught here too, on the second step of its walk.
            if (walking[up]) {
                auto named = objects[up].find("name");
                std::string name = named != objects[up].end() && named->is_string()
                                       ? named->get<std::string>()
                                       : "#" + std::to_string(up);
                where.fail("objects[" + std::to_string(up) + "].parent",
                           "a cycle of parents through object " + in_quotes(name));
            }
            if (walk.size() == max_tree_depth) {
                where.fail(field, "objects nest deeper than " + std::to_string(max_tree_depth));
            }
            walking[up] = true;
            walk.push_back(up);
        }
        // The walk ended either at an object without a parent, which is depth 0, or at one
        // measured in an earlier round.
        std::size_t below = depth[up] == unknown ? 0 : depth[up];
        depth[up] = below;
        // Taken backwards because the last object collected is the one nearest the top, and each
        // depth is one more than that of the object above it.
        for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
            depth[*it] = ++below;
            walking[*it] = false;
        }
        // A short walk can still end too deep when it joins a measured chain: 60 steps above an
        // object at depth 150 give 210.
        if (below > max_tree_depth) {
            where.fail(field, "objects nest deeper than " + std::to_string(max_tree_depth));
        }
        walk.clear();
    }
    // Builds the subtree of one top-level object by moving it out of the list. Each object is
    // moved once, as it is either a root or the child of exactly one parent, and its slot must not
    // be read afterwards.
    std::function<Json(std::size_t)> nest = [&](std::size_t i) {
        Json object = std::move(objects[i]);
        if (!object.is_object()) {
            return object;  // the tree reader names it
        }
        object.erase("parent");
        if (!children[i].empty()) {
            // Indexing creates a null value when "children" is missing, which then becomes an
            // empty list. Existing nested children stay in front and the moved ones are appended
            // after them.
            Json& list = object["children"];
            if (list.is_null()) {
                list = Json::array();
            }
            if (!list.is_array()) {
                where.fail("objects[" + std::to_string(i) + "].children", "must be a list");
            }
            for (std::size_t child : children[i]) {
                list.push_back(nest(child));
            }
        }
        return object;
    };
    Json roots = Json::array();
    // Starting from the objects without a parent reaches every other one, because the walk above
    // has ruled out cycles.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (!parents[i]) {
            roots.push_back(nest(i));
        }
    }
    // Nested lists inside objects that moved under a parent add to its depth.
    check_depth(roots, 0, where);
    // Done last, since objects refers to this very list and nest has been moving values out of it.
    json["objects"] = std::move(roots);
    return json;
}

}  // namespace

// The source buffers are not copied: libzip reads them when zip_close writes the file, so the
// entries must stay unchanged until this returns. An exception before that point discards the
// archive and nothing is written.
void write_zip(const std::filesystem::path& path, const std::vector<ZipEntryData>& entries) {
    int code = 0;
    ZipHandle archive(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive) {
        throw ArchiveError(path.string() + ": cannot be written: " + zip_error_text(code));
    }
    for (const ZipEntryData& entry : entries) {
        zip_source_t* source =
            zip_source_buffer(archive.get(), entry.bytes.data(), entry.bytes.size(), 0);
        if (!source) {
            throw ArchiveError(path.string() + ": " + zip_strerror(archive.get()));
        }
        // On success the archive owns the source; on failure it has to be freed here. Without the
        // overwrite flag a name that was already added is such a failure, so duplicates end in an
        // ArchiveError.
        zip_int64_t index =
            zip_file_add(archive.get(), entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw ArchiveError(path.string() + ": entry " + in_quotes(entry.name) + ": " +
                               zip_strerror(archive.get()));
        }
        auto at = static_cast<zip_uint64_t>(index);
        // The picture formats are compressed already, so deflating them again would cost time and
        // save little.
        zip_set_file_compression(archive.get(), at,
                                 is_picture_name(entry.name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        zip_file_set_mtime(archive.get(), at, 315532800,
                           0);  // fixed: the same folder packs the same bytes
    }
    // zip_close frees the archive when it succeeds, so the handle has to let go first or it would
    // discard a freed pointer. When closing fails the archive is still alive: its error text is
    // copied, then it is discarded by hand.
    zip_t* open = archive.release();
    if (zip_close(open) != 0) {
        std::string text = zip_strerror(open);
        zip_discard(open);
        throw ArchiveError(path.string() + ": cannot be written: " + text);
    }
}

}  // namespace tavo
