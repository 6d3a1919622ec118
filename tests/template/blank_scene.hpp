/*
 * Builds a running engine around an empty scene, steps it once and then adds an ExportController.
 * A test attaches its own components through object() or component() and calls step() to give them
 * their frames. "Other" is registered alongside so that a test can leave the blank scene.
 */
#pragma once
// A whole system on an empty scene with the state record, for components built in the test.
#include <string>

#include "app/export_controller.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo::testing {

class BlankScene {
  public:
    explicit BlankScene(int screen_width = 720, int screen_height = 1280) : system(data.path()) {
        system.engine().screen.width = screen_width;
        system.engine().screen.height = screen_height;
        system.engine().register_scene("Blank", Json{{"objects", Json::array()}});
        system.engine().register_scene("Other", Json{{"objects", Json::array()}});
        system.engine().load_scene("Blank");
        system.engine().step();
        object("State").add_component<ExportController>();
    }

    GameObject& object(const std::string& name, GameObject* parent = nullptr) {
        GameObject& made = system.engine().active_scene()->create_object(name);
        if (parent) {
            made.set_parent(parent);
        }
        return made;
    }
    template <class T>
    T& component(const std::string& name, GameObject* parent = nullptr) {
        return *object(name, parent).add_component<T>();
    }
    ExportController& state() { return *ExportController::instance; }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            system.engine().step();
        }
    }

    // Declared before system because members are built in this order and system takes data.path();
    // destruction runs in reverse, so the folder outlives the system using it.
    TemporaryFolder data;
    SystemHarness system;
};

}  // namespace tavo::testing
