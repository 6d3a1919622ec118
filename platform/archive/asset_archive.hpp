#pragma once
// Asset archives as the engine sees them: opened in the background, object templates loaded in
// the background, closed with or without the objects taken from them. One ArchiveLibrary per
// engine owns every open archive and what closed archives left behind.
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/animation_clip.hpp"
#include "platform/anim/animator_controller.hpp"
#include "platform/archive/archive_format.hpp"
#include "platform/archive/assets.hpp"
#include "platform/archive/object_template.hpp"
#include "platform/core/task.hpp"

namespace tavo {

class Engine;
class ArchiveLibrary;
class AssetArchive;

// An asynchronous request whose result is an engine object: `co_await wait_for(request)`, then
// `get()` (null when it failed; `error()` says why).
template <class T>
class AssetRequest : public AsyncOperation {
  public:
    AssetRequest() : result_(std::make_shared<Ref<T>>()) {}
    T* get() const { return result_->get(); }

  private:
    friend class ArchiveLibrary;
    friend class AssetArchive;
    std::shared_ptr<Ref<T>> result_;
};
using ArchiveRequest = AssetRequest<AssetArchive>;
using TemplateRequest = AssetRequest<ObjectTemplate>;

enum class ArchiveClose {
    keep_objects,     // what was taken from the archive stays usable
    destroy_objects,  // every template, picture, sound... of the archive turns absent
};

class AssetArchive : public Object {
  public:
    ~AssetArchive() override;

    const std::filesystem::path& path() const { return path_; }
    const ArchiveContents& contents() const { return contents_; }
    std::vector<std::string> template_names() const;

    // Loads a template at once; throws ArchiveError or TreeError naming the entry and field.
    // A template loads once; later calls give the same one.
    ObjectTemplate& load_template(const std::string& name);
    // The same in the background: the tree is read on a worker, checked and made on the main
    // thread when the library next polls (the end of a frame). The worker reads the engine's
    // type registry: register component types before loading.
    TemplateRequest load_template_async(const std::string& name);

    // An asset by the name "$asset" gives it ("sprite/Hero", "clip/Spin", "template/Card"...).
    Object* find_asset(const std::string& kind_and_name) const;
    template <class T>
    T* find(const std::string& kind_and_name) const {
        return dynamic_cast<T*>(find_asset(kind_and_name));
    }

    // Closes the archive; the archive object turns absent at once.
    void close(ArchiveClose how);

  private:
    friend class ArchiveLibrary;
    struct PendingLoad {
        std::string name;
        std::future<ObjectTree> tree;
        TemplateRequest request;
    };
    AssetArchive(ArchiveLibrary& library, std::filesystem::path path, std::string key,
                 ArchiveContents contents);
    void make_assets();
    ObjectTemplate& finish_template(const std::string& name, ObjectTree tree);
    const TemplateEntry* template_entry(const std::string& name) const;
    void poll();
    void wait_for_workers();

    ArchiveLibrary& library_;
    std::filesystem::path path_;
    std::string key_;
    ArchiveContents contents_;
    std::vector<std::unique_ptr<Object>> assets_;
    std::shared_ptr<AssetIndex> index_;
    std::map<std::string, Ref<ObjectTemplate>, std::less<>> templates_;
    std::vector<PendingLoad> pending_;
    std::vector<std::shared_ptr<Picture>> pictures_;
    std::future<void> decoding_;
};

struct ArchiveOptions {
    ArchiveLimits limits;
    PictureDecoder decoder = decode_png;
    // Where archives fetched from elsewhere are kept; empty: no download cache.
    std::filesystem::path cache_folder;
    // Decode every picture on a worker right after opening, instead of on first use.
    bool decode_pictures_ahead = true;
};

class ArchiveLibrary {
  public:
    // The library of an engine (an engine service), made with `options` on first use.
    static ArchiveLibrary& of(Engine& engine, const ArchiveOptions& options = {});

    ArchiveLibrary(Engine& engine, ArchiveOptions options);
    ~ArchiveLibrary();
    ArchiveLibrary(const ArchiveLibrary&) = delete;
    ArchiveLibrary& operator=(const ArchiveLibrary&) = delete;

    // Opens in the background; the request finishes at the end of a frame. A file already open
    // (or opening) fails the request with an error.
    ArchiveRequest open_async(const std::filesystem::path& path);
    // Opens at once; throws ArchiveError.
    AssetArchive& open(const std::filesystem::path& path);
    bool is_open(const std::filesystem::path& path) const;
    std::vector<AssetArchive*> open_archives() const;

    // Empties the download cache; false (and nothing removed) while an archive in it is open.
    bool clear_download_cache();
    const std::filesystem::path& cache_folder() const { return options_.cache_folder; }

    const ArchiveOptions& options() const { return options_; }
    Engine& engine() const { return engine_; }

    // Finishes background work that is done; the end-of-frame stage calls it every frame.
    void poll();

  private:
    friend class AssetArchive;
    struct PendingOpen {
        std::filesystem::path path;
        std::string key;
        std::future<ArchiveContents> contents;
        ArchiveRequest request;
    };
    static std::string key_of(const std::filesystem::path& path);
    AssetArchive& adopt(const std::filesystem::path& path, const std::string& key,
                        ArchiveContents contents);
    void close(AssetArchive& archive, ArchiveClose how);
    void bury(std::unique_ptr<Object> object);

    Engine& engine_;
    ArchiveOptions options_;
    int hook_ = 0;
    std::vector<std::unique_ptr<AssetArchive>> archives_;
    std::vector<PendingOpen> opening_;
    std::vector<std::unique_ptr<Object>> kept_;       // left by archives closed keeping objects
    std::vector<std::unique_ptr<Object>> graveyard_;  // absent already; freed at the frame's end
    std::vector<std::unique_ptr<AssetArchive>> closed_;
};

// A copy of an object template at the origin with no rotation, in the engine's active scene;
// null when there is no template or the copy fails, with "<failure_prefix><reason>" logged.
GameObject* copy_at_origin(Engine& engine, Object* object_template,
                           const std::string& failure_prefix);
// The same for the template of a finished background load.
GameObject* copy_at_origin(Engine& engine, const TemplateRequest& loading,
                           const std::string& failure_prefix);

}  // namespace tavo
