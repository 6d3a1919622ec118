/*
 * Turns the plain data of a read archive into engine objects and tracks them until the archive
 * closes. Workers read archives, parse object trees and decode pictures; objects are made and
 * registered either in direct calls or in poll(), which the library runs from an end-of-frame
 * hook. A finished read goes through adopt() and make_assets(), a finished tree through
 * finish_template(). An archive's list owns its assets, while an index shared with its templates
 * finds them by handle. Closing waits for the archive's workers before anything is moved or freed.
 */
#include "platform/archive/asset_archive.hpp"

#include <algorithm>

#include "platform/core/engine.hpp"

namespace tavo {

namespace {

// A zero timeout asks without blocking. The future must be valid and started with
// std::launch::async, because a deferred one would never report ready.
bool ready(const std::future<ObjectTree>& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Runs on the caller's thread for load_template() and on a worker for load_template_async(), so it
// only reads what it is given and makes no engine objects.
ObjectTree parse_template(const ArchiveContents& contents, const TemplateEntry& entry,
                          const TypeRegistry& types, const ArchiveLimits& limits) {
    Json json = read_template_json(contents, entry.file, limits);
    return ObjectTree::parse(json, types, contents.source + ": entry '" + entry.file + "'");
}

// Reads every field of the tree once into a throwaway copy held by a detached, inactive
// object: nothing wakes and nothing joins a scene, but a wrong field, a missing reference or a
// missing asset fails here, at load, naming the entry and the field.
void check_fields(Engine& engine, ObjectTree& tree, const ReadContext& assets) {
    // The flag is cleared on every root so that the trial copy belongs to the scratch scene alone.
    // Old values are kept by root position: a tree whose roots hold true and false gets true and
    // false back.
    std::vector<bool> survives;
    for (ObjectNode& root : tree.roots) {
        survives.push_back(root.survives_scene_loads);
        root.survives_scene_loads = false;
    }
    auto restore = [&] {
        for (std::size_t i = 0; i < tree.roots.size(); ++i) {
            tree.roots[i].survives_scene_loads = survives[i];
        }
    };
    // The scene and the holder live only inside this block, so the copy is gone before the flags
    // are put back, whether the copy succeeded or threw. The holder is declared last and therefore
    // destroyed first.
    try {
        Scene scratch(engine, "");
        GameObject holder("");
        scratch.instantiate(tree, &holder, assets);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

}  // namespace

// ---- AssetArchive ---------------------------------------------------------------------------

AssetArchive::AssetArchive(ArchiveLibrary& library, std::filesystem::path path, std::string key,
                           ArchiveContents contents)
    : library_(library),
      path_(std::move(path)),
      key_(std::move(key)),
      contents_(std::move(contents)),
      index_(std::make_shared<AssetIndex>()) {
    // The object is named after the file without folder or extension: "packs/cards.zip" becomes
    // "cards".
    set_name(path_.stem().string());
}

AssetArchive::~AssetArchive() {
    wait_for_workers();
}

// Load tasks read contents_ through `this`, so the archive must not be torn down while one runs.
// Only wait() is used, never get(), so a worker's exception does not surface here; futures that
// hold no task are skipped.
void AssetArchive::wait_for_workers() {
    for (PendingLoad& load : pending_) {
        if (load.tree.valid()) {
            load.tree.wait();
        }
    }
    if (decoding_.valid()) {
        decoding_.wait();
    }
}

// Makes every asset except the templates, which are made on demand. The order matters: materials
// look up textures made before them, and controllers look up clips. A throw leaves the assets made
// so far in assets_, for adopt() to unregister.
void AssetArchive::make_assets() {
    const ArchiveOptions& options = library_.options();
    // Registers one asset: the list owns it and the index finds it by handle under "kind/name",
    // such as "sprite/Hero". If a key comes twice, the index gives the later object, though the
    // list owns both. The raw pointer stays good after the move because only ownership changes
    // hands.
    auto add = [this](const std::string& kind, const std::string& name,
                      std::unique_ptr<Object> object) -> Object* {
        object->set_name(name);
        Object* raw = object.get();
        (*index_)[kind + "/" + name] = raw->handle();
        assets_.push_back(std::move(object));
        return raw;
    };
    std::map<std::string, std::shared_ptr<Picture>> pictures;
    // One Picture per entry, however many textures and sprites use it: ten sprites cut from one
    // sheet share a single decode. The reference into the map lets the first use fill the slot
    // that later uses find.
    auto picture_of = [&](const std::string& entry) {
        auto& picture = pictures[entry];
        if (!picture) {
            picture = std::make_shared<Picture>(
                entry, contents_.entries.at(entry), contents_.pictures.at(entry), options.decoder,
                options.limits.max_picture_side, options.limits.max_picture_pixels);
            pictures_.push_back(picture);
        }
        return picture;
    };
    std::map<std::string, PackedTexture*> textures;
    for (const TextureEntry& entry : contents_.textures) {
        auto texture = std::make_unique<PackedTexture>();
        texture->picture = picture_of(entry.file);
        textures[entry.name] =
            static_cast<PackedTexture*>(add("texture", entry.name, std::move(texture)));
    }
    for (const SpriteEntry& entry : contents_.sprites) {
        auto sprite = std::make_unique<PackedSprite>();
        sprite->picture = picture_of(entry.file);
        sprite->rect = entry.rect;
        sprite->pivot = entry.pivot;
        sprite->pixels_per_unit = entry.pixels_per_unit;
        add("sprite", entry.name, std::move(sprite));
    }
    for (const MaterialEntry& entry : contents_.materials) {
        auto material = std::make_unique<PackedMaterial>();
        material->shader = entry.shader;
        material->colors = entry.colors;
        if (!entry.texture.empty()) {
            // at() throws std::out_of_range for a name that is not among the textures made above;
            // an empty name was ruled out and means a material without a texture.
            material->main_texture = textures.at(entry.texture);
        }
        add("material", entry.name, std::move(material));
    }
    for (const FileEntry& entry : contents_.audio_clips) {
        auto clip = std::make_unique<PackedSound>();
        clip->entry = entry.file;
        clip->bytes = contents_.entries.at(entry.file);
        add("audio", entry.name, std::move(clip));
    }
    for (const FileEntry& entry : contents_.fonts) {
        auto font = std::make_unique<Font>();
        font->entry = entry.file;
        font->bytes = contents_.entries.at(entry.file);
        font->folder = options.cache_folder;
        add("font", entry.name, std::move(font));
    }
    std::map<std::string, AnimationClip*, std::less<>> clips;
    for (const DataEntry& entry : contents_.animation_clips) {
        try {
            auto clip = AnimationClip::parse(entry.data, "clips." + entry.name);
            clips[entry.name] =
                static_cast<AnimationClip*>(add("clip", entry.name, std::move(clip)));
        } catch (const ClipError& failure) {
            // A clip error knows only its place in the manifest, such as "clips.Spin", so the
            // archive and entry are put in front and callers have one exception type to handle.
            throw ArchiveError(contents_.source + ": entry '" + manifest_entry +
                               "': " + failure.what());
        }
    }
    for (const DataEntry& entry : contents_.controllers) {
        try {
            auto controller = AnimatorController::parse(
                entry.data, "controllers." + entry.name, [&clips](const std::string& name) {
                    // An unknown clip name gives null and leaves the decision to the controller's
                    // parser. The map is captured by reference, which holds only because it
                    // outlives this parse call.
                    auto found = clips.find(name);
                    return found == clips.end() ? nullptr : found->second;
                });
            add("controller", entry.name, std::move(controller));
        } catch (const ClipError& failure) {
            throw ArchiveError(contents_.source + ": entry '" + manifest_entry +
                               "': " + failure.what());
        }
    }
    if (options.decode_pictures_ahead && !pictures_.empty()) {
        // The task holds its own copy of the shared pointers, so it does not touch the archive's
        // list. It calls image() and not texture(), which keeps the making of textures off the
        // worker.
        decoding_ = std::async(std::launch::async, [pictures = pictures_] {
            for (const auto& picture : pictures) {
                try {
                    picture->image();
                } catch (const std::exception&) {
                    // Kept in the picture; its first user gets the error.
                }
            }
        });
    }
}

std::vector<std::string> AssetArchive::template_names() const {
    std::vector<std::string> names;
    for (const TemplateEntry& entry : contents_.templates) {
        names.push_back(entry.name);
    }
    return names;
}

// The pointer leads into contents_.templates and is handed to workers, so that vector must not
// change while loads are pending. With duplicate names the first entry wins.
const TemplateEntry* AssetArchive::template_entry(const std::string& name) const {
    for (const TemplateEntry& entry : contents_.templates) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

// Gives null for an unknown key, when there is no current object table, or when the table no
// longer finds the handle. Going by handle means that a buried asset is simply not found, with no
// stale pointer to follow.
Object* AssetArchive::find_asset(const std::string& kind_and_name) const {
    auto found = index_->find(kind_and_name);
    ObjectTable* table = ObjectTable::current();
    return found == index_->end() || !table ? nullptr : table->find(found->second);
}

// Shared last step of both ways to load. The root count and the trial copy come before any
// registration, so a template that fails leaves nothing in the index, in templates_ or in assets_,
// and can be asked for again.
ObjectTemplate& AssetArchive::finish_template(const std::string& name, ObjectTree tree) {
    ReadContext context;
    // The resolver captures the shared index and not the archive, so it depends on nothing else
    // that the archive owns.
    context.resolve_asset = [index = index_](const std::string& asset) -> Object* {
        auto found = index->find(asset);
        ObjectTable* table = ObjectTable::current();
        return found == index->end() || !table ? nullptr : table->find(found->second);
    };
    if (tree.roots.size() != 1) {
        throw TreeError(tree.source +
                        ": 'objects': a template holds exactly one root object, not " +
                        std::to_string(tree.roots.size()));
    }
    check_fields(library_.engine(), tree, context);
    auto made = std::make_unique<ObjectTemplate>(std::move(tree), index_);
    made->set_name(name);
    ObjectTemplate& result = *made;
    (*index_)["template/" + name] = result.handle();
    templates_[name] = Ref<ObjectTemplate>(result);
    assets_.push_back(std::move(made));
    return result;
}

ObjectTemplate& AssetArchive::load_template(const std::string& name) {
    // A cached entry counts only while its Ref still gives an object; otherwise the template is
    // read again and the entry replaced.
    if (auto found = templates_.find(name); found != templates_.end() && found->second) {
        return *found->second;
    }
    const TemplateEntry* entry = template_entry(name);
    if (!entry) {
        throw ArchiveError(contents_.source + ": no object template named '" + name + "'");
    }
    ObjectTree tree =
        parse_template(contents_, *entry, library_.engine().types(), library_.options().limits);
    return finish_template(name, std::move(tree));
}

TemplateRequest AssetArchive::load_template_async(const std::string& name) {
    TemplateRequest request;
    // Already loaded: the request is finished before it is returned, without waiting for a poll.
    if (auto found = templates_.find(name); found != templates_.end() && found->second) {
        *request.result_ = found->second;
        request.finish();
        return request;
    }
    const TemplateEntry* entry = template_entry(name);
    if (!entry) {
        request.finish(contents_.source + ": no object template named '" + name + "'");
        return request;
    }
    const TypeRegistry& types = library_.engine().types();
    // The limits are copied for the worker, while the type registry is only referred to and must
    // stay unchanged until the task ends.
    ArchiveLimits limits = library_.options().limits;
    PendingLoad load;
    load.name = name;
    // Copies of a request share one result slot, so what poll() stores through this copy is seen
    // by the caller's.
    load.request = request;
    load.tree = std::async(std::launch::async, [this, entry, &types, limits] {
        return parse_template(contents_, *entry, types, limits);
    });
    pending_.push_back(std::move(load));
    return request;
}

// Finishes each load whose worker is done; a failure, whether from the worker or from
// finish_template(), ends only its own request. With a fixed-step clock it waits for every load,
// so results do not depend on the speed of the workers.
void AssetArchive::poll() {
    for (std::size_t i = 0; i < pending_.size();) {
        if (library_.engine().options().clock == Clock::fixed_step) {
            pending_[i].tree.wait();
        }
        if (!ready(pending_[i].tree)) {
            ++i;
            continue;
        }
        // The load leaves the list before it is finished. The index is not advanced, as the next
        // one slides into its place: when B finishes in A, B, C, position 1 then holds C.
        PendingLoad load = std::move(pending_[i]);
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
        try {
            ObjectTree tree = load.tree.get();
            // The same template may have been finished since this load began, by load_template()
            // or by another request. The existing one is then used and this tree dropped, so both
            // requests give the same object.
            auto found = templates_.find(load.name);
            ObjectTemplate& made = found != templates_.end() && found->second
                                       ? *found->second
                                       : finish_template(load.name, std::move(tree));
            *load.request.result_ = Ref<ObjectTemplate>(made);
            load.request.finish();
        } catch (const std::exception& failure) {
            load.request.finish(failure.what());
        }
    }
}

void AssetArchive::close(ArchiveClose how) {
    library_.close(*this, how);
}

// ---- ArchiveLibrary -------------------------------------------------------------------------

ArchiveLibrary& ArchiveLibrary::of(Engine& engine, const ArchiveOptions& options) {
    // An engine that already has a library keeps it, and `options` is then ignored.
    if (ArchiveLibrary* library = engine.service<ArchiveLibrary>()) {
        return *library;
    }
    auto library = std::make_shared<ArchiveLibrary>(engine, options);
    engine.provide(library);
    return *library;
}

ArchiveLibrary::ArchiveLibrary(Engine& engine, ArchiveOptions options)
    : engine_(engine), options_(std::move(options)) {
    // The hook captures `this`, so the destructor has to remove it while the engine is still
    // running.
    hook_ = engine_.add_frame_hook(FrameStage::end_of_frame, [this] { poll(); });
}

ArchiveLibrary::~ArchiveLibrary() {
    // While the engine itself goes down its hooks are gone already.
    if (Engine::current() == &engine_) {
        engine_.remove_frame_hook(hook_);
    }
    for (PendingOpen& open : opening_) {
        if (open.contents.valid()) {
            open.contents.wait();
        }
    }
    for (auto& archive : archives_) {
        archive->wait_for_workers();
    }
}

// One key for every spelling of a path: "a/../b.zip" and "b.zip" compare equal, and links in the
// existing part are resolved. If that fails, the absolute path is used without resolving links.
std::string ArchiveLibrary::key_of(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return (error ? std::filesystem::absolute(path) : canonical).lexically_normal().string();
}

// Archives still being read count as open, so a second request for the same file fails even before
// the first has finished.
bool ArchiveLibrary::is_open(const std::filesystem::path& path) const {
    std::string key = key_of(path);
    return std::any_of(archives_.begin(), archives_.end(),
                       [&](const auto& archive) { return archive->key_ == key; }) ||
           std::any_of(opening_.begin(), opening_.end(),
                       [&](const PendingOpen& open) { return open.key == key; });
}

std::vector<AssetArchive*> ArchiveLibrary::open_archives() const {
    std::vector<AssetArchive*> open;
    for (const auto& archive : archives_) {
        open.push_back(archive.get());
    }
    return open;
}

AssetArchive& ArchiveLibrary::adopt(const std::filesystem::path& path, const std::string& key,
                                    ArchiveContents contents) {
    // The constructor is private, which rules out std::make_unique; the archive is owned from the
    // start, so a throw below frees it.
    std::unique_ptr<AssetArchive> archive(new AssetArchive(*this, path, key, std::move(contents)));
    try {
        archive->make_assets();
    } catch (...) {
        // The half-made archive is about to be destroyed: its workers are waited for and the
        // handles of its assets leave the object table, so that nothing can find them afterwards.
        archive->wait_for_workers();
        for (auto& asset : archive->assets_) {
            engine_.objects().remove(asset->handle());
        }
        throw;
    }
    AssetArchive& opened = *archive;
    archives_.push_back(std::move(archive));
    return opened;
}

AssetArchive& ArchiveLibrary::open(const std::filesystem::path& path) {
    if (is_open(path)) {
        throw ArchiveError(path.string() + ": the archive is already open");
    }
    return adopt(path, key_of(path), read_archive(path, options_.limits));
}

ArchiveRequest ArchiveLibrary::open_async(const std::filesystem::path& path) {
    ArchiveRequest request;
    if (is_open(path)) {
        request.finish(path.string() + ": the archive is already open");
        return request;
    }
    PendingOpen open;
    open.path = path;
    open.key = key_of(path);
    open.request = request;
    // The reader works on copies of the path and the limits and does not touch the library.
    open.contents = std::async(std::launch::async, [path, limits = options_.limits] {
        return read_archive(path, limits);
    });
    opening_.push_back(std::move(open));
    return request;
}

void ArchiveLibrary::poll() {
    // Frees what was buried since the last poll. Anything buried later in this call stays
    // allocated until the next one.
    graveyard_.clear();
    // A fixed-step clock outruns the readers: each frame waits for them, so headless runs open
    // archives at the same frame every time.
    const bool wait = engine_.options().clock == Clock::fixed_step;
    for (std::size_t i = 0; i < opening_.size();) {
        if (wait) {
            opening_[i].contents.wait();
        }
        if (opening_[i].contents.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++i;
            continue;
        }
        PendingOpen open = std::move(opening_[i]);
        opening_.erase(opening_.begin() + static_cast<std::ptrdiff_t>(i));
        try {
            AssetArchive& archive = adopt(open.path, open.key, open.contents.get());
            *open.request.result_ = Ref<AssetArchive>(archive);
            open.request.finish();
        } catch (const std::exception& failure) {
            open.request.finish(failure.what());
        }
    }
    // Runs after the finished openings, so an archive adopted above is already polled in this same
    // frame.
    for (std::size_t i = 0; i < archives_.size(); ++i) {
        archives_[i]->poll();
    }
}

// The object is absent for handle lookups at once, but its memory lasts until the next poll, so
// code still running inside it, such as AssetArchive::close(), can return.
void ArchiveLibrary::bury(std::unique_ptr<Object> object) {
    engine_.objects().remove(object->handle());
    graveyard_.push_back(std::move(object));
}

// An archive that is not in the list is ignored, so closing twice within the same frame does
// nothing. Workers are waited for before pending requests end with an error, so no task outlives
// the contents it reads.
void ArchiveLibrary::close(AssetArchive& archive, ArchiveClose how) {
    auto found = std::find_if(archives_.begin(), archives_.end(),
                              [&](const auto& each) { return each.get() == &archive; });
    if (found == archives_.end()) {
        return;
    }
    std::unique_ptr<AssetArchive> closing = std::move(*found);
    archives_.erase(found);
    closing->wait_for_workers();
    for (AssetArchive::PendingLoad& load : closing->pending_) {
        load.request.finish(closing->contents_.source + ": the archive was closed");
    }
    closing->pending_.clear();
    for (auto& asset : closing->assets_) {
        // Kept assets move to the library and live as long as it does. The archive object itself
        // is buried either way.
        if (how == ArchiveClose::keep_objects) {
            kept_.push_back(std::move(asset));
        } else {
            bury(std::move(asset));
        }
    }
    closing->assets_.clear();
    bury(std::move(closing));
}

bool ArchiveLibrary::clear_download_cache() {
    if (options_.cache_folder.empty()) {
        return true;
    }
    std::string cache = key_of(options_.cache_folder);
    for (const auto& archive : archives_) {
        // The added slash compares whole folder names: with a cache at "/data/cache", an archive
        // in "/data/cache2" does not count as inside.
        if (archive->key_.starts_with(cache + "/")) {
            return false;
        }
    }
    std::error_code error;
    if (!std::filesystem::exists(options_.cache_folder, error)) {
        return true;
    }
    bool all = true;
    for (const auto& item : std::filesystem::directory_iterator(options_.cache_folder, error)) {
        std::error_code remove_error;
        std::filesystem::remove_all(item.path(), remove_error);
        // One item that cannot be removed does not stop the rest; it only turns the result false.
        // The cache folder itself stays.
        all = all && !remove_error;
    }
    return all && !error;
}

GameObject* copy_at_origin(Engine& engine, Object* object_template,
                           const std::string& failure_prefix) {
    // The cast gives null both for a null pointer and for an object of another kind, and either is
    // logged as "no such template", even when the scene is missing too.
    auto* source = dynamic_cast<ObjectTemplate*>(object_template);
    Scene* scene = engine.active_scene();
    if (!source || !scene) {
        engine.log().write(failure_prefix +
                           (source ? "no scene to copy into" : "no such template"));
        return nullptr;
    }
    try {
        return &source->instantiate(*scene, Vec3{}, Vec3{});
    } catch (const std::exception& failure) {
        engine.log().write(failure_prefix + failure.what());
        return nullptr;
    }
}

GameObject* copy_at_origin(Engine& engine, const TemplateRequest& loading,
                           const std::string& failure_prefix) {
    if (!loading.get()) {
        engine.log().write(failure_prefix + loading.error());
        return nullptr;
    }
    return copy_at_origin(engine, loading.get(), failure_prefix);
}

}  // namespace tavo
