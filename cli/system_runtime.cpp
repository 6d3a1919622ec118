/*
 * Builds the engine from the options and hands it the services, then takes them down in a fixed
 * order. The order of construction follows what each part needs: the data folder before the
 * preferences and the host, the Java bridge before the host, and the sound before the loader that
 * takes over its format.
 */
#include "cli/system_runtime.hpp"

#include <charconv>

#include "cli/stale_temporaries.hpp"
#include "cli/system_types.hpp"
#include "platform/archive/scene_archives.hpp"
#include "platform/files/preference_store.hpp"
#include "platform/image/local_file_loader.hpp"
#include "platform/sound/sound.hpp"

namespace tavo {

// from_chars takes no sign or leading space for an unsigned number and reports overflow, so "-1"
// and "4294967296" give nothing. The test of end refuses "12x", where reading stops after 12.
std::optional<std::uint32_t> parse_random_seed(const std::string& text) {
    std::uint32_t seed = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return seed;
}

SystemRuntime::SystemRuntime(const RuntimeOptions& options)
    : data_(std::make_shared<DataFolder>(options.data_folder.empty() ? DataFolder::default_root()
                                                                     : options.data_folder)) {
    Engine::Options engine_options;
    engine_options.content_root = options.content;
    engine_options.frames_per_second = options.frames_per_second;
    engine_options.clock = options.clock;
    engine_options.random_seed = options.random_seed;
    engine_ = std::make_unique<Engine>(engine_options);
    Engine& engine = *engine_;
    engine.screen.width = options.screen_width;
    engine.screen.height = options.screen_height;
    register_system_types(engine.types());
    if (!options.archives.empty()) {
        SceneArchives::install(engine, options.archives);
    }

    auto write_log = [&engine](const std::string& line) { engine.log().write(line); };
    engine.provide(data_);
    engine.provide(std::make_shared<PreferenceStore>(data_->preference_file(), write_log));
    auto java = std::make_shared<bridge::JavaBridge>(write_log);
    // The plain pointers serve the accessors and are valid only as long as the engine holds the
    // service.
    java_ = java.get();
    engine.provide(java);
    DesktopHost::Options host_options{
        data_->root(), options.gallery.empty() ? data_->root() / "gallery" : options.gallery};
    auto host = std::make_shared<DesktopHost>(*java, host_options);
    host_ = host.get();
    host->on_toast = [&engine](const std::string& text) { engine.log().write("Toast: " + text); };
    engine.provide(host);
    auto sound = std::make_shared<AudioSystem>(engine);
    LocalFileLoader::Settings loader_settings;
    loader_settings.sound_format = sound->format();
    engine.provide(sound);
    engine.provide(std::make_shared<LocalFileLoader>(loader_settings));
    auto renderer = std::make_shared<SceneRenderer>(engine, options.render_every_frame);
    renderer_ = renderer.get();
    engine.provide(renderer);
}

void SystemRuntime::sweep_stale_temporaries() {
    // The gallery is taken from the host because its options already hold the default folder when
    // none was given.
    for (const std::filesystem::path& folder : {data_->root(), host_->options().gallery}) {
        tavo::sweep_stale_temporaries(folder, is_export_temporary, &engine_->log());
    }
}

SystemRuntime::~SystemRuntime() {
    // The wait must come before the reset: java_ points to a service the engine owns, and pending
    // UI work may still use the others.
    java_->wait_ui_idle();
    engine_.reset();
}

}  // namespace tavo
