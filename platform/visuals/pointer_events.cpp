#include "platform/visuals/pointer_events.hpp"

namespace tavo {

// No UI element takes pointer input yet.
bool deliver_pointer_event(Engine&, const PointerEvent&) {
    return false;
}

}  // namespace tavo
