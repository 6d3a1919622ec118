#pragma once
// The engine: object table, scenes, the frame loop, frame tasks, host messages, time and the
// services (renderer, audio, bridge...) that the layers above plug in.
#include <any>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/task.hpp"
#include "platform/core/type_registry.hpp"

namespace tavo {

struct Time {
    double time = 0;           // scaled seconds since the engine started
    double unscaled_time = 0;  // real (unscaled) seconds
    float delta_time = 0;      // scaled duration of this frame
    float unscaled_delta_time = 0;
    float time_scale = 1;  // 1 plays, 0 freezes scaled time
    std::uint64_t frame_count = 0;
};

enum class Clock { fixed_step, real_time };

// What the system may ask of the device screen.
struct Screen {
    static constexpr int never_sleep = -1;
    static constexpr int system_sleep = -2;
    int width = 720;
    int height = 1280;
    bool full_screen = true;
    int sleep_timeout = system_sleep;
};

// Points in the frame where the layers above do their work.
enum class FrameStage { animate, render, end_of_frame };

struct HostMessage {
    std::string object;
    std::string method;
    std::string text;
};

class Engine {
  public:
    struct Options {
        std::filesystem::path content_root;  // holds scenes/<name>.json
        double frames_per_second = 60;
        Clock clock = Clock::fixed_step;
        // Seed of the random choices (`random()`); none: a fresh seed from the system.
        std::optional<std::uint32_t> random_seed;
    };

    explicit Engine(Options options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this process; null when none runs.
    static Engine* current() { return current_; }

    // On the real-time clock, where the seconds come from (the audio device's, so that picture
    // and sound keep in step); without it, the steady clock.
    void set_real_time_source(std::function<double()> seconds) {
        real_time_source_ = std::move(seconds);
        last_source_seconds_.reset();
    }

    Log& log() { return log_; }
    ObjectTable& objects() { return objects_; }
    TypeRegistry& types() { return types_; }
    const Options& options() const { return options_; }
    const Time& time() const { return time_; }
    Screen screen;
    void set_time_scale(float scale) { time_.time_scale = scale < 0 ? 0 : scale; }
    // The source of the system's random choices for the whole run: seeded from the system
    // unless the options give a seed, so that a seeded run repeats.
    std::mt19937& random() { return random_; }

    // Services: one shared object per type, provided by whoever builds the engine.
    template <class T>
    void provide(std::shared_ptr<T> service) {
        services_[std::type_index(typeid(T))] = std::move(service);
    }
    template <class T>
    T* service() const {
        auto found = services_.find(std::type_index(typeid(T)));
        return found == services_.end() ? nullptr
                                        : std::any_cast<std::shared_ptr<T>>(found->second).get();
    }
    // The service of a type, made (default-constructed) and provided on first use.
    template <class T>
    T& service_or_make() {
        if (T* found = service<T>()) {
            return *found;
        }
        auto made = std::make_shared<T>();
        provide(made);
        return *made;
    }

    // ---- scenes ----
    // A scene's tree comes from content_root/scenes/<name>.json unless registered here.
    void register_scene(const std::string& name, Json tree);
    // Replaces the active scene at the start of the next frame. Returns false (and logs) when
    // the scene cannot be read; the current scene then stays.
    bool load_scene(const std::string& name);
    // Reads the scene in the background; progress stops at 0.9 until activation is allowed,
    // then the scene replaces the active one at the start of a frame and the operation is done.
    AsyncOperation load_scene_async(const std::string& name);
    Scene* active_scene() const { return active_scene_.get(); }
    // Finds the asset a scene names with {"$asset": text} while the scene is built. It answers
    // the object, or throws FieldError saying why there is none; the scene then fails to load
    // like any other bad scene data. Without a resolver a scene names no assets.
    using SceneAssetResolver = std::function<Object*(const std::string& asset)>;
    void set_scene_asset_resolver(SceneAssetResolver resolver) {
        scene_asset_resolver_ = std::move(resolver);
    }
    Scene& persistent_scene() { return *persistent_scene_; }
    // Moves a root object (or the root of the object's tree) into the scene that survives loads.
    void keep_across_scene_loads(GameObject& object);

    // ---- objects ----
    // Marks for destruction at the end of the frame; handles read absent from then on.
    void destroy(GameObject& object);
    void destroy(Component& component);
    // Destroys at once: hooks run now, handles read absent now (memory goes at the frame's end).
    void destroy_immediate(GameObject& object);
    void destroy_immediate(Component& component);
    // The first active object with this name in the active or the persistent scene.
    GameObject* find_object(std::string_view name) const;
    // The first live component of a type (by full or short type name), in creation order.
    Component* find_component(const TypeInfo& type) const;

    // ---- host messages (any thread) ----
    void post_message(HostMessage message);
    std::size_t pending_messages() const;
    // Told of every message that was dropped (no such object, no component takes the method),
    // whose method failed, or that a component refused (its method logged why), with the line
    // written to the log (a refusal's prefixed with "Type.Method: "); on the main thread.
    void set_message_failure_handler(
        std::function<void(const HostMessage& message, const std::string& line)> handler);

    // Work running off the main thread (a scene read, a file decode) that a fixed-step frame
    // waits for at its start, so that fast headless runs see it finish at the same frame every
    // time; the real-time clock does not wait.
    void hold_frames_until(std::function<bool()> done);

    // ---- frame loop ----
    void step();
    void run_frames(std::uint64_t count);
    int add_frame_hook(FrameStage stage, std::function<void()> hook);
    void remove_frame_hook(int id);

    // Used by components and scenes.
    void start_task(Component& owner, const std::string& name, Task task);
    void stop_task(Component& owner, const std::string& name);
    void stop_all_tasks(Component& owner);
    bool has_task(const Component& owner, const std::string& name) const;
    void wake(const std::vector<GameObject*>& objects);
    // Gives a new component its place in the update lists: Update runs in creation order, even
    // for components that wake later than others made after them.
    void track_updates(Component& component);
    void activation_changed(GameObject& object);
    void enabled_changed(Component& component);
    void index_name(GameObject& object, const std::string& old_name);
    void forget(GameObject& object);
    void forget(Component& component);
    // Runs a hook, logging what it throws as "<Type>.<hook> failed: <message>".
    template <class F>
    void guarded(const Component& component, const char* what, F&& call) {
        try {
            call();
        } catch (const std::exception& failure) {
            report_failure(component, what, failure.what());
        }
    }
    void report_failure(const Component& component, const char* what, const char* message);

  private:
    struct PendingScene {
        std::string name;
        std::shared_ptr<AsyncOperation::State> operation;
        std::future<ObjectTree> tree;  // background read
        std::optional<ObjectTree> ready;
    };
    struct Hook {
        int id;
        FrameStage stage;
        std::function<void()> call;
    };

    ObjectTree read_scene(const std::string& name) const;
    void activate_due_scene();
    // Returns why the scene could not be built (empty on success); the current scene then stays.
    std::string replace_scene(const std::string& name, const ObjectTree& tree);
    void deliver_messages();
    void message_failed(const HostMessage& message, const std::string& line);
    void run_starts();
    void run_updates(bool late);
    void resume_tasks(bool end_of_frame_only);
    void resume(TaskEntry& entry);
    void run_hooks(FrameStage stage);
    void flush_destroys();
    void tear_down(GameObject& object);
    void tear_down(Component& component);
    void advance_clock();
    void wait_for_holds();
    void queue_start(Component& component);
    void set_hierarchy_active(GameObject& object, bool parent_active,
                              std::vector<GameObject*>& woken);
    void finish_task(TaskEntry& entry);
    void mark_vanished(GameObject& object);

    Options options_;
    ObjectTable objects_;  // first member: everything below may still resolve handles
    Log log_;
    TypeRegistry types_;
    Time time_;
    std::mt19937 random_;
    std::chrono::steady_clock::time_point last_tick_;
    std::function<double()> real_time_source_;
    std::optional<double> last_source_seconds_;
    std::unordered_map<std::type_index, std::any> services_;
    std::map<std::string, Json> registered_scenes_;
    SceneAssetResolver scene_asset_resolver_;

    std::unique_ptr<Scene> persistent_scene_;
    std::unique_ptr<Scene> active_scene_;
    std::vector<PendingScene> pending_scenes_;

    mutable std::mutex message_mutex_;
    std::vector<HostMessage> messages_;
    std::vector<HostMessage> delivering_;
    std::function<void(const HostMessage&, const std::string&)> message_failure_handler_;

    std::vector<Component*> updates_;  // creation order; null where one was destroyed
    std::vector<Component*> late_updates_;
    std::size_t dead_update_slots_ = 0;
    std::vector<Ref<Component>> start_queue_;
    std::vector<std::unique_ptr<TaskEntry>> tasks_;
    std::unordered_map<std::string, std::vector<GameObject*>> names_;
    std::vector<ObjectHandle> doomed_;
    std::vector<Hook> hooks_;
    std::vector<std::function<bool()>> holds_;
    int next_hook_ = 1;
    bool stepping_ = false;

    Engine* previous_ = nullptr;
    static Engine* current_;
};

}  // namespace tavo
