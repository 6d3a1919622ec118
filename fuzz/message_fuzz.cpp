// Host-message delivery into the real system: an engine with every system type, launched into
// the preview scene. The first two bytes pick an object and one of the methods its components
// publish (so the fuzzer reaches every host-callable method of the scene through the
// reflection tables); the rest is the message text. A first byte of 0xff instead names object
// and method in the text ("object\nmethod\ntext"), for the paths of unknown names. Failures
// must end in the log, never a crash; after each message the preview scene is put back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/system_runtime.hpp"
#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"

namespace {

constexpr const char* preview_scene = "_PreviewScreen";

struct Target {
    std::string object;
    std::string method;
};

void collect(const tavo::GameObject& object, std::vector<Target>& targets) {
    if (!object.active_in_hierarchy()) {
        return;
    }
    for (const auto& component : object.components()) {
        for (const tavo::MethodInfo& method : component->type().methods) {
            targets.push_back({object.name(), method.name});
        }
    }
    for (const auto& child : object.children()) {
        collect(*child, targets);
    }
}

bool in_preview(tavo::Engine& engine) {
    return engine.active_scene() && engine.active_scene()->name() == preview_scene;
}

// Launched once: starting the system for every input would cost more than the message.
tavo::SystemRuntime& runtime() {
    static std::unique_ptr<tavo::SystemRuntime> made = [] {
        tavo::RuntimeOptions options;
        options.data_folder = std::filesystem::temp_directory_path() /
                              ("tavo-fuzz-messages-" + std::to_string(getpid()));
        options.content = TAVO_CONTENT_DIR;
        options.archives = TAVO_ARCHIVES_DIR;
        auto system = std::make_unique<tavo::SystemRuntime>(options);
        tavo::Engine& engine = system->engine();
        engine.log().set_echo_to_stderr(false);
        engine.load_scene("Launch");
        for (int frame = 0; frame < 600 && !in_preview(engine); ++frame) {
            engine.step();
        }
        engine.run_frames(10);
        std::fprintf(stderr, "fuzz_messages: launched into %s\n",
                     engine.active_scene() ? engine.active_scene()->name().c_str() : "nothing");
        return system;
    }();
    return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    tavo::Engine& engine = runtime().engine();
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    tavo::HostMessage message;
    if (data[0] == 0xff) {
        std::size_t first = text.find('\n');
        std::size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
        if (second == std::string::npos) {
            return 0;
        }
        message = {text.substr(0, first), text.substr(first + 1, second - first - 1),
                   text.substr(second + 1)};
    } else {
        std::vector<Target> targets;
        for (const tavo::Scene* scene : {engine.active_scene(), &engine.persistent_scene()}) {
            if (scene) {
                for (const auto& root : scene->roots()) {
                    collect(*root, targets);
                }
            }
        }
        if (targets.empty()) {
            return 0;
        }
        const Target& target = targets[((std::size_t{data[0]} << 8) | data[1]) % targets.size()];
        message = {target.object, target.method, text};
    }
    engine.post_message(std::move(message));
    engine.run_frames(3);
    if (!in_preview(engine)) {
        engine.load_scene(preview_scene);
        engine.run_frames(3);
    }
    return 0;
}
