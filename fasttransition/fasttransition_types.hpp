#pragma once
// The fast-transition component types.

namespace tavo {

class TypeRegistry;

void register_fasttransition_types(TypeRegistry& types);

}  // namespace tavo
