#pragma once
// A quick look at a fixture: an object tree as JSON, drawn through its cameras and canvases
// into a PNG file of the given size.
#include <filesystem>
#include <string>

#include "platform/core/engine.hpp"
#include "platform/particles/particle_system.hpp"
#include "platform/visuals/scene_renderer.hpp"
#include "platform/visuals/visual_types.hpp"

namespace tavo::testing {

// Runs the tree for `frames` frames first (particles need a moment). False with `error` set
// when the tree cannot be read or the file cannot be written.
inline bool render_tree_to_png(const std::string& tree_json, int width, int height,
                               const std::filesystem::path& png, std::string& error,
                               int frames = 1) {
    Engine engine(Engine::Options{});
    engine.log().set_echo_to_stderr(false);
    engine.log().add_sink([&error](const std::string& line) { error += line + "\n"; });
    register_visual_types(engine.types());
    engine.types().add<ParticleSystem>();
    engine.screen.width = width;
    engine.screen.height = height;
    Json tree = Json::parse(tree_json, nullptr, false);
    if (tree.is_discarded()) {
        error = "not JSON";
        return false;
    }
    engine.register_scene("Fixture", std::move(tree));
    if (!engine.load_scene("Fixture")) {
        return false;
    }
    engine.run_frames(static_cast<std::uint64_t>(std::max(frames, 1)));
    if (!engine.active_scene() || engine.active_scene()->name() != "Fixture") {
        return false;
    }
    SceneRenderer renderer(engine, false, 1);
    return renderer.write_screenshot(png);
}

}  // namespace tavo::testing
