#pragma once
#include "platform/core/type_registry.hpp"

namespace tavo {

// The audio synchronisation's component types.
void register_audiosync_types(TypeRegistry& types);

}  // namespace tavo
