#pragma once
#include "platform/core/type_registry.hpp"

namespace tavo {

// The application frame's component types.
void register_app_types(TypeRegistry& types);

// The application frame's types and the engine's visual types below them.
void register_types_through_app(TypeRegistry& types);

}  // namespace tavo
