#pragma once
// Components: behaviour attached to a scene object, with the familiar hooks. A component's
// type table (fields, host methods) comes from `Behaviour<T>`, which every concrete type derives.
#include <string>

#include "platform/core/object.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/task.hpp"

namespace tavo {

class Engine;
class GameObject;

class Component : public Object {
  public:
    ~Component() override;

    virtual const TypeInfo& type() const = 0;

    GameObject& game_object() const { return *owner_; }
    Engine& engine() const;

    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    bool active_and_enabled() const;

    // Starts a frame task under a name; it runs at once up to its first wait. Refused (logged)
    // when the object is inactive, as a task cannot run there.
    void start_task(const std::string& name, Task task);
    void stop_task(const std::string& name);
    void stop_all_tasks();

    template <class T>
    T* get_component() const;

    // Hooks, called by the engine.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDestroy() {}

  private:
    friend class Engine;
    friend class GameObject;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enabled_called_ = false;  // OnEnable ran and OnDisable has not
    bool started_ = false;
    bool start_queued_ = false;
    bool torn_down_ = false;  // OnDisable/OnDestroy have run
    std::int32_t update_slot_ = -1;
    std::int32_t late_update_slot_ = -1;
    std::int32_t task_count_ = 0;
};

// The type table of a component type T: `static constexpr std::string_view type_name` and
// `static void describe(Describer<T>&)`.
template <class T>
const TypeInfo& component_type() {
    static const TypeInfo info = [] {
        TypeInfo built;
        built.name = std::string(T::type_name);
        built.create = [] { return std::unique_ptr<Component>(new T()); };
        built.self_of = [](Component* component) -> void* { return static_cast<T*>(component); };
        built.has_update = !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
        built.has_late_update = !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
        Describer<T> describer(built);
        if constexpr (requires { T::describe; }) {
            T::describe(describer);
        }
        built.build_index();
        return built;
    }();
    return info;
}

template <class T>
class Behaviour : public Component {
  public:
    const TypeInfo& type() const override { return component_type<T>(); }
};

}  // namespace tavo
