#pragma once
// Scenes name assets of the archives in a folder: {"$asset": "NAME:kind/name"} opens NAME.zip
// from the folder the first time a scene names it, keeps it open for the engine's lifetime and
// finds "kind/name" in it ("template/Card", "sprite/Dot"...).
#include <filesystem>
#include <map>
#include <string>

#include "platform/core/object.hpp"

namespace tavo {

class Engine;
class AssetArchive;

class SceneArchives {
  public:
    SceneArchives(Engine& engine, std::filesystem::path folder);

    // Makes the engine's scenes resolve their assets through archives of `folder`; the
    // resolver is an engine service from then on.
    static SceneArchives& install(Engine& engine, std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    // The asset named "NAME:kind/name"; throws FieldError saying what is wrong (a bad archive
    // name, no such archive, an archive that cannot be read, no such asset in it).
    Object* resolve(const std::string& reference);

    // An archive name is one plain file name: letters, digits, '_', '-' and '.', not starting
    // with '.', so that it cannot leave the folder.
    static bool valid_archive_name(std::string_view name);

  private:
    AssetArchive& archive(const std::string& name);

    Engine& engine_;
    std::filesystem::path folder_;
    std::map<std::string, Ref<AssetArchive>, std::less<>> open_;
};

}  // namespace tavo
