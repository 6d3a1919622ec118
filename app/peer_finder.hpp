#pragma once
// A component of a higher folder seen through an interface that a lower folder owns, so that
// lower code reaches the live component without including it. The implementation's file holds
// one `PeerOf` static, which points the finder at the implementation's `instance` when the
// program starts; without one `find_peer` answers null, as for a scene without that component.
#include "platform/core/object.hpp"

namespace tavo {

template <class Interface>
struct PeerFinder {
    static inline Interface* (*find)() = nullptr;
};

template <class Interface, class Implementation>
struct PeerOf {
    PeerOf() {
        PeerFinder<Interface>::find = []() -> Interface* { return Implementation::instance.get(); };
    }
};

template <class Interface>
Interface* find_peer() {
    return PeerFinder<Interface>::find ? PeerFinder<Interface>::find() : nullptr;
}

// The live one; when there is none it reads as a missing reference, as an absent handle does.
template <class Interface>
Interface& peer() {
    if (Interface* found = find_peer<Interface>()) {
        return *found;
    }
    throw MissingReference("The object you want to use is missing or has been destroyed.");
}

}  // namespace tavo
