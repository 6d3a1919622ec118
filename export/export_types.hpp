#pragma once
#include "platform/core/type_registry.hpp"

namespace tavo {

// The export scene's component types: its controller and the recording components.
void register_export_types(TypeRegistry& types);

// The export's types and every type below them: the whole system's.
void register_types_through_export(TypeRegistry& types);

}  // namespace tavo
