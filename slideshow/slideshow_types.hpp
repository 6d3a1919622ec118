#pragma once
#include "platform/core/type_registry.hpp"

namespace tavo {

// The slideshow's components and the theme templates' own.
void register_slideshow_types(TypeRegistry& types);

}  // namespace tavo
