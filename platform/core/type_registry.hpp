#pragma once
// Component types by name: the full name with its namespace, or the short name when only one
// registered type carries it.
#include <map>
#include <string>
#include <string_view>

#include "platform/core/component.hpp"

namespace tavo {

class TypeRegistry {
  public:
    void add(const TypeInfo& type);
    template <class T>
    void add() {
        add(component_type<T>());
    }
    const TypeInfo* find(std::string_view name) const;
    const std::map<std::string, const TypeInfo*, std::less<>>& all() const { return by_name_; }

  private:
    std::map<std::string, const TypeInfo*, std::less<>> by_name_;
    std::map<std::string, const TypeInfo*, std::less<>> by_short_name_;  // null when ambiguous
};

}  // namespace tavo
