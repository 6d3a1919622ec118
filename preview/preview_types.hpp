#pragma once
#include "platform/core/type_registry.hpp"

namespace tavo {

// The preview editor's component types.
void register_preview_types(TypeRegistry& types);

// The preview's types and every type below them (the video background's and the slideshow's).
void register_types_through_preview(TypeRegistry& types);

}  // namespace tavo
