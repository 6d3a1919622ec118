#pragma once
#include "platform/core/type_registry.hpp"

namespace tavo {

// Output sizes and render targets, editable texts and languages.
void register_template_component_types(TypeRegistry& types);

// The template engine's types and every type below them.
void register_types_through_template(TypeRegistry& types);

}  // namespace tavo
