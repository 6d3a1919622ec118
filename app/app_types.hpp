#pragma once
#include "platform/core/type_registry.hpp"

namespace tavo {

// The application frame's component types.
void register_app_types(TypeRegistry& types);

}  // namespace tavo
