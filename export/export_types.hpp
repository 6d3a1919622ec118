#pragma once
#include "platform/core/type_registry.hpp"

namespace tavo {

// The export scene's component types: its controller and the recording components.
void register_export_types(TypeRegistry& types);

}  // namespace tavo
