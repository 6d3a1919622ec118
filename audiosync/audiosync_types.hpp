#pragma once
#include "platform/core/type_registry.hpp"

namespace tavo {

// The audio synchronisation's component types.
void register_audiosync_types(TypeRegistry& types);

// The audio synchronisation's types and every type below them.
void register_types_through_audiosync(TypeRegistry& types);

}  // namespace tavo
