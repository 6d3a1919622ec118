/*
 * Moves nodes around the scene tree and looks up children and components in it. One unique_ptr
 * holds each node, in its parent's children_ or with its scene, so reparenting means handing that
 * pointer over. Changes are made on the object first and then reported to the current engine, when
 * there is one.
 */
#include "platform/core/game_object.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.hpp"
#include "platform/core/scene.hpp"

namespace tavo {

GameObject::GameObject(std::string name) {
    Object::set_name(std::move(name));
}

GameObject::~GameObject() {
    // Children and components go first, while this object is still whole.
    children_.clear();
    components_.clear();
    if (Engine* engine = Engine::current()) {
        engine->forget(*this);
    }
}

void GameObject::set_name(std::string name) {
    // A copy is needed: name() returns a reference to the string that the base setter is about to
    // overwrite.
    std::string old_name = this->name();
    Object::set_name(std::move(name));
    if (Engine* engine = Engine::current(); engine && scene_) {
        engine->index_name(*this, old_name);
    }
}

void GameObject::set_parent(GameObject* parent) {
    if (parent == parent_ || parent == this) {
        return;
    }
    for (GameObject* above = parent; above; above = above->parent_) {
        if (above == this) {
            return;  // would make a cycle
        }
    }
    // Holds ownership between the two lists. Erasing the old slot without moving the pointer out
    // first would delete this object inside its own method.
    std::unique_ptr<GameObject> self;
    if (parent_) {
        auto& siblings = parent_->children_;
        auto found = std::find_if(siblings.begin(), siblings.end(),
                                  [this](const auto& child) { return child.get() == this; });
        self = std::move(*found);
        siblings.erase(found);
    } else {
        // An object without a parent must already have a scene, since the scene hands over its
        // pointer.
        self = scene_->take_root(*this);
    }
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(std::move(self));
        Scene* new_scene = parent->scene_;
        if (new_scene != scene_) {
            // Descendants keep their own scene_ pointers, so the whole subtree is updated, using
            // an explicit stack instead of recursion.
            std::vector<GameObject*> stack{this};
            while (!stack.empty()) {
                GameObject* object = stack.back();
                stack.pop_back();
                object->scene_ = new_scene;
                for (const auto& child : object->children_) {
                    stack.push_back(child.get());
                }
            }
        }
    } else {
        scene_->adopt_root(std::move(self));
    }
    if (Engine* engine = Engine::current()) {
        engine->activation_changed(*this);
    }
}

Vec3 GameObject::world_position() const {
    Vec3 position = transform.local_position;
    for (const GameObject* above = parent_; above; above = above->parent_) {
        const Transform& t = above->transform;
        // Scale comes first, then the turn, then the offset. With a parent at (10, 0, 0), turned
        // 90 degrees and scaled by 2, a local (1, 0, 0) becomes (2, 0, 0), then (0, 2, 0), then
        // (10, 2, 0).
        float radians = t.local_rotation.z * 3.14159265358979f / 180.0f;
        float x = position.x * t.local_scale.x, y = position.y * t.local_scale.y;
        position = {t.local_position.x + x * std::cos(radians) - y * std::sin(radians),
                    t.local_position.y + x * std::sin(radians) + y * std::cos(radians),
                    t.local_position.z + position.z * t.local_scale.z};
    }
    return position;
}

// Takes one name per round: "a/b" looks for "a", then for "b" below it. An empty path gives this
// object. The first live match is final, so a second child named "a" is not tried when the first
// has no "b".
GameObject* GameObject::find_child(std::string_view path) const {
    const GameObject* current = this;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (const auto& child : current->children_) {
            if (child->alive() && child->name() == part) {
                next = child.get();
                break;
            }
        }
        if (!next) {
            return nullptr;
        }
        current = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<GameObject*>(current);
}

void GameObject::set_active(bool active) {
    if (active_self_ == active) {
        return;
    }
    active_self_ = active;
    if (Engine* engine = Engine::current()) {
        engine->activation_changed(*this);
    }
}

Component* GameObject::add_component(const TypeInfo& type) {
    if (!type.create) {
        return nullptr;
    }
    std::unique_ptr<Component> component = type.create();
    // The owner must be set before component code runs, because Component::get_component goes
    // through owner_.
    component->owner_ = this;
    Component* added = component.get();
    components_.push_back(std::move(component));
    if (Engine* engine = Engine::current()) {
        engine->track_updates(*added);
        if (active_in_hierarchy_) {
            engine->wake({this});
        }
    }
    return added;
}

Component* GameObject::get_component(const TypeInfo& type) const {
    for (const auto& component : components_) {
        if (component->alive() && component->type().is_a(type)) {
            return component.get();
        }
    }
    return nullptr;
}

}  // namespace tavo
