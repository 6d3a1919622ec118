#pragma once
#include "platform/core/type_registry.hpp"

namespace tavo {

// Every component type of the system, so scenes and templates can name them.
void register_system_types(TypeRegistry& types);

}  // namespace tavo
