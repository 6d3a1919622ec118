#include "cli/preview_command.hpp"

#include <charconv>
#include <chrono>
#include <iostream>
#include <thread>

#include "cli/system_runtime.hpp"
#include "platform/core/device_keys.hpp"
#include "platform/window/window.hpp"

namespace tavo {

namespace {

constexpr const char* help = R"(usage: tavo preview [OPTIONS]

Runs the system in real time from the launch scene and shows the composed screen in a window,
with sound through the audio device. Scripted, headless runs are `tavo session`.

Options:
  --data-dir DIR   preferences and the persistent folder
  --content DIR    the scenes and templates (default: the source tree's content/)
  --archives DIR   the archives the scenes name (default: the build's archives/)
  --seconds S      close after S seconds (default: when the window is closed)
)";

int usage(const std::string& message) {
    std::cerr << "tavo preview: " << message << "\nTry `tavo preview --help`.\n";
    return 2;
}

}  // namespace

int preview_command(const std::vector<std::string>& args) {
    RuntimeOptions options;
    options.clock = Clock::real_time;
    options.render_every_frame = true;
    options.content = TAVO_CONTENT_DIR;
    options.archives = TAVO_ARCHIVES_DIR;
    double seconds = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << help;
            return 0;
        }
        if (i + 1 >= args.size()) {
            return usage("unknown argument " + arg);
        }
        const std::string& value = args[++i];
        if (arg == "--data-dir") {
            options.data_folder = value;
        } else if (arg == "--content") {
            options.content = value;
        } else if (arg == "--archives") {
            options.archives = value;
        } else if (arg == "--seconds") {
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (error != std::errc() || end != value.data() + value.size() || !(seconds > 0)) {
                return usage("--seconds takes a positive number");
            }
        } else {
            return usage("unknown argument " + arg);
        }
    }
    std::string error;
    std::unique_ptr<Window> window = Window::open("Tavo", 360, 640, error);
    if (!window) {
        std::cerr << "tavo preview: " << error << '\n';
        return 1;
    }
    std::unique_ptr<SystemRuntime> runtime;
    try {
        runtime = std::make_unique<SystemRuntime>(options);
    } catch (const std::exception& failure) {
        std::cerr << "tavo preview: " << failure.what() << '\n';
        return 1;
    }
    runtime->sweep_stale_temporaries();
    Engine& engine = runtime->engine();
    auto keys = std::make_shared<DeviceKeys>(engine);
    engine.provide(keys);
    window->on_escape = [&keys] { keys->press(DeviceKey::escape); };
    if (!engine.load_scene("Launch")) {
        std::cerr << "tavo preview: the launch scene cannot be loaded\n";
        return 1;
    }
    const auto frame = std::chrono::microseconds(16667);
    auto next = std::chrono::steady_clock::now();
    while (window->pump()) {
        engine.step();
        window->show(runtime->renderer().screen());
        if (seconds > 0 && engine.time().unscaled_time >= seconds) {
            break;
        }
        next += frame;
        std::this_thread::sleep_until(next);
    }
    return 0;
}

}  // namespace tavo
