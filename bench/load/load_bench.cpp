// What a whole load costs: from the host's LoadWholeData to the first frame with the photo and
// the beat template in place, next to what the ffmpeg command line needs to decode the same song
// and photo; and what beat detection and the template's synchronizers cost in a frame, next to
// drawing that frame.
//
//   bench_load CONTENT ARCHIVE PREFAB PHOTO SONG [HEIC]
// Last line: load load_vs_decode=R sync_share=S load_ms=L decode_ms=D sync_us=X render_us=Y
//            update_share=U (the whole frame without drawing, over the drawing: S <= U)
//            and with HEIC: heic_vs_heif_dec=H heic_ms=A heif_dec_ms=B (the photo decoder on a
//            12-megapixel HEIC at full size, against libheif's own command line decoding it)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/export_controller.hpp"
#include "audiosync/select_music.hpp"
#include "cli/system_runtime.hpp"
#include "platform/core/json.hpp"
#include "platform/image/photo.hpp"
#include "platform/visuals/scene_renderer.hpp"
#include "preview/setting_controller.hpp"
#include "template/template_loader.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

double ffmpeg_decode_ms(const std::string& photo, const std::string& song) {
    const std::string command = "ffmpeg -v error -nostdin -i " + quoted(song) +
                                " -f null - && ffmpeg -v error -nostdin -i " + quoted(photo) +
                                " -f null -";
    Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("ffmpeg failed: " + command);
    }
    return milliseconds_since(start);
}

// libheif's command line: heif-dec, called heif-convert before libheif 1.16. It writes the
// decoded planes as they are (Y4M), so only the decoding is timed, not a picture encoder.
double heif_dec_ms(const std::string& heic, const std::string& out) {
    const std::string tool =
        std::system("command -v heif-dec >/dev/null 2>&1") == 0 ? "heif-dec" : "heif-convert";
    const std::string command = tool + " --quiet " + quoted(heic) + " " + quoted(out);
    Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("heif decoding failed: " + command);
    }
    return milliseconds_since(start);
}

double heic_ms(const std::string& heic) {
    Clock::time_point start = Clock::now();
    const tavo::PixelImage image = tavo::image::decode_photo_file(heic);
    if (static_cast<std::int64_t>(image.width) * image.height < 12'000'000) {
        throw std::runtime_error(heic + " is not a 12-megapixel picture");
    }
    return milliseconds_since(start);
}

struct Load {
    std::unique_ptr<tavo::SystemRuntime> runtime;
    std::filesystem::path data;
    double milliseconds = 0;
};

bool everything_placed() {
    auto* loader = tavo::TemplateLoader::instance.get();
    auto* controller = tavo::SettingController::instance.get();
    return loader && controller && !loader->IsDataLoading && controller->_CurrentParticle &&
           tavo::ExportController::instance->_UserImage;
}

Load whole_load(const std::string& content, const std::string& archive, const std::string& prefab,
                const std::string& photo, const std::string& song) {
    Load load;
    load.data =
        std::filesystem::temp_directory_path() / ("tavo-load-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(load.data);
    tavo::RuntimeOptions options;
    options.content = content;
    options.data_folder = load.data;
    options.archives = std::filesystem::path(archive).parent_path();  // the catalogue's too
    options.frames_per_second = 60;
    load.runtime = std::make_unique<tavo::SystemRuntime>(options);
    tavo::Engine& engine = load.runtime->engine();
    engine.log().set_echo_to_stderr(false);
    engine.load_scene("_PreviewScreen");
    engine.run_frames(2);
    tavo::Json data = {{"imagesPath", {photo}}, {"ParticleBundlePath", archive},
                       {"PrefabName", prefab},  {"SongPath", song},
                       {"AudioStartTime", "0"}, {"AudioEndTime", "180"},
                       {"CurrentSize", "0"},    {"IsVideo", "0"}};
    Clock::time_point start = Clock::now();
    engine.post_message({"TemplateLoader", "LoadWholeData", data.dump()});
    for (int frame = 0; frame < 20000 && !everything_placed(); ++frame) {
        engine.step();
    }
    if (!everything_placed()) {
        throw std::runtime_error("the load never finished");
    }
    load.runtime->renderer().render_frame();  // the first frame with everything placed
    load.milliseconds = milliseconds_since(start);
    return load;
}

// Microseconds per frame of `count` engine frames, drawing each when `draw`.
double frame_us(Load& load, int count, bool draw) {
    tavo::Engine& engine = load.runtime->engine();
    Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) {
        engine.step();
        if (draw) {
            load.runtime->renderer().render_frame();
        }
    }
    return milliseconds_since(start) * 1000 / count;
}

bool song_playing() {
    auto* music = tavo::SelectMusic::instance.get();
    return music && music->_AudioSource && music->_AudioSource->isPlaying();
}

// Switches beat detection and every synchronizer and add-in of the scene on or off.
void set_synchronizers(tavo::Engine& engine, bool on) {
    std::vector<tavo::GameObject*> stack;
    for (const auto& root : engine.active_scene()->roots()) {
        stack.push_back(root.get());
    }
    while (!stack.empty()) {
        tavo::GameObject* object = stack.back();
        stack.pop_back();
        for (const auto& component : object->components()) {
            std::string_view type = component->type().name;
            if (type.starts_with("AudioSynchronizer.") || type.starts_with("Tavo.AddIn") ||
                type.starts_with("Cadrel.AddIn") || type.ends_with("Spectrolizer")) {
                component->set_enabled(on);
            }
        }
        for (const auto& child : object->children()) {
            stack.push_back(child.get());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::cerr << "usage: bench_load CONTENT ARCHIVE PREFAB PHOTO SONG [HEIC]\n";
        return 2;
    }
    const std::string content = argv[1], archive = argv[2], prefab = argv[3], photo = argv[4],
                      song = argv[5], heic = argc == 7 ? argv[6] : "";
    try {
        // Alternating runs of the two decoders, each the median of its own.
        std::vector<double> ours, theirs;
        for (int run = 0; run < (heic.empty() ? 0 : 5); ++run) {
            theirs.push_back(heif_dec_ms(heic, heic + ".y4m"));
            ours.push_back(heic_ms(heic));
        }
        std::filesystem::remove(heic + ".y4m");
        std::vector<double> decode, loads;
        for (int run = 0; run < 3; ++run) {
            decode.push_back(ffmpeg_decode_ms(photo, song));
            Load load = whole_load(content, archive, prefab, photo, song);
            loads.push_back(load.milliseconds);
            load.runtime.reset();
            std::filesystem::remove_all(load.data);
        }
        Load load = whole_load(content, archive, prefab, photo, song);
        tavo::Engine& engine = load.runtime->engine();
        frame_us(load, 60, false);  // settle
        // Alternating rounds, the quickest of each kind: the difference is small next to
        // the noise of a single round.
        const int frames = 600;
        double with_sync = 1e30, without_sync = 1e30, drawn = 1e30;
        for (int round = 0; round < 5; ++round) {
            with_sync = std::min(with_sync, frame_us(load, frames, false));
            set_synchronizers(engine, false);
            without_sync = std::min(without_sync, frame_us(load, frames, false));
            set_synchronizers(engine, true);
        }
        for (int round = 0; round < 3; ++round) {
            drawn = std::min(drawn, frame_us(load, 60, true));
        }
        std::fprintf(stderr, "time scale %.2f, song playing %d\n", engine.time().time_scale,
                     song_playing() ? 1 : 0);
        double render = drawn - with_sync;
        double sync = std::max(0.0, with_sync - without_sync);
        std::fprintf(stderr, "frame with synchronizers %.1f us, without %.1f us, drawn %.1f us\n",
                     with_sync, without_sync, drawn);
        load.runtime.reset();
        std::filesystem::remove_all(load.data);

        double load_ms = median(loads), decode_ms = median(decode);
        // update_share bounds sync_share from above: the whole frame without drawing.
        std::printf(
            "load load_vs_decode=%.3f sync_share=%.4f load_ms=%.1f decode_ms=%.1f "
            "sync_us=%.1f render_us=%.1f update_share=%.4f",
            load_ms / decode_ms, sync / render, load_ms, decode_ms, sync, render,
            with_sync / render);
        if (!heic.empty()) {
            std::printf(" heic_vs_heif_dec=%.3f heic_ms=%.1f heif_dec_ms=%.1f",
                        median(ours) / median(theirs), median(ours), median(theirs));
        }
        std::printf("\n");
    } catch (const std::exception& failure) {
        std::cerr << "bench_load: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
