/*
 * Forwards a component's lifecycle to the current engine, which holds the task list, the update
 * lists and the hook calls. The destructor and set_enabled do without an engine, but engine() and
 * the task methods need a current one.
 */
#include "platform/core/component.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"

namespace tavo {

Component::~Component() {
    if (Engine* engine = Engine::current()) {
        engine->forget(*this);
    }
}

Engine& Component::engine() const {
    return *Engine::current();
}

void Component::set_enabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    if (Engine* engine = Engine::current()) {
        engine->enabled_changed(*this);
    }
}

bool Component::active_and_enabled() const {
    // The owner is tested before use because a component has none until it is attached.
    return enabled_ && alive() && owner_ && owner_->active_in_hierarchy();
}

void Component::start_task(const std::string& name, Task task) {
    engine().start_task(*this, name, std::move(task));
}

void Component::stop_task(const std::string& name) {
    engine().stop_task(*this, name);
}

void Component::stop_all_tasks() {
    engine().stop_all_tasks(*this);
}

}  // namespace tavo
