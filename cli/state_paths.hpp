#pragma once
// Paths into the running system for `get` and `until`: `Type.field.field…` from the type's live
// instance, `Time.timeScale`, `Scene.active`, `Prefs.KEY`, `Object:NAME.active`,
// `Object:NAME.Type.field…`.
#include <optional>
#include <string>

#include "platform/core/engine.hpp"

namespace tavo {

class StatePaths {
  public:
    explicit StatePaths(Engine& engine) : engine_(engine) {}
    // Empty when the path is well formed; otherwise why not (checked before a script runs).
    std::string check(const std::string& path) const;
    // The value now; null when what it names does not exist at this moment.
    Json read(const std::string& path) const;

  private:
    struct TypedPath {
        const TypeInfo* type = nullptr;
        std::vector<std::string> fields;
    };
    std::optional<TypedPath> split_typed(const std::string& text) const;
    Json read_typed(const Component* component, const TypedPath& path) const;
    GameObject* find_any_object(const std::string& name) const;
    Engine& engine_;
};

}  // namespace tavo
