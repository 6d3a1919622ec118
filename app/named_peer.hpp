#pragma once
// A component of a higher folder reached by its type name through the type table: the first
// live one in the scenes. The preview controller uses it for parts of the system that sit in
// folders of their own (the video background, the fast-transition loader, the slideshow), so
// that it compiles without them and works as soon as they register their types.
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/core/json.hpp"

namespace tavo {

class NamedPeer {
  public:
    // `type_name` as registered: full ("Tavo.SelectVideo") or short when unambiguous.
    explicit NamedPeer(std::string_view type_name);

    explicit operator bool() const { return component_ != nullptr; }
    Component* component() const { return component_; }

    // Calls a host-callable method; false when there is no such component or method.
    bool call(std::string_view method, const std::string& text = {}) const;
    // Writes or reads a stored field; false or empty when there is no such component or field.
    bool set(std::string_view field, const Json& value) const;
    std::optional<Json> get(std::string_view field) const;

  private:
    Component* component_ = nullptr;
    const TypeInfo* type_ = nullptr;
};

}  // namespace tavo
