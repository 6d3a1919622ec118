#pragma once
#include "platform/core/type_registry.hpp"

namespace tavo {

// The export scene's recording component types.
void register_export_types(TypeRegistry& types);

}  // namespace tavo
