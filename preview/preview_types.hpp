#pragma once
#include "platform/core/type_registry.hpp"

namespace tavo {

// The preview editor's component types.
void register_preview_types(TypeRegistry& types);

}  // namespace tavo
