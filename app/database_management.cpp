/*
 * Publishes the component through instance and turns full screen off on Awake.
 */
#include "app/database_management.hpp"

#include "platform/core/engine.hpp"

namespace tavo {

void DatabaseManagement::Awake() {
    instance = this;
    engine().screen.full_screen = false;
}

}  // namespace tavo
