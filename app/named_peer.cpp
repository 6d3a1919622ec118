/*
 * Resolves a type name to its first live component once, in the constructor, and then reaches
 * methods and fields through the type's reflection table.
 */
#include "app/named_peer.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/reflection.hpp"

namespace tavo {

NamedPeer::NamedPeer(std::string_view type_name) {
    Engine* running = Engine::current();
    if (!running) {
        return;
    }
    type_ = running->types().find(type_name);
    // A component is looked up only for a known type, so a non-null `component_` implies a
    // non-null `type_`. The methods below rely on this and test `component_` alone.
    if (type_) {
        component_ = running->find_component(*type_);
    }
}

bool NamedPeer::call(std::string_view method, const std::string& text) const {
    if (!component_) {
        return false;
    }
    const MethodInfo* found = type_->method(method);
    if (!found) {
        return false;
    }
    // Reflection entries work on the object address that `self_of` gives, not on the `Component`
    // pointer itself.
    found->call(type_->self_of(component_), text);
    return true;
}

bool NamedPeer::set(std::string_view field, const Json& value) const {
    if (!component_) {
        return false;
    }
    const FieldInfo* found = type_->field(field);
    if (!found) {
        return false;
    }
    ReadContext context;
    found->read(type_->self_of(component_), value, context);
    return true;
}

std::optional<Json> NamedPeer::get(std::string_view field) const {
    if (!component_) {
        return std::nullopt;
    }
    const FieldInfo* found = type_->field(field);
    if (!found) {
        return std::nullopt;
    }
    return found->write(type_->self_of(component_), WriteContext{});
}

}  // namespace tavo
