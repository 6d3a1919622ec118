#pragma once
// The fast-transition component types.

namespace tavo {

class TypeRegistry;

void register_fasttransition_types(TypeRegistry& types);

// The fast transitions' types and every type below them.
void register_types_through_fasttransition(TypeRegistry& types);

}  // namespace tavo
