#pragma once
// Scene objects: a name, an active flag, a layer, a place in a tree, a transform and, for UI, a
// rectangle. An object owns its components and its children.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/math.hpp"

namespace tavo {

class Scene;

struct Transform {
    Vec3 local_position;
    Vec3 local_rotation;  // Euler angles in degrees
    Vec3 local_scale{1, 1, 1};
};

// Layout rectangle of a UI element, relative to its parent's rectangle.
struct RectLayout {
    Vec2 anchor_min{0.5f, 0.5f};
    Vec2 anchor_max{0.5f, 0.5f};
    Vec2 anchored_position;
    Vec2 size_delta{100, 100};
    Vec2 pivot{0.5f, 0.5f};
};

class GameObject : public Object {
  public:
    explicit GameObject(std::string name);
    ~GameObject() override;

    void set_name(std::string name) override;

    Scene* scene() const { return scene_; }
    GameObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    // Moves this object under another parent (null: a root of its scene), keeping local values.
    void set_parent(GameObject* parent);
    // The child with this name, or a path of names "a/b/c".
    GameObject* find_child(std::string_view path) const;

    bool active_self() const { return active_self_; }
    bool active_in_hierarchy() const { return active_in_hierarchy_; }
    void set_active(bool active);

    int layer = 0;
    Transform transform;
    // The position in the scene: the parents' positions, turns about z and scales applied.
    Vec3 world_position() const;
    bool has_rect = false;
    RectLayout rect;

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    Component* add_component(const TypeInfo& type);
    template <class T>
    T* add_component() {
        return static_cast<T*>(add_component(component_type<T>()));
    }
    Component* get_component(const TypeInfo& type) const;
    template <class T>
    T* get_component() const {
        for (const auto& component : components_) {
            if (auto* typed = dynamic_cast<T*>(component.get()); typed && typed->alive()) {
                return typed;
            }
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> get_components_in_children(bool include_inactive = false) const {
        std::vector<T*> found;
        collect<T>(found, include_inactive);
        return found;
    }

  private:
    friend class Engine;
    friend class Scene;
    template <class T>
    void collect(std::vector<T*>& found, bool include_inactive) const {
        if (!include_inactive && !active_in_hierarchy_) {
            return;
        }
        for (const auto& component : components_) {
            if (auto* typed = dynamic_cast<T*>(component.get()); typed && typed->alive()) {
                found.push_back(typed);
            }
        }
        for (const auto& child : children_) {
            child->collect<T>(found, include_inactive);
        }
    }

    Scene* scene_ = nullptr;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool active_self_ = true;
    bool active_in_hierarchy_ = false;  // becomes true when the engine activates the object
    bool in_name_index_ = false;
};

template <class T>
T* Component::get_component() const {
    return owner_->get_component<T>();
}

}  // namespace tavo
