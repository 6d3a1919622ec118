#pragma once
// The whole system on the desktop: the engine with every type of the system, and the services a
// phone would give it (preferences, the Java bridge with the stand-in host, sound, the
// local-file loader, the renderer), set up the same way for every command.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "host/desktop_host.hpp"
#include "platform/bridge/java_bridge.hpp"
#include "platform/core/engine.hpp"
#include "platform/files/data_folder.hpp"
#include "platform/visuals/scene_renderer.hpp"

namespace tavo {

struct RuntimeOptions {
    Clock clock = Clock::fixed_step;
    double frames_per_second = 60;
    int screen_width = 720;
    int screen_height = 1280;
    std::filesystem::path data_folder;  // empty: the desktop's default
    std::filesystem::path gallery;      // empty: <data folder>/gallery
    std::filesystem::path content;
    // Where the archives that scenes name ("NAME:kind/name") are found; empty: nowhere.
    std::filesystem::path archives;
    bool render_every_frame = false;  // headless runs draw only when asked
    // Seed of the engine's random choices (which watermark mark shows); none: fresh each run.
    std::optional<std::uint32_t> random_seed;
};

// The value of `--seed`: a whole number from 0 to 4294967295; none for anything else.
std::optional<std::uint32_t> parse_random_seed(const std::string& text);

class SystemRuntime {
  public:
    // Throws std::runtime_error (DataFolderError) when the data folder cannot be used.
    explicit SystemRuntime(const RuntimeOptions& options);
    ~SystemRuntime();
    SystemRuntime(const SystemRuntime&) = delete;
    SystemRuntime& operator=(const SystemRuntime&) = delete;

    // Removes what runs killed before they could clean up left in the data folder and the
    // gallery (each file logged); call it once the log goes where the command wants it.
    void sweep_stale_temporaries();

    Engine& engine() { return *engine_; }
    DesktopHost& host() { return *host_; }
    bridge::JavaBridge& java() { return *java_; }
    SceneRenderer& renderer() { return *renderer_; }
    const DataFolder& data() const { return *data_; }

  private:
    std::shared_ptr<DataFolder> data_;
    std::unique_ptr<Engine> engine_;  // owns the services below
    DesktopHost* host_ = nullptr;
    bridge::JavaBridge* java_ = nullptr;
    SceneRenderer* renderer_ = nullptr;
};

}  // namespace tavo
