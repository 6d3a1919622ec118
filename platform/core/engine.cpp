/*
 * Runs the scene world frame by frame: step() moves the clock, swaps scenes, delivers host
 * messages, calls component hooks, resumes coroutine tasks and finally frees what was destroyed.
 * Hooks may create, disable or destroy objects at any point, so lists are walked by index, flags
 * are set before a hook is called, and memory is released late in flush_destroys. Objects pass
 * from activation through wake() and the start queue to the update lists, and leave through
 * tear_down. Host messages may be posted from another thread; they wait behind a mutex until the
 * frame takes them.
 */
#include "platform/core/engine.hpp"

#include <algorithm>
#include <thread>

namespace tavo {

Engine* Engine::current_ = nullptr;

namespace {
// Added steps drift in floating point, so a sum meant to reach 1.0 may end just below it. The
// margin keeps such a wait from lasting one frame too long.
constexpr double time_epsilon = 1e-9;
// Limits what one stalled real-time frame can add: after a stop of 2 seconds the clock moves by a
// third of a second.
constexpr double longest_real_frame = 1.0 / 3.0;

// The name becomes a file name under the scenes folder, so it must be a single path part: empty
// names, names with separators and names that begin with a dot, such as "..", are refused.
bool valid_scene_name(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.front() != '.';
}
}  // namespace

// Engines nest: each one remembers the engine that was current before it, and its destructor
// restores that one. They should therefore be destroyed in the reverse order of their creation.
Engine::Engine(Options options) : options_(std::move(options)), previous_(current_) {
    if (options_.frames_per_second <= 0) {
        options_.frames_per_second = 60;
    }
    current_ = this;
    random_.seed(options_.random_seed ? *options_.random_seed : std::random_device{}());
    persistent_scene_ = std::make_unique<Scene>(*this, "DontDestroyOnLoad");
    last_tick_ = std::chrono::steady_clock::now();
}

Engine::~Engine() {
    // Background scene reads use this engine's options, types and registered scenes, so they must
    // end before any of that is destroyed.
    for (PendingScene& pending : pending_scenes_) {
        if (pending.tree.valid()) {
            pending.tree.wait();
        }
    }
    for (Scene* scene : {active_scene_.get(), persistent_scene_.get()}) {
        if (!scene) {
            continue;
        }
        // Every root in both scenes is torn down before either scene is freed, so an OnDestroy
        // hook can still reach objects in the other scene.
        for (const auto& root : scene->roots()) {
            tear_down(*root);
        }
    }
    active_scene_.reset();
    persistent_scene_.reset();
    // Coroutine frames that are still held are destroyed here, as a coroutine handle does not free
    // its frame by itself.
    for (auto& entry : tasks_) {
        if (entry->root) {
            entry->root.destroy();
        }
    }
    tasks_.clear();
    // Services go while the rest of the engine still stands: they may unhook themselves.
    services_.clear();
    // Must come last: components freed above look up the current engine in their destructor to be
    // forgotten by it.
    current_ = previous_;
}

void Engine::report_failure(const Component& component, const char* what, const char* message) {
    log_.write(std::string(component.type().short_name()) + "." + what + " failed: " + message);
}

// ---- scenes -----------------------------------------------------------------------------

void Engine::register_scene(const std::string& name, Json tree) {
    registered_scenes_[name] = std::move(tree);
}

ObjectTree Engine::read_scene(const std::string& name) const {
    if (!valid_scene_name(name)) {
        throw TreeError("'" + name + "' is not a scene name");
    }
    // A registered tree wins over a content file of the same name.
    if (auto found = registered_scenes_.find(name); found != registered_scenes_.end()) {
        return ObjectTree::parse(found->second, types_, "scene " + name);
    }
    return ObjectTree::parse_file((options_.content_root / "scenes" / (name + ".json")).string(),
                                  types_);
}

bool Engine::load_scene(const std::string& name) {
    try {
        PendingScene pending;
        pending.name = name;
        pending.operation = std::make_shared<AsyncOperation::State>();
        // Reading at once lets a bad name or malformed tree be reported by the return value. The
        // scene itself changes later, in activate_due_scene, so true does not yet mean that its
        // objects could be built.
        pending.ready = read_scene(name);
        pending_scenes_.push_back(std::move(pending));
        return true;
    } catch (const std::exception& failure) {
        log_.write("Scene '" + name + "' cannot be loaded: " + failure.what());
        return false;
    }
}

AsyncOperation Engine::load_scene_async(const std::string& name) {
    PendingScene pending;
    pending.name = name;
    pending.operation = std::make_shared<AsyncOperation::State>();
    // The other thread only reads the text into a tree. Objects are built later in replace_scene,
    // on the thread that steps the engine.
    pending.tree = std::async(std::launch::async, [this, name] { return read_scene(name); });
    AsyncOperation operation(pending.operation);
    pending_scenes_.push_back(std::move(pending));
    return operation;
}

void Engine::activate_due_scene() {
    for (std::size_t i = 0; i < pending_scenes_.size();) {
        PendingScene& pending = pending_scenes_[i];
        if (!pending.ready) {
            // A fixed-step clock runs faster than real time; the read is waited for so that
            // runs repeat exactly. Real time polls.
            if (options_.clock == Clock::fixed_step) {
                pending.tree.wait();
            }
            if (pending.tree.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                // Shows that the read is under way; the maximum keeps the progress from moving
                // backwards.
                pending.operation->progress = std::max(pending.operation->progress, 0.1f);
                ++i;
                continue;
            }
            try {
                pending.ready = pending.tree.get();
            } catch (const std::exception& failure) {
                log_.write("Scene '" + pending.name + "' cannot be loaded: " + failure.what());
                pending.operation->error = failure.what();
                pending.operation->done = true;
                pending_scenes_.erase(pending_scenes_.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
        }
        // A loaded scene stays at 0.9 until activation is allowed. It does not hold up the scenes
        // queued behind it, as the loop goes on to the next entry.
        if (!pending.operation->allow_activation) {
            pending.operation->progress = 0.9f;
            ++i;
            continue;
        }
        // Taken out of the list before the swap, because hooks run by replace_scene may request
        // another scene. That would grow the list and leave the reference `pending` dangling.
        PendingScene due = std::move(pending);
        pending_scenes_.erase(pending_scenes_.begin() + static_cast<std::ptrdiff_t>(i));
        due.operation->error = replace_scene(due.name, *due.ready);
        due.operation->progress = 1;
        due.operation->done = true;
    }
}

std::string Engine::replace_scene(const std::string& name, const ObjectTree& tree) {
    // Field values (and references) are only read when objects exist, so build the new tree in
    // full before the current scene is torn down: a broken scene must leave it standing.
    Scene::BuiltTree built;
    try {
        ReadContext assets;
        assets.resolve_asset = scene_asset_resolver_;
        built = Scene::build_tree(tree, assets);
    } catch (const std::exception& failure) {
        log_.write("Scene '" + name + "' cannot be loaded: " + failure.what());
        return failure.what();
    }
    // Hooks of the old scene run while its objects still exist; only then is it freed and the new
    // one put in its place. An empty return value means success.
    if (active_scene_) {
        for (const auto& root : active_scene_->roots()) {
            tear_down(*root);
        }
        active_scene_.reset();
    }
    active_scene_ = std::make_unique<Scene>(*this, name);
    active_scene_->place(tree, std::move(built));
    return {};
}

void Engine::keep_across_scene_loads(GameObject& object) {
    // Only roots belong to a scene, so a child is kept by moving its whole tree, from the topmost
    // parent down.
    GameObject* root = &object;
    while (root->parent_) {
        root = root->parent_;
    }
    Scene* scene = root->scene_;
    if (!scene || scene == persistent_scene_.get()) {
        return;
    }
    std::unique_ptr<GameObject> taken = scene->take_root(*root);
    if (taken) {
        persistent_scene_->adopt_root(std::move(taken));
    }
}

// ---- activation ---------------------------------------------------------------------------

void Engine::activation_changed(GameObject& object) {
    if (!object.scene_) {
        return;  // still being built
    }
    bool parent_active = object.parent_ ? object.parent_->active_in_hierarchy_ : true;
    std::vector<GameObject*> woken;
    set_hierarchy_active(object, parent_active, woken);
    wake(woken);
}

void Engine::set_hierarchy_active(GameObject& object, bool parent_active,
                                  std::vector<GameObject*>& woken) {
    // The first visit enters the object in the name index, even when it is inactive; find_object
    // filters by activity itself.
    if (!object.in_name_index_) {
        names_[object.name()].push_back(&object);
        object.in_name_index_ = true;
    }
    // An object is active only below an active parent. Switching off a parent therefore reaches
    // each child through this value while the child's own active_self_ stays as it was.
    bool active = parent_active && object.active_self_ && object.alive();
    if (active != object.active_in_hierarchy_) {
        object.active_in_hierarchy_ = active;
        if (active) {
            woken.push_back(&object);
        } else {
            for (const auto& component : object.components_) {
                stop_all_tasks(*component);
                if (component->enabled_called_) {
                    // Cleared before the call, so that a hook which disables or destroys the
                    // component again does not run OnDisable twice.
                    component->enabled_called_ = false;
                    guarded(*component, "OnDisable", [&] { component->OnDisable(); });
                }
            }
        }
    }
    // Walked by index because OnDisable may add children, which would invalidate an iterator.
    for (std::size_t i = 0; i < object.children_.size(); ++i) {
        set_hierarchy_active(*object.children_[i], active, woken);
    }
}

void Engine::wake(const std::vector<GameObject*>& objects) {
    for (GameObject* object : objects) {
        for (std::size_t i = 0; i < object->components_.size(); ++i) {
            // Asked again for each component, since the hook of the one before may have
            // deactivated or destroyed the object.
            if (!object->active_in_hierarchy_ || !object->alive()) {
                break;
            }
            Component* component = object->components_[i].get();
            if (!component->alive()) {
                continue;
            }
            // Awake runs once in a component's life, and even when the component is disabled; only
            // OnEnable depends on enabled_.
            if (!component->awoken_) {
                component->awoken_ = true;
                guarded(*component, "Awake", [&] { component->Awake(); });
            }
            // Awake may have disabled or destroyed the component, or switched off its object, so
            // everything is tested afresh. enabled_called_ also covers the case where Awake
            // already led to OnEnable by another way.
            if (component->alive() && component->enabled_ && !component->enabled_called_ &&
                object->active_in_hierarchy_) {
                component->enabled_called_ = true;
                guarded(*component, "OnEnable", [&] { component->OnEnable(); });
                queue_start(*component);
            }
        }
    }
}

// Enters only components whose type has its own Update or LateUpdate. The stored slot is the index
// in the list, which lets forget() clear the entry without a search.
void Engine::track_updates(Component& component) {
    if (component.type().has_update) {
        component.update_slot_ = static_cast<std::int32_t>(updates_.size());
        updates_.push_back(&component);
    }
    if (component.type().has_late_update) {
        component.late_update_slot_ = static_cast<std::int32_t>(late_updates_.size());
        late_updates_.push_back(&component);
    }
}

void Engine::enabled_changed(Component& component) {
    // A change made before Awake, or on an inactive object, calls no hook here; wake() reads
    // enabled_ when the time comes.
    if (!component.owner_ || !component.owner_->active_in_hierarchy_ || !component.awoken_ ||
        !component.alive()) {
        return;
    }
    if (component.enabled_ && !component.enabled_called_) {
        component.enabled_called_ = true;
        guarded(component, "OnEnable", [&] { component.OnEnable(); });
        queue_start(component);
    } else if (!component.enabled_ && component.enabled_called_) {
        component.enabled_called_ = false;
        guarded(component, "OnDisable", [&] { component.OnDisable(); });
    }
}

void Engine::queue_start(Component& component) {
    // started_ keeps Start to one call per component, and start_queued_ keeps a component that is
    // switched off and on again from standing in the queue twice.
    if (!component.started_ && !component.start_queued_) {
        component.start_queued_ = true;
        start_queue_.emplace_back(&component);
    }
}

// ---- names --------------------------------------------------------------------------------

void Engine::index_name(GameObject& object, const std::string& old_name) {
    // An object that is not indexed yet needs no move: set_hierarchy_active will enter it under
    // the name it has by then.
    if (!object.in_name_index_) {
        return;
    }
    auto& old_list = names_[old_name];
    std::erase(old_list, &object);
    if (old_list.empty()) {
        names_.erase(old_name);
    }
    // A renamed object joins the end of its new list, so objects that already had the name are
    // found before it.
    names_[object.name()].push_back(&object);
}

GameObject* Engine::find_object(std::string_view name) const {
    auto found = names_.find(std::string(name));
    if (found == names_.end()) {
        return nullptr;
    }
    // Several objects may share a name; the first active one in index order is returned.
    for (GameObject* object : found->second) {
        if (object->alive() && object->active_in_hierarchy_) {
            return object;
        }
    }
    return nullptr;
}

Component* Engine::find_component(const TypeInfo& type) const {
    std::vector<const GameObject*> stack;
    for (Scene* scene : {active_scene_.get(), persistent_scene_.get()}) {
        if (!scene) {
            continue;
        }
        // Roots and children are pushed in reverse so that the first comes off the stack first.
        // For roots A, with children B and C, and D, the visit goes A, B, C, D. Inactive objects
        // are searched too, but a dead object hides its whole subtree.
        for (auto root = scene->roots().rbegin(); root != scene->roots().rend(); ++root) {
            stack.push_back(root->get());
        }
        while (!stack.empty()) {
            const GameObject* object = stack.back();
            stack.pop_back();
            if (!object->alive()) {
                continue;
            }
            if (Component* component = object->get_component(type)) {
                return component;
            }
            for (auto child = object->children_.rbegin(); child != object->children_.rend();
                 ++child) {
                stack.push_back(child->get());
            }
        }
    }
    return nullptr;
}

// ---- destruction --------------------------------------------------------------------------

void Engine::destroy(GameObject& object) {
    if (object.doomed_) {
        return;
    }
    object.doomed_ = true;
    // A handle is queued and not a pointer, because the object may be freed together with a parent
    // before its own turn comes.
    doomed_.push_back(object.handle());
}

void Engine::destroy(Component& component) {
    if (component.doomed_) {
        return;
    }
    component.doomed_ = true;
    doomed_.push_back(component.handle());
}

void Engine::mark_vanished(GameObject& object) {
    object.vanished_ = true;
    for (const auto& component : object.components_) {
        component->vanished_ = true;
    }
    for (const auto& child : object.children_) {
        mark_vanished(*child);
    }
}

void Engine::destroy_immediate(GameObject& object) {
    if (object.vanished_) {
        return;
    }
    // Read first because tear_down sets doomed_ itself. An object that destroy() had already
    // queued must not be queued again.
    bool was_doomed = object.doomed_;
    tear_down(object);
    // Marked only after the hooks have run, so OnDisable and OnDestroy can still reach the object.
    // The memory is freed later, by flush_destroys.
    mark_vanished(object);
    if (!was_doomed) {
        doomed_.push_back(object.handle());
    }
}

void Engine::destroy_immediate(Component& component) {
    if (component.vanished_) {
        return;
    }
    bool was_doomed = component.doomed_;
    tear_down(component);
    component.vanished_ = true;
    if (!was_doomed) {
        doomed_.push_back(component.handle());
    }
}

// An object's own components go before its children. Both loops use an index, as the hooks may add
// to the lists.
void Engine::tear_down(GameObject& object) {
    object.doomed_ = true;
    for (std::size_t i = 0; i < object.components_.size(); ++i) {
        tear_down(*object.components_[i]);
    }
    for (std::size_t i = 0; i < object.children_.size(); ++i) {
        tear_down(*object.children_[i]);
    }
}

void Engine::tear_down(Component& component) {
    // Makes repeated calls harmless: destroy_immediate tears down now and flush_destroys does so
    // again, yet the hooks run once.
    if (component.torn_down_) {
        return;
    }
    component.torn_down_ = true;
    component.doomed_ = true;
    stop_all_tasks(component);
    if (component.enabled_called_) {
        component.enabled_called_ = false;
        guarded(component, "OnDisable", [&] { component.OnDisable(); });
    }
    // A component that never woke gets no OnDestroy, so the hook can count on Awake having been
    // called.
    if (component.awoken_) {
        guarded(component, "OnDestroy", [&] { component.OnDestroy(); });
    }
}

void Engine::flush_destroys() {
    // Hooks run in one round may destroy further objects; these are collected in a fresh list and
    // handled in the next round until none are left.
    while (!doomed_.empty()) {
        std::vector<ObjectHandle> due = std::move(doomed_);
        doomed_.clear();
        for (ObjectHandle handle : due) {
            // Must also find vanished objects, since those taken out by destroy_immediate are
            // still waiting here to be freed.
            Object* object = objects_.find_including_vanished(handle);
            if (!object) {
                continue;  // went with an object above it
            }
            if (auto* game_object = dynamic_cast<GameObject*>(object)) {
                tear_down(*game_object);
                if (GameObject* parent = game_object->parent_) {
                    auto& siblings = parent->children_;
                    auto found =
                        std::find_if(siblings.begin(), siblings.end(),
                                     [&](const auto& child) { return child.get() == game_object; });
                    if (found != siblings.end()) {
                        // Ownership moves to a local first, so the destructor runs after the list
                        // has been closed up and not in the middle of the erase.
                        std::unique_ptr<GameObject> gone = std::move(*found);
                        siblings.erase(found);
                    }
                } else if (game_object->scene_) {
                    std::unique_ptr<GameObject> gone = game_object->scene_->take_root(*game_object);
                }
            } else if (auto* component = dynamic_cast<Component*>(object)) {
                tear_down(*component);
                auto& list = component->owner_->components_;
                auto found = std::find_if(list.begin(), list.end(), [&](const auto& each) {
                    return each.get() == component;
                });
                if (found != list.end()) {
                    std::unique_ptr<Component> gone = std::move(*found);
                    list.erase(found);
                }
            }
        }
    }
    // Empty slots are removed only when there are many: 1500 dead of 2800 entries are compacted,
    // 1500 of 4000 are not. The count covers updates_ alone, and late_updates_ is cleaned along
    // with it. Indices change here, so every remaining component gets its new slot; step() calls
    // this after both update passes are over.
    if (dead_update_slots_ > 1024 && dead_update_slots_ * 2 > updates_.size()) {
        for (auto* list : {&updates_, &late_updates_}) {
            std::erase(*list, nullptr);
        }
        for (std::size_t i = 0; i < updates_.size(); ++i) {
            updates_[i]->update_slot_ = static_cast<std::int32_t>(i);
        }
        for (std::size_t i = 0; i < late_updates_.size(); ++i) {
            late_updates_[i]->late_update_slot_ = static_cast<std::int32_t>(i);
        }
        dead_update_slots_ = 0;
    }
}

void Engine::forget(GameObject& object) {
    if (object.in_name_index_) {
        auto found = names_.find(object.name());
        if (found != names_.end()) {
            std::erase(found->second, &object);
            // Empty lists are dropped, so names that are no longer used do not pile up in the
            // index.
            if (found->second.empty()) {
                names_.erase(found);
            }
        }
        object.in_name_index_ = false;
    }
}

void Engine::forget(Component& component) {
    stop_all_tasks(component);
    if (component.update_slot_ >= 0) {
        // The slot is emptied and not erased: erasing would shift the slots of all later
        // components and upset a pass that is walking the list.
        updates_[static_cast<std::size_t>(component.update_slot_)] = nullptr;
        component.update_slot_ = -1;
        ++dead_update_slots_;
    }
    if (component.late_update_slot_ >= 0) {
        late_updates_[static_cast<std::size_t>(component.late_update_slot_)] = nullptr;
        component.late_update_slot_ = -1;
    }
    // Tasks that could not be destroyed because they are running lose their owner.
    if (component.task_count_ > 0) {
        for (auto& entry : tasks_) {
            if (entry->owner == &component) {
                entry->owner = nullptr;
            }
        }
    }
}

// ---- host messages ------------------------------------------------------------------------

void Engine::post_message(HostMessage message) {
    std::lock_guard lock(message_mutex_);
    messages_.push_back(std::move(message));
}

std::size_t Engine::pending_messages() const {
    std::lock_guard lock(message_mutex_);
    return messages_.size();
}

void Engine::set_message_failure_handler(
    std::function<void(const HostMessage& message, const std::string& line)> handler) {
    message_failure_handler_ = std::move(handler);
}

void Engine::message_failed(const HostMessage& message, const std::string& line) {
    log_.write(line);
    if (message_failure_handler_) {
        message_failure_handler_(message, line);
    }
}

void Engine::deliver_messages() {
    {
        std::lock_guard lock(message_mutex_);
        // The swap holds the lock only briefly, so posting does not wait for the methods below. A
        // message posted by one of them lands in messages_ and is delivered in the next frame.
        delivering_.swap(messages_);
    }
    for (const HostMessage& message : delivering_) {
        // Looked up message by message, because an earlier one may have renamed, deactivated or
        // created the target.
        GameObject* target = find_object(message.object);
        if (!target) {
            message_failed(message, "Host message " + message.method + " to unknown object '" +
                                        message.object + "' dropped");
            continue;
        }
        bool taken = false;
        for (std::size_t i = 0; i < target->components_.size(); ++i) {
            Component* component = target->components_[i].get();
            if (!component->alive()) {
                continue;
            }
            const TypeInfo& type = component->type();
            const MethodInfo* method = type.method(message.method);
            if (!method) {
                continue;
            }
            // The search does not stop at the first taker: every live component of the object that
            // has the method receives the message.
            taken = true;
            // A component refuses a message by logging why (the system's failures are log
            // lines); what its method logs on this thread is told to the failure handler.
            std::vector<std::string> refusals;
            int listening = 0;
            if (message_failure_handler_) {
                listening = log_.add_sink(
                    [&refusals, thread = std::this_thread::get_id()](const std::string& line) {
                        // Other threads may log during the call; their lines are not about this
                        // message and are left out.
                        if (std::this_thread::get_id() == thread) {
                            refusals.push_back(line);
                        }
                    });
            }
            std::optional<std::string> failure;
            try {
                method->call(type.self_of(component), message.text);
            } catch (const std::exception& thrown) {
                failure = thrown.what();
            } catch (...) {
                failure = "an unknown error";
            }
            // The sink refers to the local list, so it must go before that list does. Removing it
            // ahead of the handler calls also keeps lines logged by the handler from growing the
            // list while it is walked.
            if (listening) {
                log_.remove_sink(listening);
            }
            const std::string taker = std::string(type.short_name()) + "." + message.method;
            for (const std::string& line : refusals) {
                message_failure_handler_(message, taker + ": " + line);
            }
            if (failure) {
                message_failed(message, taker + " failed: " + *failure);
            }
        }
        if (!taken) {
            message_failed(message, "Host message " + message.method + " to '" + message.object +
                                        "': no component takes it; dropped");
        }
    }
    delivering_.clear();
}

// ---- frame tasks --------------------------------------------------------------------------

void Engine::start_task(Component& owner, const std::string& name, Task task) {
    // A refused task is never resumed; the Task object still owns its coroutine here.
    if (!owner.alive() || !owner.owner_ || !owner.owner_->active_in_hierarchy_) {
        log_.write("Task " + name + " not started: object '" +
                   (owner.owner_ ? owner.owner_->name() : std::string()) + "' is inactive");
        return;
    }
    // From here the entry owns the coroutine frame, and finish_task destroys it.
    std::coroutine_handle<Task::promise_type> root = task.release();
    if (!root) {
        return;
    }
    auto entry = std::make_unique<TaskEntry>();
    entry->owner = &owner;
    entry->name = name;
    entry->root = root;
    root.promise().entry = entry.get();
    ++owner.task_count_;
    // The entry lives on the heap, so this reference and the pointer in the promise stay valid
    // when tasks_ grows, as it may if the task starts another task on its first run.
    TaskEntry& started = *entry;
    tasks_.push_back(std::move(entry));
    resume(started);
}

void Engine::resume(TaskEntry& entry) {
    // The wait may name the coroutine to go on with; without one, as on the first run, the root
    // itself is resumed.
    std::coroutine_handle<> handle = entry.wait.resume ? entry.wait.resume : entry.root;
    // Cleared before resuming, as the coroutine writes its next wait while it runs and clearing
    // afterwards would wipe it.
    entry.wait = {};
    // While this is set, a stop request only marks the entry. Destroying a coroutine that is not
    // suspended is undefined behaviour, so a task that stops itself is cleaned up after it
    // returns.
    entry.running = true;
    handle.resume();
    entry.running = false;
    if (entry.root.done()) {
        entry.finished = true;
        if (std::exception_ptr failure = entry.root.promise().failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                std::string owner_name = entry.owner ? std::string(entry.owner->type().short_name())
                                                     : "a destroyed component";
                log_.write("Task " + entry.name + " of " + owner_name + " failed: " + error.what());
            }
        }
    }
    // Reached with the coroutine suspended again, which makes it possible to carry out a stop that
    // was asked for during the run.
    if (entry.finished || entry.stopped) {
        finish_task(entry);
    }
}

// Frees the coroutine but leaves the entry in tasks_, as a pass may be walking the list;
// resume_tasks removes finished entries at its end. Clearing the owner keeps its task count from
// being lowered twice.
void Engine::finish_task(TaskEntry& entry) {
    if (entry.root) {
        entry.root.destroy();
        entry.root = {};
    }
    entry.finished = true;
    entry.wait = {};
    if (entry.owner) {
        --entry.owner->task_count_;
        entry.owner = nullptr;
    }
}

void Engine::stop_task(Component& owner, const std::string& name) {
    // Spares the search through the tasks of all components when this one has none.
    if (owner.task_count_ == 0) {
        return;
    }
    for (std::size_t i = 0; i < tasks_.size(); ++i) {
        TaskEntry& entry = *tasks_[i];
        if (entry.owner == &owner && !entry.finished && entry.name == name) {
            if (entry.running) {
                entry.stopped = true;
            } else {
                finish_task(entry);
            }
        }
    }
}

void Engine::stop_all_tasks(Component& owner) {
    if (owner.task_count_ == 0) {
        return;
    }
    for (std::size_t i = 0; i < tasks_.size(); ++i) {
        TaskEntry& entry = *tasks_[i];
        if (entry.owner == &owner && !entry.finished) {
            if (entry.running) {
                entry.stopped = true;
            } else {
                finish_task(entry);
            }
        }
    }
}

bool Engine::has_task(const Component& owner, const std::string& name) const {
    for (const auto& entry : tasks_) {
        // A task marked to stop counts as gone, even though it may still be running to its next
        // wait.
        if (entry->owner == &owner && !entry->finished && !entry->stopped && entry->name == name) {
            return true;
        }
    }
    return false;
}

void Engine::resume_tasks(bool end_of_frame_only) {
    // The count is fixed at the start: tasks started during the pass have already run up to their
    // first wait and are not looked at until the next pass.
    std::size_t count = tasks_.size();
    for (std::size_t i = 0; i < count; ++i) {
        TaskEntry& entry = *tasks_[i];
        if (entry.finished || entry.running || !entry.root) {
            continue;
        }
        const Wait& wait = entry.wait;
        // A wait with after_frame 10 is due in frame 11 at the earliest, even if its time has
        // already been reached. The operation and end-of-frame waits do not ask for this.
        bool later_frame = time_.frame_count > wait.after_frame;
        bool due = false;
        switch (wait.kind) {
            case WaitKind::none:
                break;
            case WaitKind::next_frame:
                due = !end_of_frame_only && later_frame;
                break;
            case WaitKind::scaled_seconds:
                due = !end_of_frame_only && later_frame && time_.time + time_epsilon >= wait.until;
                break;
            case WaitKind::real_seconds:
                due = !end_of_frame_only && later_frame &&
                      time_.unscaled_time + time_epsilon >= wait.until;
                break;
            case WaitKind::condition:
                if (!end_of_frame_only && later_frame) {
                    // Running while the condition is asked: a condition that stops its own
                    // task only marks it, so the condition is not freed while it runs.
                    entry.running = true;
                    try {
                        due = wait.condition();
                    } catch (const std::exception& failure) {
                        std::string owner_name = entry.owner
                                                     ? std::string(entry.owner->type().short_name())
                                                     : "a destroyed component";
                        log_.write("Task " + entry.name + " of " + owner_name +
                                   " failed: " + failure.what());
                        // A condition that throws ends its task; it is marked here and finished
                        // below, once the condition has returned.
                        entry.stopped = true;
                    }
                    entry.running = false;
                    if (entry.stopped) {
                        finish_task(entry);
                        due = false;
                    }
                }
                break;
            case WaitKind::operation:
                // Without the frame test, a scene load completed earlier in this frame lets its
                // waiting task go on in the same frame.
                due = !end_of_frame_only && wait.operation && wait.operation->done;
                break;
            case WaitKind::end_of_frame:
                due = end_of_frame_only;
                break;
        }
        if (due && !entry.finished) {
            resume(entry);
        }
    }
    // The only place where entries leave the list during normal running, so indices stay valid
    // throughout the pass.
    std::erase_if(tasks_, [](const auto& entry) { return entry->finished && !entry->running; });
}

// ---- the frame ----------------------------------------------------------------------------

int Engine::add_frame_hook(FrameStage stage, std::function<void()> hook) {
    hooks_.push_back({next_hook_, stage, std::move(hook)});
    return next_hook_++;
}

void Engine::remove_frame_hook(int id) {
    std::erase_if(hooks_, [id](const Hook& hook) { return hook.id == id; });
}

void Engine::run_hooks(FrameStage stage) {
    // Works on a copy because a hook may add or remove hooks while it runs, which would invalidate
    // a walk over hooks_ itself.
    std::vector<Hook> hooks = hooks_;
    for (const Hook& hook : hooks) {
        if (hook.stage != stage) {
            continue;
        }
        // A std::exception from one hook is logged and the remaining hooks of the stage still run.
        try {
            hook.call();
        } catch (const std::exception& failure) {
            log_.write(std::string("Frame stage failed: ") + failure.what());
        }
    }
}

void Engine::run_starts() {
    // The size is read each round, so a component enabled by another's Start is started in this
    // same pass, before the frame's updates.
    for (std::size_t i = 0; i < start_queue_.size(); ++i) {
        Component* component = start_queue_[i].get();
        // A queued component may have been destroyed since, in which case the reference gives
        // null.
        if (!component) {
            continue;
        }
        // Cleared before the test below; otherwise queue_start would refuse a skipped component
        // when it is enabled again.
        component->start_queued_ = false;
        if (component->started_ || !component->active_and_enabled()) {
            continue;  // queued again when it is next enabled
        }
        component->started_ = true;
        guarded(*component, "Start", [&] { component->Start(); });
    }
    start_queue_.clear();
}

void Engine::run_updates(bool late) {
    std::vector<Component*>& list = late ? late_updates_ : updates_;
    // Components added during the pass wait for the next frame. Slots cleared by forget() are null
    // and are skipped.
    std::size_t count = list.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* component = list[i];
        if (!component || !component->started_ || !component->active_and_enabled()) {
            continue;
        }
        if (late) {
            guarded(*component, "LateUpdate", [&] { component->LateUpdate(); });
        } else {
            guarded(*component, "Update", [&] { component->Update(); });
        }
    }
}

void Engine::advance_clock() {
    double step;
    if (options_.clock == Clock::fixed_step) {
        step = 1.0 / options_.frames_per_second;
    } else {
        auto now = std::chrono::steady_clock::now();
        step = std::chrono::duration<double>(now - last_tick_).count();
        last_tick_ = now;
        if (real_time_source_) {
            double seconds = real_time_source_();
            // The first reading has nothing to compare with, so the wall clock's step is used.
            // Readings of 5.00 and then 5.02 give a step of 0.02.
            step = last_source_seconds_ ? seconds - *last_source_seconds_ : step;
            last_source_seconds_ = seconds;
        }
        // The lower limit keeps time from running backwards when the source returns a smaller
        // value than before.
        step = std::clamp(step, 0.0, longest_real_frame);
    }
    ++time_.frame_count;
    time_.unscaled_delta_time = static_cast<float>(step);
    time_.unscaled_time += step;
    // With a step of 0.02 and a scale of 0.5 the scaled clock moves by 0.01 and the unscaled one
    // by 0.02. A scale of 0 halts scaled waits while waits in real seconds go on.
    time_.delta_time = static_cast<float>(step * time_.time_scale);
    time_.time += step * time_.time_scale;
}

void Engine::hold_frames_until(std::function<bool()> done) {
    // Real-time frames are never held up; there the request is dropped.
    if (options_.clock == Clock::fixed_step && done) {
        holds_.push_back(std::move(done));
    }
}

void Engine::wait_for_holds() {
    // Taken out first, so a hold added while waiting is kept for the next frame and does not
    // disturb this loop.
    std::vector<std::function<bool()>> holds = std::move(holds_);
    holds_.clear();
    for (const auto& done : holds) {
        while (!done()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
}

// One frame, always in this order:
//  0. a fixed-step frame first waits for the work it holds for (scene reads, file decodes),
//     then the clock advances (1/fps, or the wall clock's step in real time);
//  1. a scene whose activation is due replaces the active one;
//  2. host messages posted since the last frame are delivered, in order;
//  3. `Start` for components that have not had their first frame;
//  4. `Update`, in creation order;
//  5. frame tasks waiting for the next frame, a time, a condition or a finished operation resume;
//  6. the animate hooks: animators advance and fire their events;
//  7. `LateUpdate`;
//  8. the render hooks: cameras draw into their targets by depth, the screen is composed;
//  9. end-of-frame tasks, then the end-of-frame hooks: recorder inputs commit the frame and its
//     samples;
// 10. deferred destroys take effect, so handles to what was destroyed read as absent.
void Engine::step() {
    // A hook that calls step() during a frame gets no nested frame, which would run updates and
    // destroys in the middle of the outer one.
    if (stepping_) {
        return;
    }
    stepping_ = true;
    wait_for_holds();
    advance_clock();
    activate_due_scene();
    deliver_messages();
    run_starts();
    run_updates(false);
    resume_tasks(false);
    run_hooks(FrameStage::animate);
    run_updates(true);
    run_hooks(FrameStage::render);
    resume_tasks(true);
    run_hooks(FrameStage::end_of_frame);
    flush_destroys();
    stepping_ = false;
}

void Engine::run_frames(std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        step();
    }
}

}  // namespace tavo
