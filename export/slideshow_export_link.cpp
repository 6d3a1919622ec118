#include "export/slideshow_export_link.hpp"

#include "app/show_toast.hpp"
#include "export/apply_export_setting.hpp"
#include "export/replay_cam.hpp"
#include "platform/files/data_folder.hpp"
#include "preview/overlays.hpp"
#include "slideshow/slideshow_links.hpp"
#include "slideshow/theme_placement.hpp"

namespace tavo {

namespace {

std::string persistent_folder(Engine& engine) {
    DataFolder* folder = engine.service<DataFolder>();
    return folder ? folder->root().string() : std::string();
}

ReplayCam& recorder() {
    if (ReplayCam* found = ReplayCam::instance.get()) {
        return *found;
    }
    throw MissingReference("the recorder is not in this scene");
}

}  // namespace

void link_slideshow_to_export(Engine& engine) {
    SlideshowLinks& links = SlideshowLinks::of(engine);
    links.start_recording = [&engine](const std::string& audio_path) {
        recorder().StartRecording(audio_path, persistent_folder(engine));
    };
    links.stop_recording = [&engine] {
        ReplayCam& cam = recorder();
        std::string song = ShowToast::instance ? ShowToast::instance->AudioPath : std::string();
        cam.StopRecording(song, persistent_folder(engine), cam.CurrentFileName);
    };
    links.start_progress = [](float seconds) {
        if (ApplyExportSetting* exporter = ApplyExportSetting::instance.get()) {
            exporter->TotalLength = exporter->CurrentTime = seconds;
            exporter->startCalculate = true;
        }
    };
    links.place_watermark = [](const std::string& position) {
        if (WaterMark* mark = WaterMark::instance.get()) {
            mark->SetWaterMark(position);
        }
    };
}

void fill_slideshow_export_hooks() {
    ApplyExportSetting::copy_slideshow_theme = [](Object& theme, Scene&) -> GameObject* {
        Engine* running = Engine::current();
        return running ? place_theme(*running, &theme, "Slideshow Export Error === ") : nullptr;
    };
    ApplyExportSetting::show_slideshow_variant = [](GameObject& copy, int variant) {
        show_theme_variant(copy, variant);
    };
}

}  // namespace tavo
