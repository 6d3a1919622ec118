/*
 * Registers the fast-transition components, TransitionLoader and ApplyFastTransition; the second
 * function registers the audiosync chain first, so one call covers both layers.
 */
#include "fasttransition/fasttransition_types.hpp"

#include "audiosync/audiosync_types.hpp"
#include "fasttransition/apply_fast_transition.hpp"
#include "fasttransition/transition_loader.hpp"
#include "platform/core/type_registry.hpp"

namespace tavo {

void register_fasttransition_types(TypeRegistry& types) {
    types.add<TransitionLoader>();
    types.add<ApplyFastTransition>();
}

void register_types_through_fasttransition(TypeRegistry& types) {
    register_types_through_audiosync(types);
    register_fasttransition_types(types);
}

}  // namespace tavo
