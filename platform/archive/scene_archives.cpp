/*
 * Resolves the asset references of scenes to objects in zip archives of one folder. Once
 * installed, the engine's resolver passes strings such as "cards:sprite/Dot" to resolve. That
 * splits and checks the string, gets the archive from open_, from the library's open ones or from
 * disk, then looks the asset up and loads a listed template if the lookup finds nothing. Bad
 * references and archives that cannot be read are reported as FieldError.
 */
#include "platform/archive/scene_archives.hpp"

#include <memory>

#include "platform/archive/asset_archive.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/reflection.hpp"

namespace tavo {

SceneArchives::SceneArchives(Engine& engine, std::filesystem::path folder)
    : engine_(engine), folder_(std::move(folder)) {}

SceneArchives& SceneArchives::install(Engine& engine, std::filesystem::path folder) {
    auto archives = std::make_shared<SceneArchives>(engine, std::move(folder));
    SceneArchives* raw = archives.get();
    // The engine gets shared ownership first, so the raw pointer the lambda keeps names an object
    // the engine holds.
    engine.provide(archives);
    engine.set_scene_asset_resolver(
        [raw](const std::string& reference) { return raw->resolve(reference); });
    return *raw;
}

bool SceneArchives::valid_archive_name(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') {
        return false;
    }
    // Slashes and colons are refused, so "a/../b" fails, while "a..b" passes and stays one file
    // name.
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '_' || c == '-' || c == '.';
        if (!plain) {
            return false;
        }
    }
    return true;
}

AssetArchive& SceneArchives::archive(const std::string& name) {
    if (auto found = open_.find(name); found != open_.end()) {
        if (AssetArchive* open = found->second.get()) {
            return *open;
        }
        open_.erase(found);  // closed by someone else: open it again
    }
    std::filesystem::path path = folder_ / (name + ".zip");
    ArchiveLibrary& library = ArchiveLibrary::of(engine_);
    // Compares the files themselves, so another spelling of the path still finds the open archive.
    // With an error code, a missing file compares unequal instead of throwing, and the check below
    // reports it.
    for (AssetArchive* open : library.open_archives()) {
        std::error_code same_error;
        if (std::filesystem::equivalent(open->path(), path, same_error)) {
            open_[name] = Ref<AssetArchive>(*open);
            return *open;
        }
    }
    std::error_code missing;
    if (!std::filesystem::is_regular_file(path, missing)) {
        throw FieldError("no archive '" + name + ".zip' in " + folder_.string());
    }
    try {
        AssetArchive& opened = library.open(path);
        open_[name] = Ref<AssetArchive>(opened);
        return opened;
    } catch (const std::exception& failure) {
        throw FieldError("archive '" + name + ".zip' cannot be read: " + failure.what());
    }
}

Object* SceneArchives::resolve(const std::string& reference) {
    std::size_t colon = reference.find(':');
    if (colon == std::string::npos) {
        throw FieldError("$asset \"" + reference +
                         "\" names no archive: a scene takes \"ARCHIVE:kind/name\"");
    }
    std::string name = reference.substr(0, colon);
    std::string asset = reference.substr(colon + 1);
    if (!valid_archive_name(name)) {
        throw FieldError("$asset \"" + reference + "\": '" + name +
                         "' is not an archive name (letters, digits, '_', '-', '.')");
    }
    std::size_t slash = asset.find('/');
    // "sprite/" is refused because its slash at index 6 is the last of 7 characters.
    if (slash == std::string::npos || slash == 0 || slash + 1 == asset.size()) {
        throw FieldError("$asset \"" + reference + "\": '" + asset + "' is not \"kind/name\"");
    }
    AssetArchive& source = archive(name);
    if (Object* found = source.find_asset(asset)) {
        return found;
    }
    // Compares the whole kind, so "templates/Card" does not match. The name is looked for in the
    // list first, so an unknown one gets the plain no-asset message and a listed one that fails
    // gets its cause.
    if (asset.compare(0, slash, "template") == 0) {
        std::string template_name = asset.substr(slash + 1);
        bool listed = false;
        for (const std::string& each : source.template_names()) {
            listed = listed || each == template_name;
        }
        if (listed) {
            try {
                return &source.load_template(template_name);
            } catch (const std::exception& failure) {
                throw FieldError("archive '" + name + ".zip': template '" + template_name +
                                 "' cannot be loaded: " + failure.what());
            }
        }
    }
    throw FieldError("archive '" + name + ".zip' has no asset '" + asset + "'");
}

}  // namespace tavo
