/*
 * Runs a story theme from its start to its end. On start it adds up the clip lengths of the shown
 * variant, writes the movie texts and photos into that variant and starts the seek bar with the
 * total. ShowToast's videoSizeNumber picks the variant, so it has to be right before Start runs.
 * The animation event at the last keyframe goes through StopGridTheme to the loop, which freezes
 * time in the preview scene and stops the recording elsewhere.
 */
#include "slideshow/bw_theme_image_loop.hpp"

#include <cmath>

#include "app/export_controller.hpp"
#include "app/show_toast.hpp"
#include "audiosync/select_music.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "slideshow/music_select_from_sdcard.hpp"
#include "slideshow/slideshow_links.hpp"
#include "slideshow/theme_placement.hpp"
#include "slideshow/video_maker_data.hpp"

namespace tavo {

void story::ImageManager::describe(Describer<story::ImageManager>& d) {
    d.TAVO_FIELD(Images);
}

void ThemeTextList::describe(Describer<ThemeTextList>& d) {
    d.TAVO_FIELD(_Text, "the variant's name texts");
}

void ThemeAnim::describe(Describer<ThemeAnim>& d) {
    d.TAVO_FIELD(AnimClip, "the variant's animation clips")
        .TAVO_FIELD(Anim, "the variant's animator");
}

void BWThemeImageLoop::describe(Describer<BWThemeImageLoop>& d) {
    using B = BWThemeImageLoop;
    d.TAVO_FIELD(isBlackTheme, "the theme has black variants (the black/white toggle shows)")
        .TAVO_FIELD(AllTheme, "the story theme's variants, by ShowToast.videoSizeNumber")
        .TAVO_FIELD(ImageList, "each variant's photo slots")
        .TAVO_FIELD(ThemeText, "each variant's name texts")
        .TAVO_FIELD(storyAnim, "each variant's animation")
        .method("GridCardAnimPause", &B::GridCardAnimPause,
                "animation event: pauses a story theme's card animation");
}

void BWThemeImageLoop::Awake() {
    instance = this;
    // The end of a preview leaves the time scale at 0; without this reset a newly placed theme
    // would stand still.
    engine().set_time_scale(1);
}

void BWThemeImageLoop::OnDestroy() {
    // A rebuilt theme may have registered itself before the old one is destroyed; the check keeps
    // the newer registration.
    if (instance.get() == this) {
        instance.reset();
    }
}

// Null means that the object is no story theme; the slideshow loader uses this as its test.
BWThemeImageLoop* BWThemeImageLoop::of(GameObject* theme) {
    if (!theme) {
        return nullptr;
    }
    std::vector<BWThemeImageLoop*> found =
        theme->get_components_in_children<BWThemeImageLoop>(true);
    return found.empty() ? nullptr : found.front();
}

namespace {

// A missing ShowToast or a negative number counts as variant 0. The upper end is left to the
// callers, which use at() or compare with the list's size.
std::size_t shown_variant() {
    ShowToast* toast = ShowToast::instance.get();
    return static_cast<std::size_t>(toast ? std::max(toast->videoSizeNumber, 0) : 0);
}

}  // namespace

void BWThemeImageLoop::show_variant(int index) {
    // An index outside the list switches every variant off; empty entries are skipped.
    for (std::size_t i = 0; i < AllTheme.size(); ++i) {
        if (GameObject* variant = AllTheme[i].get()) {
            variant->set_active(static_cast<int>(i) == index);
        }
    }
}

std::vector<Text*> BWThemeImageLoop::shown_texts() const {
    std::vector<Text*> shown;
    std::size_t v = shown_variant();
    if (v < ThemeText.size()) {
        for (const Ref<Text>& label : ThemeText[v]._Text) {
            if (Text* each = label.get()) {
                shown.push_back(each);
            }
        }
    }
    return shown;
}

void BWThemeImageLoop::Start() {
    std::size_t v = shown_variant();
    try {
        float length = 0;
        // Clips of 4.6 and 5.7 seconds add up to 10.3, kept as 10 whole seconds. If the variant
        // has no animation record, at() throws, the failure is logged and the earlier total stays.
        for (const Ref<AnimationClip>& clip : storyAnim.at(v).AnimClip) {
            length += static_cast<float>(clip->length());
        }
        ShowToast::totalThemeTime = static_cast<int>(std::trunc(length));
        if (ExportController* state = ExportController::instance.get()) {
            state->TotalVideoLength = static_cast<float>(ShowToast::totalThemeTime);
        }
    } catch (const std::exception& failure) {
        log(std::string("Error In Story Length === ") + failure.what());
    }
    try {
        const std::vector<std::string>& names = VideoMakerData::moviedata.data;
        std::vector<Text*> labels = shown_texts();
        // The shorter list sets the end: with 3 labels and 2 names, the third label keeps its own
        // text.
        for (std::size_t i = 0; i < labels.size() && i < names.size(); ++i) {
            labels[i]->text = names[i];
        }
    } catch (const std::exception& failure) {
        log(std::string("Error In Story Texts === ") + failure.what());
    }
    try {
        StartStoryTheme();
    } catch (const std::exception& failure) {
        log(std::string("Error In Story Photos === ") + failure.what());
    }
    SlideshowLinks& links = SlideshowLinks::of(engine());
    if (links.start_seek_bar) {
        links.start_seek_bar(static_cast<float>(ShowToast::totalThemeTime));
    }
}

void BWThemeImageLoop::StartStoryTheme() {
    const std::vector<Ref<Sprite>>& photos = VideoMakerData::Card_GetImages;
    if (photos.empty()) {
        return;
    }
    // Photos repeat when there are more slots than photos: 3 photos over 5 slots give 0, 1, 2, 0,
    // 1. The empty check above also keeps the modulo from dividing by zero.
    const std::vector<Ref<Image>>& slots = ImageList.at(shown_variant()).Images;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        slots[i]->sprite = photos[i % photos.size()];
    }
}

void BWThemeImageLoop::themeComplate() {
    // The song may come from either of two players, so both are stopped now; the rest of the
    // ending waits a frame in a task.
    if (in_preview_scene(engine())) {
        if (SelectMusic* music = SelectMusic::instance.get()) {
            if (AudioSource* song = music->_AudioSource.get()) {
                song->Stop();
            }
        }
        if (AudioSource* music = MusicSelectFromSDCard::player()) {
            music->Stop();
        }
        start_task("themeComplate", end_preview_after_a_frame());
        return;
    }
    SlideshowLinks& links = SlideshowLinks::of(engine());
    try {
        // Throwing here sends a missing link into the catch below, so it is logged just like a
        // recorder that fails.
        if (!links.stop_recording) {
            throw std::runtime_error("no recorder in this scene");
        }
        links.stop_recording();
    } catch (const std::exception& failure) {
        log(std::string("Error In Stop Recording === ") + failure.what());
    }
}

Task BWThemeImageLoop::end_preview_after_a_frame() {
    co_await next_frame();
    SlideshowLinks& links = SlideshowLinks::of(engine());
    if (links.complete_seek_bar) {
        links.complete_seek_bar();
    }
    if (GameObject* replay = links.replay_button ? links.replay_button() : nullptr) {
        replay->set_active(true);
    }
    // Time stops last, once the bar shows its end and the replay button is on.
    engine().set_time_scale(0);
}

void BWThemeImageLoop::GridCardAnimPause() {
    try {
        storyAnim.at(shown_variant()).Anim->set_enabled(false);
    } catch (const std::exception& failure) {
        log(std::string("Error In Pause Story === ") + failure.what());
    }
}

// ---- the end of a story theme ------------------------------------------------------------

void StopGridTheme::describe(Describer<StopGridTheme>& d) {
    d.method("StoryStop", &StopGridTheme::StoryStop,
             "animation event at a story theme's last keyframe: the theme is complete");
}

void StopGridTheme::Start() {
    // The first live component keeps the slot, unlike the loop above, where the latest one takes
    // it.
    if (!instance) {
        instance = this;
    }
}

void StopGridTheme::OnDestroy() {
    if (instance.get() == this) {
        instance.reset();
    }
}

void StopGridTheme::StoryStop() {
    if (BWThemeImageLoop* story = BWThemeImageLoop::instance.get()) {
        story->themeComplate();
    }
}

}  // namespace tavo
