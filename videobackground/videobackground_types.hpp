#pragma once
// The video background's component types, for scenes, templates and host messages.
namespace tavo {

class TypeRegistry;

void register_videobackground_types(TypeRegistry& types);

}  // namespace tavo
