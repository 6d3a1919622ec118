#pragma once
// An engine at a fixed frame rate with objects in its lasting scene, and the shared spectrum
// value driven directly, one value per frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audiosync/spectrolizer.hpp"
#include "platform/core/engine.hpp"

namespace tavo::testing {

class SyncWorld {
  public:
    explicit SyncWorld(double fps = 60) : engine_(options(fps)) {
        engine_.log().set_echo_to_stderr(false);
        engine_.log().add_sink([this](const std::string& line) { log_.push_back(line); });
        Spectrolizer::spectrumValue(0);
    }

    Engine& engine() { return engine_; }
    const std::vector<std::string>& log() const { return log_; }
    GameObject& object(const std::string& name) {
        return engine_.persistent_scene().create_object(name);
    }
    // One frame that sees this spectrum value.
    void frame(float spectrum) {
        Spectrolizer::spectrumValue(spectrum);
        engine_.step();
    }

  private:
    static Engine::Options options(double fps) {
        Engine::Options options;
        options.frames_per_second = fps;
        return options;
    }
    Engine engine_;
    std::vector<std::string> log_;
};

}  // namespace tavo::testing
