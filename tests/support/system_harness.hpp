#pragma once
// A system for tests: engine on the real content scenes and the build's archives, preferences in
// a scratch data folder, the Java bridge with the desktop host, and the captured log. The component
// types it knows are those of one folder and the folders below it: a test program links the
// harness library of its folder's level (tavo_harness_<folder>, tests/support/CMakeLists.txt).
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/desktop_host.hpp"
#include "platform/archive/scene_archives.hpp"
#include "platform/bridge/java_bridge.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/type_registry.hpp"
#include "platform/files/data_folder.hpp"
#include "platform/files/preference_store.hpp"
#include "platform/image/local_file_loader.hpp"
#include "platform/sound/sound.hpp"
#include "tests/files/temporary_folder.hpp"

namespace tavo::testing {

// The component types of the test program's level; defined by its harness library.
void register_harness_types(TypeRegistry& types);

class SystemHarness {
  public:
    // The archives the scenes name: the ones the build packs.
    static std::filesystem::path default_archives() {
        return std::filesystem::path(TAVO_BINARY_DIR) / "archives";
    }

    // `data` holds the preferences; keep it across two harnesses to model two runs.
    explicit SystemHarness(const std::filesystem::path& data, double fps = 60,
                           const std::filesystem::path& archives = default_archives())
        : engine_(std::make_unique<Engine>(options(fps))) {
        engine_->log().set_echo_to_stderr(false);
        engine_->log().add_sink([this](const std::string& line) { log_.push_back(line); });
        register_harness_types(engine_->types());
        SceneArchives::install(*engine_, archives);
        auto write_log = [engine = engine_.get()](const std::string& line) {
            engine->log().write(line);
        };
        prefs_ = std::make_shared<PreferenceStore>(data / "preferences.sqlite3", write_log);
        engine_->provide(prefs_);
        java_ = std::make_shared<bridge::JavaBridge>(write_log);
        engine_->provide(java_);
        host_ = std::make_shared<DesktopHost>(*java_, DesktopHost::Options{data, data / "gallery"});
        host_->on_toast = [this](const std::string& text) {
            std::lock_guard lock(toast_mutex_);
            toasts_.push_back(text);
        };
        engine_->provide(host_);
        engine_->provide(std::make_shared<DataFolder>(data));
        auto sound = std::make_shared<AudioSystem>(*engine_);
        LocalFileLoader::Settings loader;
        loader.sound_format = sound->format();
        engine_->provide(sound);
        engine_->provide(std::make_shared<LocalFileLoader>(loader));
    }
    ~SystemHarness() {
        java_->wait_ui_idle();
        engine_.reset();
    }

    Engine& engine() { return *engine_; }
    PreferenceStore& prefs() { return *prefs_; }
    bridge::JavaBridge& java() { return *java_; }
    DesktopHost& host() { return *host_; }
    const std::vector<std::string>& log() const { return log_; }

    bool logged(const std::string& part) const {
        for (const std::string& line : log_) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::vector<HostCall> calls_named(const std::string& name) const {
        std::vector<HostCall> found;
        for (const HostCall& call : host_->calls()) {
            if (call.name == name) {
                found.push_back(call);
            }
        }
        return found;
    }
    std::vector<std::string> toasts() {
        java_->wait_ui_idle();
        std::lock_guard lock(toast_mutex_);
        return toasts_;
    }
    // Runs frames until `done` or `limit` frames have run; answers whether it was done.
    template <class Done>
    bool run_until(Done done, int limit = 1000) {
        for (int i = 0; i < limit; ++i) {
            if (done()) {
                return true;
            }
            engine_->step();
        }
        return done();
    }
    std::string active_scene() const {
        return engine_->active_scene() ? engine_->active_scene()->name() : std::string();
    }
    void send(const std::string& object, const std::string& method, const std::string& text = {}) {
        engine_->post_message({object, method, text});
    }

  private:
    static Engine::Options options(double fps) {
        Engine::Options options;
        options.content_root = std::filesystem::path(TAVO_SOURCE_DIR) / "content";
        options.frames_per_second = fps;
        return options;
    }

    std::unique_ptr<Engine> engine_;
    std::shared_ptr<PreferenceStore> prefs_;
    std::shared_ptr<bridge::JavaBridge> java_;
    std::shared_ptr<DesktopHost> host_;
    std::vector<std::string> log_;
    std::mutex toast_mutex_;
    std::vector<std::string> toasts_;
};

}  // namespace tavo::testing
