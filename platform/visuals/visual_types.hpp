#pragma once
#include "platform/core/type_registry.hpp"

namespace tavo {

// Cameras, canvases, UI graphics and effects, world renderers and lights.
void register_visual_types(TypeRegistry& types);

}  // namespace tavo
