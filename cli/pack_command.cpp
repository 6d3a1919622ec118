/*
 * Turns a folder into an asset archive and proves it loads before it gets its final name. The
 * folder is listed, its names and sizes are checked, and its files are read into memory and
 * written as a zip under a temporary name. That zip is then opened through the engine's own
 * archive library, and only then renamed to OUT. A failure in any of these steps arrives as an
 * exception at one handler, which removes the temporary file and exits with 1.
 */
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "cli/archive_commands.hpp"
#include "cli/options.hpp"
#include "cli/system_types.hpp"
#include "platform/anim/animator.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/core/engine.hpp"

namespace {

constexpr const char* pack_description =
    R"(Packs the folder DIR, which holds the manifest archive.json and the files it names, into the
asset archive OUT. Every check the reader makes runs first (entry names, sizes, the manifest,
pictures, clips, controllers, and every object template read field by field); OUT is written
under a temporary name and appears only when all passed.)";

std::vector<std::byte> read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw tavo::ArchiveError(path.string() + ": cannot be read");
    }
    std::vector<char> text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(text.size());
    std::transform(text.begin(), text.end(), bytes.begin(),
                   [](char c) { return static_cast<std::byte>(c); });
    return bytes;
}

std::vector<tavo::ZipEntryData> collect(const std::filesystem::path& folder) {
    std::vector<tavo::ZipEntryData> entries;
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        // Tested first because is_regular_file follows links and would accept a link to a file
        // outside the folder.
        if (it->is_symlink()) {
            throw tavo::ArchiveError(it->path().string() + ": links are not packed");
        }
        if (it->is_regular_file()) {
            files.push_back(it->path());
        }
    }
    // Directory iteration has no fixed order; sorting gives the entries the same order on every
    // run.
    std::sort(files.begin(), files.end());
    // Every name and size is checked from the listing before any file is read.
    const tavo::ArchiveLimits limits;
    if (files.size() > limits.max_entries) {
        throw tavo::ArchiveError(folder.string() + ": holds " + std::to_string(files.size()) +
                                 " files, over the limit of " + std::to_string(limits.max_entries));
    }
    tavo::EntrySizes sizes(folder.string(), limits);
    std::vector<std::string> names;
    for (const auto& file : files) {
        // Entry names are relative to the folder with forward slashes: DIR/art/a.png becomes
        // "art/a.png".
        std::string name = file.lexically_relative(folder).generic_string();
        if (!tavo::safe_entry_name(name)) {
            throw tavo::ArchiveError(file.string() + ": not a name an archive entry may carry");
        }
        sizes.add(name, std::filesystem::file_size(file));
        names.push_back(std::move(name));
    }
    // names and files run in parallel, so index i pairs each checked name with its own file.
    for (std::size_t i = 0; i < files.size(); ++i) {
        entries.push_back({names[i], read_file(files[i])});
    }
    return entries;
}

// Opens the packed file as the reader would and reads every template and picture once.
void check(const std::filesystem::path& packed) {
    // The engine lives only for this check. Types are registered before the archive is opened, so
    // that templates naming them can be read.
    tavo::Engine engine(tavo::Engine::Options{});
    engine.log().set_echo_to_stderr(false);
    tavo::register_system_types(engine.types());
    engine.types().add<tavo::Animator>();
    tavo::ArchiveOptions options;
    // Pictures are not decoded ahead; the image() calls below ask for each PNG here, inside the
    // caller's try block.
    options.decode_pictures_ahead = false;
    tavo::ArchiveLibrary& library = tavo::ArchiveLibrary::of(engine, options);
    tavo::AssetArchive& archive = library.open(packed);
    for (const std::string& name : archive.template_names()) {
        archive.load_template(name);
    }
    for (const tavo::SpriteEntry& sprite : archive.contents().sprites) {
        if (sprite.file.ends_with(".png")) {
            archive.find<tavo::PackedSprite>("sprite/" + sprite.name)->picture->image();
        }
    }
    for (const tavo::TextureEntry& texture : archive.contents().textures) {
        if (texture.file.ends_with(".png")) {
            archive.find<tavo::PackedTexture>("texture/" + texture.name)->picture->image();
        }
    }
    archive.close(tavo::ArchiveClose::destroy_objects);
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again; an empty `from`, which matches everywhere, changes nothing.
    for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

int pack_command(const std::vector<std::string>& args) {
    // The positional list and the level are declared before the command because parsing writes
    // into both through references.
    std::vector<std::string> positional;
    tavo::LogLevel level = tavo::LogLevel::quiet;
    tavo::Command command(
        "pack", "DIR OUT", pack_description,
        "Exit codes: 0 packed, 1 the folder does not make a good archive, 2 bad arguments.");
    command.add_positional("DIR OUT", positional, 2);
    for (tavo::Flag& flag : tavo::log_flags(level)) {
        command.add(std::move(flag));
    }
    if (std::optional<int> code = tavo::parse_or_exit(command, args)) {
        return *code;
    }
    tavo::route_library_log(level);
    // The parser sets only the upper limit of two, so a missing DIR or OUT is caught here.
    if (positional.size() != 2) {
        std::cerr << "tavo pack: needs DIR and OUT\nTry `tavo pack --help`.\n";
        return 2;
    }
    std::filesystem::path folder = positional[0];
    std::filesystem::path out = positional[1];
    std::error_code error;
    // The error code overload answers false for a missing or unreadable folder instead of throwing
    // outside the try block.
    if (!std::filesystem::is_regular_file(folder / tavo::manifest_entry, error)) {
        std::cerr << "tavo pack: " << folder.string() << " holds no " << tavo::manifest_entry
                  << "\n";
        return 1;
    }
    // The temporary file shares OUT's folder, which lets the final rename stay on one file system,
    // and the process number keeps simultaneous runs apart.
    std::filesystem::path partial =
        out.string() + ".partial-" + std::to_string(static_cast<long>(getpid()));
    try {
        std::vector<tavo::ZipEntryData> entries = collect(folder);
        // A bare file name such as "game.zip" has no parent path, so there is no folder to create.
        if (out.has_parent_path()) {
            std::filesystem::create_directories(out.parent_path());
        }
        tavo::write_zip(partial, entries);
        check(partial);
        // Replaces an existing OUT in one step; until here a failed run leaves the old one
        // untouched.
        std::filesystem::rename(partial, out);
    } catch (const std::exception& failure) {
        // The error code overload cannot throw, so the first failure is still the one reported,
        // even when no temporary file was made yet.
        std::filesystem::remove(partial, error);
        // Messages that name the temporary file are reworded to name the folder the user gave.
        std::cerr << "tavo pack: " << replace_all(failure.what(), partial.string(), folder.string())
                  << "\n";
        return 1;
    }
    return 0;
}
