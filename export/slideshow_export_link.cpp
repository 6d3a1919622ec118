/*
 * Connects the slideshow to the export scene and shortens the exported song.
 * link_slideshow_to_export fills the engine's SlideshowLinks with functions that look up the
 * recorder, the progress display and the watermark when they run, so they can be set before those
 * components exist. fill_slideshow_export_hooks works the other way and gives ApplyExportSetting
 * the slideshow's theme placement. The functions that capture `engine` hold it by reference, so it
 * must outlive them.
 */
#include "export/slideshow_export_link.hpp"

#include <exception>
#include <memory>

#include "app/show_toast.hpp"
#include "audiosync/select_music.hpp"
#include "export/apply_export_setting.hpp"
#include "export/replay_cam.hpp"
#include "platform/core/log.hpp"
#include "platform/files/data_folder.hpp"
#include "platform/sound/sound.hpp"
#include "preview/overlays.hpp"
#include "slideshow/slideshow_links.hpp"
#include "slideshow/theme_placement.hpp"

namespace tavo {

namespace {

std::string persistent_folder(Engine& engine) {
    DataFolder* folder = engine.service<DataFolder>();
    return folder ? folder->root().string() : std::string();
}

// Throws when no recorder is present, so starting or stopping a recording fails loudly; the
// progress and watermark links do nothing when their component is missing.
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
            // Total and remaining time start equal, and startCalculate is raised after both are
            // set.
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

void keep_played_part_of_song(Engine& engine) {
    ShowToast* toast = ShowToast::instance.get();
    auto* song = toast ? dynamic_cast<AudioClip*>(toast->FinalAudioClip.get()) : nullptr;
    LoadedSong& loaded = LoadedSong::of(engine);
    const double theme = ShowToast::totalThemeTime;
    // The song is cut only while it is the clip LoadedSong currently holds, because replace()
    // below acts on that holder.
    if (!song || song != loaded.current() || theme <= 0) {
        return;
    }
    std::shared_ptr<const audio::AudioClip> samples = song->data();
    if (!samples) {
        return;
    }
    // The theme's length is counted in whole seconds and it ends on its own animation event.
    constexpr double margin_seconds = 2;
    const double start = toast->AudiostartTime;
    const double segment_end = toast->AudioendTime > start ? toast->AudioendTime : song->length();
    const double end = start + theme + margin_seconds;
    const double held = samples->length_seconds();
    // With start 30, theme 15 and a segment end of 90, end is 47, so 17 seconds are kept if more
    // are held. With a segment end of 40 the song repeats within the theme and stays whole.
    if (end >= segment_end || end - start >= held) {
        return;
    }
    try {
        auto part = std::make_shared<const audio::AudioClip>(
            audio::AudioClip::decode_file(ShowToast::MovieAudioPath, samples->format(),
                                          audio::AudioClip::longest_song_seconds, {start, end}));
        // Drops this function's share of the old samples before the holder replaces the clip.
        samples.reset();
        toast->FinalAudioClip = Ref<Object>(loaded.replace(std::make_unique<AudioClip>(part)));
    } catch (const std::exception& failure) {
        log(std::string("Slideshow Export Error === the song is kept whole: ") + failure.what());
    }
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
