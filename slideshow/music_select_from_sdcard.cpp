/*
 * Loads one song file into the slideshow's player and loops it between a trim start and end.
 * LoadMovieMusic and GetSelectedMusicPath each store a path in moviemusicDir and start a task;
 * both tasks decode through read_song, hand the clip to the player and call PlayAudio. Path, trim
 * and finished clip pass through the ShowToast record, so the trim has to stand there before a
 * task reads it. From then on Update counts the position and calls PlayAudio again at the end.
 */
#include "slideshow/music_select_from_sdcard.hpp"

#include <filesystem>

#include "app/numbers.hpp"
#include "app/show_toast.hpp"
#include "audiosync/select_music.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/loading/file_requests.hpp"
#include "slideshow/load_slideshow.hpp"
#include "slideshow/slideshow_links.hpp"
#include "slideshow/theme_placement.hpp"
#include "template/payload_forms.hpp"

namespace tavo {

void MusicSelectFromSDCard::describe(Describer<MusicSelectFromSDCard>& d) {
    using M = MusicSelectFromSDCard;
    d.TAVO_FIELD(MovieMusicSource, "the slideshow's song player")
        .TAVO_FIELD(MoviemusicClips, "the slideshow's decoded song")
        .TAVO_FIELD(moviemusicDir, "file path of the song being loaded")
        .TAVO_FIELD(isSoundPlaying, "the watch for the song's end time runs")
        .TAVO_FIELD(CurrentSoundTime,
                    "the song's position, counted in frame time from the trim's start, seconds")
        .method("GetSelectedMusicPath", &M::GetSelectedMusicPath, "replaces the slideshow's song",
                "path or path?start?end (seconds)");
}

void MusicSelectFromSDCard::Awake() {
    // The first component to wake keeps the instance, and only the one that holds it clears it in
    // OnDestroy, so the end of a second one leaves the pointer alone.
    if (!instance) {
        instance = this;
    }
}

void MusicSelectFromSDCard::OnDestroy() {
    if (instance.get() == this) {
        instance.reset();
    }
}

AudioSource* MusicSelectFromSDCard::player() {
    MusicSelectFromSDCard* music = instance.get();
    return music ? music->MovieMusicSource.get() : nullptr;
}

// ---- the theme's music -----------------------------------------------------------------------

void MusicSelectFromSDCard::LoadMovieMusic() {
    ShowToast* toast = ShowToast::instance.get();
    if (!toast) {
        return;
    }
    moviemusicDir = toast->AudioPath;
    toast->SDCardorDefalt = "1";
    LoadSlideshow* loader = LoadSlideshow::instance.get();
    // Exactly four entries in themeVal, or no loader at all, mean that the file plays in full;
    // with any other count the trim already in the record applies.
    bool whole_song = !loader || loader->themeVal.size() == 4;
    start_task("LoadMovieMusic", load_theme_music(whole_song));
}

// Hands the result back through clip, which points at a local of the awaiting task. On failure it
// is never assigned, so the caller's null stays and tells it that nothing was loaded.
Task MusicSelectFromSDCard::read_song(bool whole_song, Ref<AudioClip>* clip) {
    if (!std::filesystem::exists(moviemusicDir)) {
        log("Slideshow song not found === " + moviemusicDir);
    }
    audio::AudioSpan span;
    ShowToast* toast = ShowToast::instance.get();
    if (!whole_song && toast) {
        span = {toast->AudiostartTime, toast->AudioendTime};
    }
    LocalFileRequest request = request_sound(engine(), "file://" + moviemusicDir, span);
    co_await wait_until([request] { return request.done(); });
    std::unique_ptr<AudioClip> loaded = clip_from(request);
    if (!loaded) {
        log("Error In Load Sound === " + request.error());
        co_return;
    }
    *clip = LoadedSong::of(engine()).replace(std::move(loaded));
}

namespace {

void hide_loading_panel(Engine& engine) {
    SlideshowLinks& links = SlideshowLinks::of(engine);
    if (GameObject* panel = links.loading_panel ? links.loading_panel() : nullptr) {
        panel->set_active(false);
    }
}

}  // namespace

Task MusicSelectFromSDCard::load_theme_music(bool whole_song) {
    Ref<AudioClip> clip;
    co_await read_song(whole_song, &clip);
    // The record is fetched anew because frames can pass while the song decodes, and it may be
    // gone by then.
    ShowToast* toast = ShowToast::instance.get();
    if (!clip || !toast) {
        // Nothing plays; the panel does not stay up for a song that will not come.
        hide_loading_panel(engine());
        co_return;
    }
    MoviemusicClips = clip;
    if (AudioSource* source = MovieMusicSource.get()) {
        source->clip = clip;
    }
    // A full song brings no trim, so its length becomes one: a 12.5 second clip gives 0 to 12.5.
    // This has to precede PlayAudio, which starts at AudiostartTime.
    if (whole_song) {
        toast->AudiostartTime = 0;
        toast->AudioendTime = clip->length();
    }
    toast->FinalAudioClip = Ref<Object>(clip.get());
    ShowToast::MovieAudioPath = moviemusicDir;
    // An exception from the player is only logged, so the panel is still hidden afterwards.
    try {
        PlayAudio();
    } catch (const std::exception& failure) {
        log(std::string("Error In Play Sound === ") + failure.what());
    }
    hide_loading_panel(engine());
}

// ---- another song ----------------------------------------------------------------------------

void MusicSelectFromSDCard::GetSelectedMusicPath(const std::string& musicPath) {
    std::vector<std::string> parts = split_fields(musicPath);
    std::optional<float> start = parts.size() == 3 ? parse_float(parts[1]) : std::nullopt;
    std::optional<float> end = parts.size() == 3 ? parse_float(parts[2]) : std::nullopt;
    // Tested before anything is stopped or removed. "song.mp3?10?25" gives a trim of 10 to 25,
    // while "song.mp3?25?25" is refused because the end has to lie after the start.
    if (!start || !end || *end <= *start || parts[0].empty()) {
        // The song and the theme stay as they are.
        log("Error In Select Music === expected path?start?end in seconds, got \"" + musicPath +
            "\"");
        return;
    }
    SlideshowLinks& links = SlideshowLinks::of(engine());
    if (links.stop_seek_bar) {
        links.stop_seek_bar();
    }
    if (GameObject* panel = links.loading_panel ? links.loading_panel() : nullptr) {
        panel->set_active(true);
    }
    if (LoadSlideshow* loader = LoadSlideshow::instance.get()) {
        loader->loaderEnable();
    }
    remove_shown_theme(engine(), "Error In Remove Theme === ");
    if (AudioSource* source = MovieMusicSource.get()) {
        source->Stop();
    }
    ShowToast* toast = ShowToast::instance.get();
    if (!toast) {
        return;
    }
    toast->AudioPath = parts[0];
    toast->AudiostartTime = *start;
    toast->AudioendTime = *end;
    moviemusicDir = toast->AudioPath;
    toast->SDCardorDefalt = "1";
    start_task("LoadChosenMusic", load_chosen_music());
}

// Unlike load_theme_music, this goes on after a failed load, because GetSelectedMusicPath has
// removed the theme and it has to return either way. The trim was stored there too and is left
// unchanged.
Task MusicSelectFromSDCard::load_chosen_music() {
    Ref<AudioClip> clip;
    co_await read_song(false, &clip);
    ShowToast* toast = ShowToast::instance.get();
    if (clip && toast) {
        MoviemusicClips = clip;
        if (AudioSource* source = MovieMusicSource.get()) {
            source->clip = clip;
        }
        toast->FinalAudioClip = Ref<Object>(clip.get());
        ShowToast::MovieAudioPath = moviemusicDir;
        try {
            PlayAudio();
        } catch (const std::exception& failure) {
            log(std::string("Error In Play Sound === ") + failure.what());
        }
    }
    // The theme comes back (silent when the song failed) and the panel goes.
    place_shown_theme(engine(), "Error In Theme Rebuild === ");
    if (LoadSlideshow* loader = LoadSlideshow::instance.get()) {
        loader->LoaderDisable();
    }
}

// ---- playing ---------------------------------------------------------------------------------

void MusicSelectFromSDCard::PlayAudio() {
    ShowToast* toast = ShowToast::instance.get();
    float start = toast ? toast->AudiostartTime : 0;
    if (AudioSource* source = MovieMusicSource.get()) {
        source->Stop();
        source->set_time(start);
        source->mute = false;
        source->Play();
    }
    // The count starts at the same point as the song, so that Update can compare it with the
    // trim's end. It runs even when there is no player.
    isSoundPlaying = true;
    CurrentSoundTime = start;
}

void MusicSelectFromSDCard::Update() {
    if (!isSoundPlaying) {
        return;
    }
    ShowToast* toast = ShowToast::instance.get();
    float end = toast ? toast->AudioendTime : 0;
    // With a trim of 10 to 25 the count climbs from 10, and the song restarts in the first frame
    // that finds it at 25 or more, after about 15 seconds of frame time.
    if (CurrentSoundTime >= end) {
        isSoundPlaying = false;
        PlayAudio();
    } else {
        CurrentSoundTime += engine().time().delta_time;
    }
}

}  // namespace tavo
