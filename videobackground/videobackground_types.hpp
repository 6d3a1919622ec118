#pragma once
// The video background's component types, for scenes, templates and host messages.
namespace tavo {

class TypeRegistry;

void register_videobackground_types(TypeRegistry& types);

// The video background's types and every type below them.
void register_types_through_videobackground(TypeRegistry& types);

}  // namespace tavo
