#pragma once
#include "platform/core/type_registry.hpp"

namespace tavo {

// The slideshow's components and the theme templates' own.
void register_slideshow_types(TypeRegistry& types);

// The slideshow's types and every type below them.
void register_types_through_slideshow(TypeRegistry& types);

}  // namespace tavo
