/*
 * Keeps the slideshow's texts in step between the theme on screen and the host's text dialog. On
 * request, send_texts_to_host reads the labels into the shared moviedata and sends it as JSON; the
 * host's answer arrives in EditText, which rebuilds the theme and writes the edited texts into the
 * new copy. Names are matched by position alone, so both directions must walk the labels in the
 * same order. The photos and texts are static and outlive the component, while the music player
 * and the shown theme are reached through their own shared instances.
 */
#include "slideshow/video_maker_data.hpp"

#include <chrono>
#include <ctime>

#include "app/android_host.hpp"
#include "app/preferences.hpp"
#include "app/show_toast.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "slideshow/bw_theme_image_loop.hpp"
#include "slideshow/load_slideshow.hpp"
#include "slideshow/music_select_from_sdcard.hpp"
#include "slideshow/theme_placement.hpp"
#include "slideshow/video_image_loop.hpp"

namespace tavo {

void moviedetails::describe(Describer<moviedetails>& d) {
    d.TAVO_FIELD(Bdate, "day of the month the theme's day texts show (\"0\": today's)")
        .TAVO_FIELD(Bmonth,
                    "month the theme's month texts show, a name or a number (\"0\": today's)")
        .TAVO_FIELD(data, "the name texts, one per text of the theme in its order");
}

CalendarDay CalendarDay::today() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    // tm_mon counts from 0, so March arrives as 2 and leaves as 3.
    return {local.tm_mday, local.tm_mon + 1};
}

void VideoMakerData::describe(Describer<VideoMakerData>& d) {
    using V = VideoMakerData;
    d.TAVO_SHARED_FIELD(Card_GetImages, "the slideshow's photos in payload order")
        .TAVO_FIELD(MovieSplitPath, "the photo payload, split at \"?\"")
        .TAVO_SHARED_FIELD(moviedata, "the movie texts: names, day and month")
        .TAVO_FIELD(blackWhiteToggleButton, "the black/white variant toggle")
        .TAVO_FIELD(ResetSound, "the movie themes' reset-sound button")
        .TAVO_FIELD(GridResetSoundBtn, "the story themes' reset-sound button")
        .TAVO_FIELD(FullMonth, "month names, January first")
        .method("PhotoSlideshowThemeDataEdit", &V::PhotoSlideshowThemeDataEdit,
                "asks the host to open its editor on the theme's texts", "ignored")
        .method("EditText", &V::EditText, "the edited slideshow texts (names, day, month)",
                "Quillon.moviedetails")
        .method("pauseSound", &V::pauseSound, "pauses the slideshow's song")
        .method("ResetSoundAndTheme", &V::ResetSoundAndTheme,
                "leaves the slideshow: its song stops and its theme goes");
}

void VideoMakerData::Awake() {
    // The first component keeps the instance; a later one doesn't replace it, though it can still
    // reset the shared texts below.
    if (!instance) {
        instance = this;
    }
    // A return from a recording keeps the texts the user gave; otherwise they start afresh.
    if (Preferences::GetInt("BackFromRecording", 0) == 0) {
        InitilizeMovieData();
    }
}

void VideoMakerData::Start() {
    for (const Ref<GameObject>& button : {ResetSound, GridResetSoundBtn}) {
        if (GameObject* shown = button.get()) {
            shown->set_active(false);
        }
    }
}

void VideoMakerData::OnDestroy() {
    if (instance.get() == this) {
        instance.reset();
    }
}

std::string VideoMakerData::month_name(int month) const {
    if (month < 1 || static_cast<std::size_t>(month) > FullMonth.size()) {
        return {};
    }
    return FullMonth[static_cast<std::size_t>(month - 1)];
}

void VideoMakerData::InitilizeMovieData() {
    CalendarDay today = CalendarDay::today();
    // Drops the names as well, so a theme started afterwards shows its own until the user edits
    // them.
    moviedata = moviedetails{};
    moviedata.Bdate = std::to_string(today.day);
    moviedata.Bmonth = month_name(today.month);
}

// ---- the host's text dialog ----------------------------------------------------------------

void VideoMakerData::PhotoSlideshowThemeDataEdit(const std::string&) {
    start_task("PhotoSlideshowThemeDataEdit", send_texts_to_host());
}

namespace {

// Skips absent labels, so positions count only the present ones. EditText builds its name list the
// same way, which keeps entry i on the same label.
std::vector<std::string> texts_of(const std::vector<Ref<Text>>& labels) {
    std::vector<std::string> shown;
    for (const Ref<Text>& label : labels) {
        if (Text* each = label.get()) {
            shown.push_back(each->text);
        }
    }
    return shown;
}

}  // namespace

// Rebuilds moviedata from what the theme shows, with a story theme taking precedence over a movie
// theme. Only name texts count as editable: a movie theme with just day or month texts still gets
// the "NoEditableTextPanel" call.
Task VideoMakerData::send_texts_to_host() {
    co_await next_frame();
    // A story theme sets no day or month, so its record goes out with "0" for both.
    moviedata = moviedetails{};
    int count = 0;
    BWThemeImageLoop* story = BWThemeImageLoop::instance.get();
    VideoImageLoop* movie = VideoImageLoop::instance.get();
    if (story) {
        try {
            if (!story->ThemeText.empty()) {
                for (Text* label : story->shown_texts()) {
                    moviedata.data.push_back(label->text);
                }
                count = static_cast<int>(moviedata.data.size());
            }
        } catch (const std::exception& failure) {
            log(std::string("Error In Theme Texts === ") + failure.what());
        }
    } else if (movie) {
        // With several day labels the last present one wins; the same goes for the months.
        for (const Ref<Text>& day : movie->Date_Bday_video) {
            if (Text* each = day.get()) {
                moviedata.Bdate = each->text;
            }
        }
        for (const Ref<Text>& month : movie->Month_Bday_video) {
            if (Text* each = month.get()) {
                moviedata.Bmonth = each->text;
            }
        }
        moviedata.data = texts_of(movie->YourName_BDay_video);
        count = static_cast<int>(moviedata.data.size());
    }
    std::string json;
    try {
        json = write_record(moviedata);
    } catch (const std::exception&) {
        // The host is still called, with an empty string, when the record can't be written.
        json.clear();
    }
    try {
        if (count >= 1) {
            AndroidHost::Call("SetTextData", {json});
        } else {
            AndroidHost::Call("NoEditableTextPanel", {""});
        }
    } catch (const std::exception& failure) {
        log(std::string("Error In Text Panel === ") + failure.what());
    }
    co_await next_frame();
}

// Applies the host's edited texts. The order matters: parse before touching anything, stop the
// song, replace the theme, restart the song with the new copy, and only then write the labels,
// since the old ones went with the old theme.
void VideoMakerData::EditText(const std::string& json) {
    std::string error;
    std::optional<moviedetails> edited = parse_record<moviedetails>(json, &error);
    if (!edited) {
        // The theme and its texts stay as they are.
        log("Error In Edit Text === " + error);
        return;
    }
    LoadSlideshow* loader = LoadSlideshow::instance.get();
    if (loader) {
        loader->loaderEnable();
    }
    try {
        if (AudioSource* music = MusicSelectFromSDCard::player()) {
            music->Stop();
        }
    } catch (const std::exception& failure) {
        log(std::string("Error In Stop Music === ") + failure.what());
    }
    // Removal comes first because place_shown_theme overwrites showPreview, and the old copy could
    // then no longer be found to destroy.
    remove_shown_theme(engine(), "Error In Remove Theme === ");
    place_shown_theme(engine(), "Error In Theme Rebuild === ");
    try {
        if (AudioSource* music = MusicSelectFromSDCard::player()) {
            music->Play();
        }
    } catch (const std::exception& failure) {
        log(std::string("Error In Play Music === ") + failure.what());
    }
    // Kept in the shared record as well as in the labels, because a movie theme's write_texts
    // reads it when it starts.
    moviedata = *edited;
    // Texts without an entry (a shorter list than the theme has) keep what they show.
    auto write_names = [&](const std::vector<Text*>& labels) {
        for (std::size_t i = 0; i < labels.size() && i < moviedata.data.size(); ++i) {
            labels[i]->text = moviedata.data[i];
        }
    };
    // Looks the theme up through showPreview, which holds the copy just placed, or null if placing
    // failed; the texts are then kept in moviedata alone.
    GameObject* shown = ShowToast::instance ? ShowToast::instance->showPreview.get() : nullptr;
    if (BWThemeImageLoop* story = BWThemeImageLoop::of(shown)) {
        write_names(story->shown_texts());
    } else if (VideoImageLoop* movie = shown ? shown->get_component<VideoImageLoop>() : nullptr) {
        std::vector<Text*> names;
        for (const Ref<Text>& label : movie->YourName_BDay_video) {
            if (Text* each = label.get()) {
                names.push_back(each);
            }
        }
        write_names(names);
        for (const Ref<Text>& day : movie->Date_Bday_video) {
            if (Text* each = day.get()) {
                each->text = moviedata.Bdate;
            }
        }
        for (const Ref<Text>& month : movie->Month_Bday_video) {
            if (Text* each = month.get()) {
                each->text = moviedata.Bmonth;
            }
        }
    }
    if (loader) {
        loader->LoaderDisable();
    }
}

// Stops the song rather than pausing it; in this class only EditText plays it again.
void VideoMakerData::pauseSound() {
    try {
        if (AudioSource* music = MusicSelectFromSDCard::player()) {
            music->Stop();
        }
    } catch (const std::exception& failure) {
        log(std::string("Error In Pause Sound === ") + failure.what());
    }
}

// Returns the screen to its state outside the slideshow. Unlike pauseSound it also disables the
// player, and it clears isPhotoSlideshow before the theme goes.
void VideoMakerData::ResetSoundAndTheme() {
    for (const Ref<GameObject>& button : {ResetSound, GridResetSoundBtn}) {
        if (GameObject* shown = button.get()) {
            shown->set_active(false);
        }
    }
    if (Toggle* toggle = blackWhiteToggleButton.get()) {
        toggle->game_object().set_active(false);
    }
    if (AudioSource* music = MusicSelectFromSDCard::player()) {
        music->Stop();
        music->set_enabled(false);
    }
    if (ShowToast::instance) {
        ShowToast::instance->isPhotoSlideshow = false;
    }
    remove_shown_theme(engine(), "Error In Remove Theme === ");
}

}  // namespace tavo
