/*
 * Runs a movie theme in two halves that share the photo list and the loop's remImage.
 * VideoImageLoop works out the length, fills the slots with the first photos and writes the texts
 * when the theme starts. From then on the theme's animation calls Anim_event, whose
 * CheckImageCount counts photos, refills the slots each time a round is used up and sets the
 * animator flag that leads to the ending. Anim_event finds the loop through
 * VideoImageLoop::instance, so only one movie theme is served at a time.
 */
#include "slideshow/video_image_loop.hpp"

#include <cmath>

#include "app/show_toast.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "slideshow/slideshow_links.hpp"
#include "slideshow/video_maker_data.hpp"

namespace tavo {

// Adds the photo times to all clips and the base time, then takes out clips 0 and 1, or 0 and 2
// when the photos exactly fill the slots. With clips 2, 3 and 4, base 1, photo times 1.5 and 2,
// and 3 slots: 3 photos give 5 + 9 + 1 - 2 - 4 = 9 seconds, while 4 photos give 7 + 9 + 1 - 2 - 3
// = 12.
float MovieTiming::length() const {
    float all_clips = 0;
    for (float each : clip_lengths) {
        all_clips += each;
    }
    // A theme with fewer than three clips is allowed: a missing clip counts as zero seconds.
    auto clip = [this](std::size_t i) { return i < clip_lengths.size() ? clip_lengths[i] : 0.0f; };
    float photos_time = 0;
    for (int i = 0; i < photos && !photo_times.empty(); ++i) {
        photos_time += photo_times[static_cast<std::size_t>(i) % photo_times.size()];
    }
    // A special theme whose photos fit in its slots repeats them, so the photo count adds no time
    // and no clip is taken out.
    if (special) {
        return photos <= slots ? all_clips + base_time
                               : photos_time + all_clips + base_time - clip(0) - clip(1);
    }
    return photos == slots ? photos_time + all_clips + base_time - clip(0) - clip(2)
                           : photos_time + all_clips + base_time - clip(0) - clip(1);
}

void VideoImageLoop::describe(Describer<VideoImageLoop>& d) {
    using V = VideoImageLoop;
    d.TAVO_FIELD(VideoImg, "the movie theme's photo slots, in showing order")
        .TAVO_FIELD(MainpreviewAnim, "the theme's animator")
        .TAVO_FIELD(YourName_BDay_video, "the name texts")
        .TAVO_FIELD(Date_Bday_video, "the day texts")
        .TAVO_FIELD(Month_Bday_video, "the month texts")
        .TAVO_FIELD(FullMonth, "month names, January first")
        .TAVO_FIELD(remImage, "photos not yet placed in a slot")
        .TAVO_FIELD(isSpecialTheme, "the theme repeats photos until every slot is filled")
        .TAVO_FIELD(fadeImg, "the closing image, showing the last photo placed")
        .TAVO_FIELD(bgImage, "the background image, showing the current photo")
        .TAVO_FIELD(anim, "the theme's clips, whose lengths set the video's")
        .TAVO_FIELD(imgLength, "seconds each photo shows, in turn, repeated from the start")
        .TAVO_FIELD(TotalTime, "length of the theme, seconds")
        .method("MovieAnimPause", &V::MovieAnimPause, "pauses a movie theme's animation")
        .method("ResumeMovieAnim", &V::ResumeMovieAnim, "resumes a movie theme's animation");
}

void VideoImageLoop::Awake() {
    instance = this;
}

void VideoImageLoop::OnDestroy() {
    // A newer theme may have taken over the instance in its Awake; the old one must not clear it.
    if (instance.get() == this) {
        instance.reset();
    }
}

void VideoImageLoop::Start() {
    ShowToast::totalThemeTime = 0;
    UpdateAnimClipTimes();
    SlideshowLinks& links = SlideshowLinks::of(engine());
    // The seek bar needs the total, so the length is worked out first. It gets whole seconds, with
    // the fraction cut off.
    if (links.start_seek_bar) {
        links.start_seek_bar(static_cast<float>(ShowToast::totalThemeTime));
    }
    try {
        loadImage1();
    } catch (const std::exception& failure) {
        log(std::string("Error In First Photos === ") + failure.what());
    }
    engine().set_time_scale(1);
    write_texts();
}

void VideoImageLoop::UpdateAnimClipTimes() {
    MovieTiming timing;
    for (const Ref<AnimationClip>& clip : anim) {
        timing.clip_lengths.push_back(clip ? static_cast<float>(clip->length()) : 0.0f);
    }
    // TotalTime goes in as the base time and comes out as the full length, so a second call on the
    // same component would add the clips and photos again.
    timing.base_time = TotalTime;
    timing.photos = static_cast<int>(VideoMakerData::Card_GetImages.size());
    timing.slots = static_cast<int>(VideoImg.size());
    timing.special = isSpecialTheme;
    timing.photo_times = imgLength;
    TotalTime = timing.length();
    ShowToast::totalThemeTime = static_cast<int>(std::trunc(TotalTime));
}

void VideoImageLoop::show_in_slot(Image& slot, const Ref<Sprite>& photo) {
    for (Image* each : slot.game_object().get_components_in_children<Image>(true)) {
        each->sprite = photo;
    }
}

namespace {

Image& slot_at(const std::vector<Ref<Image>>& slots, std::size_t i) {
    return *slots.at(i);  // an absent slot throws, and the caller's scope logs it
}

}  // namespace

// Fills the slots with the first photos and leaves in remImage how many still wait for a later
// round: 5 photos in 2 slots leave 3. With fewer photos than slots, the rest of the slots keep
// their own pictures and remImage is 0.
void VideoImageLoop::loadImage1() {
    std::vector<Ref<Sprite>>& photos = VideoMakerData::Card_GetImages;
    std::size_t n = photos.size();
    std::size_t s = VideoImg.size();
    if (n == 0) {
        return;
    }
    if (isSpecialTheme && n < s) {
        // Repeats the photos in order, using the original count n: 3 photos for 5 slots become 0,
        // 1, 2, 0, 1. The copies stay in the shared list, so CheckImageCount counts them as photos
        // too.
        for (std::size_t i = 0; photos.size() < s; ++i) {
            photos.push_back(photos[i % n]);
        }
        n = s;
    }
    remImage = static_cast<int>(n);
    if (n < s) {
        for (std::size_t i = 0; i < n; ++i) {
            show_in_slot(slot_at(VideoImg, i), photos[i]);
        }
        // All photos are already placed, so the closing image can take the last one now. Otherwise
        // CheckImageCount sets it in the final round.
        if (Image* closing = fadeImg.get()) {
            show_in_slot(*closing, slot_at(VideoImg, n - 1).sprite);
        }
        remImage = 0;
    } else {
        for (std::size_t i = 0; i < s; ++i) {
            show_in_slot(slot_at(VideoImg, i), photos[i]);
        }
        remImage = static_cast<int>(n - s);
    }
}

// Names, day and month are written in separate scopes, so an absent label ends its own group but
// not the others. Names stop at the shorter of the two lists, and labels beyond it keep the
// theme's own text.
void VideoImageLoop::write_texts() {
    const moviedetails& texts = VideoMakerData::moviedata;
    try {
        for (std::size_t i = 0; i < YourName_BDay_video.size() && i < texts.data.size(); ++i) {
            YourName_BDay_video[i]->text = texts.data[i];
        }
    } catch (const std::exception& failure) {
        log(std::string("Error In Name Texts === ") + failure.what());
    }
    CalendarDay today = CalendarDay::today();
    try {
        std::string day =
            moviedetails::given(texts.Bdate) ? texts.Bdate : std::to_string(today.day);
        for (const Ref<Text>& label : Date_Bday_video) {
            label->text = day;
        }
    } catch (const std::exception& failure) {
        log(std::string("Error In Day Texts === ") + failure.what());
    }
    try {
        // A month the user gave is shown as it is, name or number; only today's month is looked up
        // in FullMonth, where month 1 is index 0.
        std::string month = moviedetails::given(texts.Bmonth)
                                ? texts.Bmonth
                                : FullMonth.at(static_cast<std::size_t>(today.month - 1));
        for (const Ref<Text>& label : Month_Bday_video) {
            label->text = month;
        }
    } catch (const std::exception& failure) {
        log(std::string("Error In Month Texts === ") + failure.what());
    }
}

void VideoImageLoop::MovieAnimPause() {
    try {
        MainpreviewAnim->set_enabled(false);
    } catch (const std::exception& failure) {
        log(std::string("Error In Pause Theme === ") + failure.what());
    }
}

void VideoImageLoop::ResumeMovieAnim() {
    if (Animator* animator = MainpreviewAnim.get()) {
        animator->set_enabled(true);
    }
}

// ---- the animation's events --------------------------------------------------------------

void Anim_event::describe(Describer<Anim_event>& d) {
    d.TAVO_FIELD(cntImageCount, "photos shown in this round of slots")
        .TAVO_FIELD(totalImage, "photos shown since the theme started")
        .TAVO_FIELD(isAnimationFinish, "the last round is placed")
        .method("falseValue", &Anim_event::falseValue,
                "animation event: ends the theme's opening animation")
        .method("DefaultImagePreview", &Anim_event::DefaultImagePreview,
                "animation event: shows the first photos in the theme's slots")
        .method("CheckImageCount", &Anim_event::CheckImageCount,
                "animation event: moves the theme's slots on to the next photos")
        .method("BGChange", &Anim_event::BGChange,
                "animation event: changes the theme's background picture")
        .method("isVideoFinish", &Anim_event::isVideoFinish,
                "animation event: the movie theme has played through");
}

// Acts on the animator beside this component, whereas falseValue clears the flags on the loop's
// MainpreviewAnim.
void Anim_event::set_flag(const char* name) {
    if (Animator* animator = get_component<Animator>()) {
        animator->set_bool(name, true);
    }
}

void Anim_event::falseValue() {
    try {
        VideoImageLoop& loop = *VideoImageLoop::instance;
        Animator& animator = *loop.MainpreviewAnim;
        for (const char* flag : {"isLoop", "isFade", "isFinish"}) {
            animator.set_bool(flag, false);
        }
        isAnimationFinish = false;
        totalImage = 1;
        Image& background = *loop.bgImage;
        background.color = Color{50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1};
        // Last on purpose: with no photos this throws, and the flags and counters above are
        // already reset by then.
        background.sprite = VideoMakerData::Card_GetImages.at(0);
    } catch (const std::exception&) {
    }
}

// The slots themselves are filled by loadImage1. Without photos CheckImageCount returns early and
// would never end the theme, so the finish flag is set here.
void Anim_event::DefaultImagePreview() {
    if (VideoMakerData::Card_GetImages.empty()) {
        set_flag("isFinish");
    }
}

// Each call counts one photo. Take 5 photos and 2 slots, with remImage 3: the second call places
// photos 2 and 3 and leaves 1, the fourth places photo 4 in slot 0 and marks the last round, and
// the fifth sets "isFade" because that round ended before the last slot. A round that ends exactly
// on the last slot sets "isFinish".
void Anim_event::CheckImageCount() {
    VideoImageLoop* loop = VideoImageLoop::instance.get();
    const std::vector<Ref<Sprite>>& photos = VideoMakerData::Card_GetImages;
    int n = static_cast<int>(photos.size());
    if (!loop || n == 0) {
        return;
    }
    int s = static_cast<int>(loop->VideoImg.size());
    // A list changed under a playing theme (a new batch) throws here, and the event is logged.
    auto photo = [&](int i) { return photos.at(static_cast<std::size_t>(i)); };
    // True once every slot of the round has been shown. At that moment totalImage equals the
    // number of photos already placed, which makes it the index of the next one.
    if (n > s && !isAnimationFinish && cntImageCount == s) {
        if (loop->remImage > s) {
            for (int i = 0; i < s; ++i) {
                VideoImageLoop::show_in_slot(*loop->VideoImg[static_cast<std::size_t>(i)],
                                             photo(totalImage + i));
            }
            loop->remImage -= s;
        } else {
            // The last round may be short, and slots past it keep the previous round's photos.
            // remImage is not lowered here, because the end test below compares the count with it.
            for (int i = 0; i < loop->remImage; ++i) {
                VideoImageLoop::show_in_slot(*loop->VideoImg[static_cast<std::size_t>(i)],
                                             photo(totalImage + i));
            }
            isAnimationFinish = true;
            if (Image* closing = loop->fadeImg.get(); closing && loop->remImage > 0) {
                VideoImageLoop::show_in_slot(
                    *closing, loop->VideoImg[static_cast<std::size_t>(loop->remImage - 1)]->sprite);
            }
        }
        cntImageCount = 0;
    }
    int c = cntImageCount;
    // Reached only when all photos fit in one round, since with more photos the count restarts at
    // the slot count.
    if (c == n) {
        set_flag(c == s ? "isFinish" : "isFade");
        c = 0;
        cntImageCount = 0;
    }
    if (isAnimationFinish && c == loop->remImage) {
        set_flag(c == s ? "isFinish" : "isFade");
        c = 0;
    }
    cntImageCount = c + 1;
    totalImage += 1;
}

void Anim_event::BGChange() {
    VideoImageLoop* loop = VideoImageLoop::instance.get();
    const std::vector<Ref<Sprite>>& photos = VideoMakerData::Card_GetImages;
    if (!loop || photos.empty()) {
        return;
    }
    try {
        // totalImage runs one ahead of the photo's index and can pass the list's end, so it wraps:
        // 6 with 5 photos gives index 0.
        std::size_t index = static_cast<std::size_t>(std::max(totalImage - 1, 0)) % photos.size();
        loop->bgImage->sprite = photos[index];
    } catch (const std::exception&) {
    }
}

void Anim_event::isVideoFinish() {
    set_flag("isFinish");
}

}  // namespace tavo
