/*
 * Indexes types by full and by short name, storing pointers, so each TypeInfo must outlive the
 * registry.
 */
#include "platform/core/type_registry.hpp"

namespace tavo {

void TypeRegistry::add(const TypeInfo& type) {
    by_name_[type.name] = &type;
    std::string short_name(type.short_name());
    if (short_name == type.name) {
        return;
    }
    // With a::Door and b::Door the second add nulls Door, and a third Door leaves it null.
    auto [found, inserted] = by_short_name_.emplace(short_name, &type);
    if (!inserted && found->second != &type) {
        found->second = nullptr;  // two namespaces share it: only the full name works
    }
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
    if (auto found = by_name_.find(name); found != by_name_.end()) {
        return found->second;
    }
    if (auto found = by_short_name_.find(name); found != by_short_name_.end()) {
        return found->second;
    }
    return nullptr;
}

}  // namespace tavo
