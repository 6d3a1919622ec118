/*
 * Starts the recording of a photo slideshow and handles the end of a movie theme.
 * SlideshowDataExport prepares time scale, screen and output texture, waits a moment, then places
 * the theme and calls the recorder, progress and watermark links. StopCapturing receives the
 * theme's closing animation event and either freezes the preview or stops the recorder, depending
 * on the scene. The song's path comes from ShowToast::MovieAudioPath, which the music loader must
 * have filled before.
 */
#include "slideshow/slideshow_data_export.hpp"

#include "app/show_toast.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "slideshow/music_select_from_sdcard.hpp"
#include "slideshow/slideshow_links.hpp"
#include "slideshow/theme_placement.hpp"
#include "template/texture_add.hpp"

namespace tavo {

void SlideshowDataExport::describe(Describer<SlideshowDataExport>& d) {
    d.TAVO_FIELD(MainLoader, "progress indicator shown while recording");
}

void SlideshowDataExport::Awake() {
    instance = this;
}

void SlideshowDataExport::OnDestroy() {
    if (instance.get() == this) {
        instance.reset();
    }
}

void SlideshowDataExport::Start() {
    instance = this;
    // stopCaptur leaves the time scale at 0 when a theme ends in the preview, so it has to be put
    // back before the theme can play again.
    engine().set_time_scale(1);
    engine().screen.sleep_timeout = Screen::never_sleep;
    if (TextureAdd* textures = TextureAdd::instance.get()) {
        textures->PointFinalOutputAtStretcher();
    } else {
        log("Slideshow Export Error === no export textures in this scene");
    }
    ShowToast* toast = ShowToast::instance.get();
    if (toast && toast->isPhotoSlideshow) {
        start_task("SlideshowDataExport", start_after_a_moment());
    }
}

Task SlideshowDataExport::start_after_a_moment() {
    co_await wait_seconds(0.3);
    // Nothing waits between placing the theme and the calls below, so theme, recorder and progress
    // start in the same frame.
    place_shown_theme(engine(), "Slideshow Export Error === ");
    if (GameObject* loader = MainLoader.get()) {
        loader->set_active(true);
    }
    SlideshowLinks& links = SlideshowLinks::of(engine());
    if (links.start_recording) {
        links.start_recording(ShowToast::MovieAudioPath);
    }
    if (links.start_progress) {
        links.start_progress(static_cast<float>(ShowToast::totalThemeTime));
    }
    if (links.place_watermark) {
        links.place_watermark("TopRandom");
    }
}

// ---- the end of a movie theme ------------------------------------------------------------

void StopCapturing::describe(Describer<StopCapturing>& d) {
    d.method("stopCaptur", &StopCapturing::stopCaptur,
             "animation event at a movie theme's end: the recording stops");
}

void StopCapturing::Awake() {
    instance = this;
}

void StopCapturing::OnDestroy() {
    if (instance.get() == this) {
        instance.reset();
    }
}

void StopCapturing::stopCaptur() {
    SlideshowLinks& links = SlideshowLinks::of(engine());
    if (in_preview_scene(engine())) {
        try {
            // The stopped time scale also holds the song's count in MusicSelectFromSDCard::Update,
            // which would otherwise reach the trim's end and start the music again.
            engine().set_time_scale(0);
            if (AudioSource* music = MusicSelectFromSDCard::player()) {
                music->Stop();
            }
            if (GameObject* replay = links.replay_button ? links.replay_button() : nullptr) {
                replay->set_active(true);
            }
        } catch (const std::exception& failure) {
            log(std::string("Error In Theme End === ") + failure.what());
        }
        return;
    }
    try {
        // The link is empty when no recorder has filled it; the throw turns that into a readable
        // log line.
        if (!links.stop_recording) {
            throw std::runtime_error("no recorder in this scene");
        }
        links.stop_recording();
    } catch (const std::exception& failure) {
        log(std::string("Error In Stop Recording === ") + failure.what());
    }
}

}  // namespace tavo
