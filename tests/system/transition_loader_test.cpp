// The fast-transition loader in the preview: the song, then the photos one by one, then the
// transition scene with the photos in its picture groups, the song looping over its span, and
// the changes of song, photos and transition.
#include <gtest/gtest.h>

#include "app/export_controller.hpp"
#include "audiosync/select_music.hpp"
#include "fasttransition/transition_loader.hpp"
#include "fasttransition/transition_scene.hpp"
#include "platform/anim/animator.hpp"
#include "platform/archive/asset_archive.hpp"
#include "preview/seekbar_manager.hpp"
#include "preview/setting_controller.hpp"
#include "template/projector.hpp"
#include "template/set_resolution.hpp"
#include "template/template_loader.hpp"
#include "tests/system/transition_fixture.hpp"

namespace tavo {
namespace {

using testing::FastTransitionSystem;
using testing::group_photos;

using Strings = std::vector<std::string>;

// The groups begin with the second photo: group g shows photo (g + 1) modulo the number of photos.
// With three photos, groups 0 to 4 show 1, 2, 0, 1, 2, that is green, blue, red, green, blue. The
// first group has two images and its single name shows that both got the same photo.
TEST_F(FastTransitionSystem, ThreePhotosInFiveGroupsShowTheSecondThirdFirstSecondAndThird) {
    start({red_, green_, blue_});
    ASSERT_TRUE(run_until_shown());
    EXPECT_EQ(group_photos(orientation("Portrait")),
              (Strings{"green", "blue", "red", "green", "blue"}));
    EXPECT_TRUE(state()._IsFastTransition);
    EXPECT_EQ(state().CurrentSize, "0");
    EXPECT_EQ(state()._FastTransitionUserImages.size(), 3u);
    // The export state must hold the loader's own archive and clip objects, not second copies, so
    // addresses are compared.
    EXPECT_EQ(state()._CurrentFastTransitionBundle.get(), loader().CurrentFastTransition.get());
    EXPECT_EQ(state()._CurrentFastTransitionPrefabname, "Cards");
    EXPECT_EQ(state()._FastTransitionAudioPath, song_);
    EXPECT_EQ(state()._FastTransitionAudio.get(), loader()._myClip.get());
    // The portrait animation lasts 3 s; the video's length is the square one's.
    EXPECT_FLOAT_EQ(state().VideoLenght, 8);
    EXPECT_TRUE(SeekbarManager::instance->startTimeCalculation);
    EXPECT_FLOAT_EQ(SeekbarManager::instance->TotalSecond, 8);
    EXPECT_EQ(loader()._CurrentTemplateData->game_object().parent(),
              loader().TransitionParent.get());
    // One footer call for the whole chain of song, photos and scene, not one for each stage.
    EXPECT_EQ(system_.calls_named("EnableFooter").size(), 1u);
    // The controls of other kinds of work are hidden and the preview's own song is silent.
    EXPECT_FALSE(SettingController::instance->_SettingButton->active_self());
    EXPECT_FALSE(SettingController::instance->VideoStory->active_self());
    EXPECT_FALSE(TemplateLoader::instance->_MultipleImageContainer->active_self());
    EXPECT_FALSE(SelectMusic::instance->_AudioSource->game_object().active_self());
    EXPECT_TRUE(loader()._FastTransitionAudio->isPlaying());
    // The 4:5 projection is 80 % as wide as the preview is high, within the canvas width; the
    // square one and the loading panel take the canvas width.
    const SetResolution& layout = *SetResolution::instance;
    const float width = layout.control_canvas_size().x;
    const float height = layout._myPreviewHeight;
    // A guard for the expectation below: the width is 80 % of the height only as long as that fits
    // the canvas. On a narrower layout the comparison would test the other case.
    ASSERT_LT(height * 0.8f, width);
    const Projector& projector = *Projector::instance;
    EXPECT_EQ(projector.PreviewProjector_720X900->game_object().rect.size_delta,
              (Vec2{height * 80 / 100, height}));
    EXPECT_EQ(projector.PreviewProjector_720X720->game_object().rect.size_delta,
              (Vec2{width, width}));
    EXPECT_EQ(SettingController::instance->_MyLoadingPanel->rect.size_delta,
              (Vec2{width, layout.PortraitViewY}));
}

// With two photos the rule (g + 1) modulo 2 gives green, red, green and so on. Code "3" is
// unknown, so all three orientations stay on as stored and the portrait groups get no photo.
TEST_F(FastTransitionSystem, TheSizeCodeChoosesTheOrientationAndOnlyItsGroupsGetPhotos) {
    struct Case {
        std::string size;
        std::string shown;  // empty: nothing is switched
        Strings portrait_groups;
    };
    const Strings none{"", "", "", "", ""};
    for (const Case& each :
         std::vector<Case>{{"0", "Portrait", {"green", "red", "green", "red", "green"}},
                           {"1", "InstaPortrait", none},
                           {"2", "Square", none},
                           {"3", "", none}}) {
        SCOPED_TRACE("size " + each.size);
        start({red_, green_}, each.size);
        ASSERT_TRUE(run_until_shown());
        // An empty `shown` expects every orientation active; otherwise only the named one may be.
        for (const char* name : {"Portrait", "InstaPortrait", "Square"}) {
            // The stored template has every orientation on: only a known code switches them.
            EXPECT_EQ(orientation(name).active_self(), each.shown.empty() || each.shown == name)
                << name;
        }
        EXPECT_EQ(group_photos(orientation("Portrait")), each.portrait_groups);
        if (each.shown == "InstaPortrait") {
            EXPECT_EQ(group_photos(orientation("InstaPortrait")), (Strings{"green", "red"}));
        }
        // The length is the square animation's 8 s for each code, also for those that show another
        // orientation.
        EXPECT_FLOAT_EQ(state().VideoLenght, 8);
    }
}

// The times follow the song's path as "?start?end". An end past the file is cut to its length, so
// "?2?99" becomes 2 to 6. An end before the start, a missing end or a time that is not a number
// drops both times, and the whole file from 0 to 6 is used.
TEST_F(FastTransitionSystem, TheSongLoopsOverItsSpanOrTheWholeFile) {
    struct Case {
        std::string times;
        float start;
        float end;
    };
    for (const Case& each : std::vector<Case>{{"", 0, 6},
                                              {"?1?2.5", 1, 2.5f},
                                              {"?2?99", 2, 6},
                                              // Times that make no span are taken as none.
                                              {"?3?1", 0, 6},
                                              {"?1", 0, 6},
                                              {"?a?2", 0, 6}}) {
        SCOPED_TRACE("times " + each.times);
        start({red_}, "0", song_ + each.times);
        ASSERT_TRUE(run_until_shown());
        EXPECT_FLOAT_EQ(loader().StartAudioTime, each.start);
        EXPECT_FLOAT_EQ(loader().EndAudioTime, each.end);
        EXPECT_FLOAT_EQ(state()._FastTransitionAudioStartTime, each.start);
        EXPECT_FLOAT_EQ(state()._FastTransitionAudioEndTime, each.end);
        // Run past the span's end: the song comes back to its start.
        float latest = loader()._FastTransitionAudio->time();
        bool restarted = false;
        // 210 frames are 7 s, longer than the longest span of 6 s, so each case has to come round
        // within the loop.
        for (int frame = 0; frame < 30 * 7 && !restarted; ++frame) {
            system_.engine().step();
            float now = loader()._FastTransitionAudio->time();
            // Playing only moves the time forward, so a drop of more than half a second can only
            // be the jump back. The shortest span here is 1.5 s, well above that threshold.
            restarted = now < latest - 0.5f;
            latest = now;
        }
        EXPECT_TRUE(restarted);
        // The jump is noticed on the frame it happens, so the time should be near the start; 0.1 s
        // allows three frames.
        EXPECT_NEAR(latest, each.start, 0.1);
    }
}

// The two parts are the archive and the transition's name. Only the scene is built anew; the photo
// list and the clip must be the very same objects as before.
TEST_F(FastTransitionSystem, ATransitionChangeOfTwoPartsKeepsThePhotosAndTheSong) {
    start({red_, green_, blue_});
    ASSERT_TRUE(run_until_shown());
    // A Ref turns false once its object is destroyed, which is how the test later sees that the
    // old scene is gone.
    Ref<GameObject> first = &loader()._CurrentTemplateData->game_object();
    std::vector<Ref<Object>> photos = state()._FastTransitionUserImages;
    Ref<AudioClip> clip = loader()._myClip;
    system_.send("TransitionLoader", "ChangeTransition", archive_ + "?Cards");
    // The template data can be empty while the scenes are exchanged, so it is tested before it is
    // followed. Comparing with the old object keeps the wait from ending on the scene that is
    // still there.
    ASSERT_TRUE(system_.run_until([&] {
        return loader()._CurrentTemplateData &&
               &loader()._CurrentTemplateData->game_object() != first.get();
    }));
    // One more step before the old scene is expected to be destroyed, as the new one can already
    // be in place by then.
    system_.engine().step();
    EXPECT_FALSE(first);
    EXPECT_EQ(state()._FastTransitionUserImages, photos);
    EXPECT_EQ(loader()._myClip.get(), clip.get());
    EXPECT_TRUE(clip);
    EXPECT_EQ(group_photos(orientation("Portrait")),
              (Strings{"green", "blue", "red", "green", "blue"}));
}

// Adding the song makes three parts, and adding its two times makes five. Unlike the two-part
// change, this one reloads everything, and the loop notes the frame at which each stage is first
// seen.
TEST_F(FastTransitionSystem, ATransitionChangeWithASongReloadsSongPhotosAndTransitionInOrder) {
    struct Case {
        std::string song_part;
        float start;
        float end;
    };
    for (const Case& each : std::vector<Case>{{"?" + song_, 0, 6}, {"?" + song_ + "?1?2", 1, 2}}) {
        SCOPED_TRACE(each.song_part);
        start({red_, green_});
        ASSERT_TRUE(run_until_shown());
        // The old clip and photo are kept only to recognise their replacements: a stage counts as
        // reached when the loader holds a different object.
        Ref<AudioClip> clip = loader()._myClip;
        Ref<Object> photo = state()._FastTransitionUserImages.front();
        system_.send("TransitionLoader", "ChangeTransition", archive_ + "?Cards" + each.song_part);
        // -1 means not seen yet, and it also makes the checks after the loop fail if a stage never
        // comes.
        int song_at = -1, photo_at = -1, shown_at = -1;
        for (int frame = 0; frame < 900 && shown_at < 0; ++frame) {
            system_.engine().step();
            if (song_at < 0 && loader().isSoundLoaded && loader()._myClip.get() != clip.get()) {
                song_at = frame;
            }
            if (photo_at < 0 && !state()._FastTransitionUserImages.empty() &&
                state()._FastTransitionUserImages.front().get() != photo.get()) {
                photo_at = frame;
            }
            // Requires the new photos first, because the old scene and a finished photo load from
            // the earlier request could otherwise pass for the new ones.
            if (loader()._CurrentTemplateData && loader().AllImageLoadingDone && photo_at >= 0) {
                shown_at = frame;
            }
        }
        EXPECT_GE(song_at, 0);
        // Strictly later: the first new photo may not arrive on the frame of the song. The scene
        // may be complete on the same frame as the photo, hence the weaker check that follows.
        EXPECT_GT(photo_at, song_at);
        EXPECT_GE(shown_at, photo_at);
        EXPECT_FALSE(photo) << "the earlier photos are freed";
        EXPECT_FLOAT_EQ(loader().StartAudioTime, each.start);
        EXPECT_FLOAT_EQ(loader().EndAudioTime, each.end);
    }
}

// Blue becomes the third photo after red and green. The scene is built again, and the groups read
// exactly as if all three had been given at the start.
TEST_F(FastTransitionSystem, APhotoLoadedBackContinuesTheSequence) {
    start({red_, green_});
    ASSERT_TRUE(run_until_shown());
    Ref<GameObject> first = &loader()._CurrentTemplateData->game_object();
    system_.send("TransitionLoader", "LoadImageBack", blue_);
    ASSERT_TRUE(system_.run_until([&] {
        return loader()._CurrentTemplateData &&
               &loader()._CurrentTemplateData->game_object() != first.get() &&
               loader().isSoundPlaying;
    }));
    EXPECT_EQ(loader().ImageCounter, 3);
    EXPECT_EQ(state()._FastTransitionUserImages.size(), 3u);
    EXPECT_EQ(group_photos(orientation("Portrait")),
              (Strings{"green", "blue", "red", "green", "blue"}));
}

// The song is changed first and then the photos, each time checking that the other part is left
// alone.
TEST_F(FastTransitionSystem, SongAndPhotoChangesKeepTheRest) {
    start({red_, green_});
    ASSERT_TRUE(run_until_shown());
    std::string other = (data_.path() / "other.wav").string();
    testing::write_wav(other, 4, [](double) { return 0.3; });
    Ref<GameObject> scene = &loader()._CurrentTemplateData->game_object();
    system_.send("TransitionLoader", "ChangeSound", other + "?0.5?3");
    ASSERT_TRUE(system_.run_until([&] { return state()._FastTransitionAudioPath == other; }));
    // Exactly one step, because the playing time is compared with the span's start plus a single
    // frame, 0.5 + 1/30 s.
    system_.engine().step();
    EXPECT_TRUE(scene) << "a song change keeps the transition";
    EXPECT_EQ(state()._FastTransitionUserImages.size(), 2u);
    EXPECT_TRUE(loader()._FastTransitionAudio->isPlaying());
    EXPECT_FLOAT_EQ(loader().CurrentSoundTime, 0.5f + 1.0f / 30);
    EXPECT_FALSE(loading_panel_shown());

    system_.send("TransitionLoader", "ChangeImages", blue_ + "?" + red_ + "?" + green_);
    // The old scene still meets the conditions of run_until_shown(), so its removal has to be seen
    // first. Only then does the inner wait begin, for the scene with the new photos.
    ASSERT_TRUE(system_.run_until([&] { return !scene && run_until_shown(); }));
    // The new order is blue, red, green, and the groups again begin with the second photo, so red
    // comes first.
    EXPECT_EQ(group_photos(orientation("Portrait")),
              (Strings{"red", "green", "blue", "red", "green"}));
    EXPECT_EQ(state()._FastTransitionAudioPath, other) << "a photo change keeps the song";
}

// The seek bar reaches the end of the 8 s length and freezes time. The song, which would otherwise
// loop, must stop with it.
TEST_F(FastTransitionSystem, TheSeekBarsEndStopsTheSongUntilTheReplay) {
    start({red_, green_});
    ASSERT_TRUE(run_until_shown());
    // 270 frames are 9 s, one more than the length, so the end has to come within the limit.
    ASSERT_TRUE(system_.run_until([&] { return system_.engine().time().time_scale == 0; }, 30 * 9));
    EXPECT_FALSE(loader()._FastTransitionAudio->isPlaying());
    system_.engine().run_frames(30);
    EXPECT_FALSE(loader()._FastTransitionAudio->isPlaying()) << "frozen time keeps it stopped";
    auto* animation =
        dynamic_cast<Animator*>(loader()._CurrentTemplateData->PortraitAnimator.get());
    ASSERT_TRUE(animation);
    // The portrait clip is 3 s long and loops, so a value above 7.5 means that state_time keeps
    // counting over the loops instead of returning to 0 with each one.
    EXPECT_GT(animation->state_time(), 7.5);
    system_.send("SettingController", "OnReplayClick");
    // Two frames are about 0.07 s, which is why the animation's time is expected below 0.1 after
    // the restart.
    system_.engine().run_frames(2);
    EXPECT_LT(animation->state_time(), 0.1) << "the replay starts the animation over";
    EXPECT_EQ(system_.engine().time().time_scale, 1);
    EXPECT_TRUE(loader()._FastTransitionAudio->isPlaying());
    EXPECT_TRUE(loader()._CurrentTemplateData->game_object().active_self());
    EXPECT_FLOAT_EQ(SeekbarManager::instance->TotalSecond, 8);
}

// Going home has to undo the whole chain: scene and photos are destroyed, the state is reset, the
// archive is closed and the player is stopped, hidden and left without a clip.
TEST_F(FastTransitionSystem, LeavingTheFastTransitionLeavesNothingPlaying) {
    start({red_, green_});
    ASSERT_TRUE(run_until_shown());
    Ref<GameObject> scene = &loader()._CurrentTemplateData->game_object();
    Ref<Object> photo = state()._FastTransitionUserImages.front();
    system_.send("TemplateLoader", "BackToHome", "");
    system_.engine().run_frames(2);
    EXPECT_FALSE(scene);
    EXPECT_FALSE(photo);
    EXPECT_FALSE(state()._IsFastTransition);
    EXPECT_FALSE(state()._CurrentFastTransitionBundle);
    EXPECT_FALSE(ArchiveLibrary::of(system_.engine()).is_open(archive_));
    // The player outlives the transition, unlike the scene and the photos, so it can still be
    // asked after the home message.
    AudioSource& player = *loader()._FastTransitionAudio;
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.game_object().active_self());
    EXPECT_FALSE(player.clip);
    // Seven seconds, more than the 6 s song, so a loop still at work would have come round and
    // started the player again.
    system_.engine().run_frames(30 * 7);
    EXPECT_FALSE(player.isPlaying()) << "the song's loop does not bring it back";
}

// The photo in the middle is missing, so red and blue move together and the groups alternate
// between them as with any two photos, starting with blue. The missing song is logged and the
// photos and the scene still follow.
TEST_F(FastTransitionSystem, UnreadablePhotosAreLeftOutAndABrokenSongDoesNotStopTheChain) {
    start({red_, (data_.path() / "missing.jpg").string(), blue_}, "0",
          (data_.path() / "missing.mp3").string());
    // Waits without isSoundPlaying, since no song can start here and run_until_shown() would only
    // run into its limit.
    ASSERT_TRUE(system_.run_until([&] {
        return loader()._CurrentTemplateData && loader().AllImageLoadingDone &&
               !loading_panel_shown();
    }));
    EXPECT_TRUE(system_.logged("Error Load Image === " + (data_.path() / "missing.jpg").string()));
    EXPECT_TRUE(system_.logged("Error In Load Sound === "));
    EXPECT_EQ(group_photos(orientation("Portrait")),
              (Strings{"blue", "red", "blue", "red", "blue"}));
    EXPECT_EQ(system_.calls_named("EnableFooter").size(), 1u);
}

TEST_F(FastTransitionSystem, ManyPhotosDecodedSideBySideAreTakenInTheirOrder) {
    // More photos than are decoded at once, an unreadable one among the later ones: every
    // readable photo is taken once, in the order given, the unreadable one left out.
    const std::string missing = (data_.path() / "gone.jpg").string();
    start({red_, green_, blue_, blue_, red_, missing, green_, red_, green_, blue_});
    ASSERT_TRUE(system_.run_until([&] {
        return loader()._CurrentTemplateData && loader().AllImageLoadingDone &&
               !loading_panel_shown();
    }));
    // The counter includes the unreadable photo, 10 in all, while the list below holds the 9 that
    // could be read.
    EXPECT_EQ(loader().ImageCounter, 10);
    Strings taken;
    for (const Ref<Object>& each : state()._FastTransitionUserImages) {
        taken.push_back(each ? each->name() : "");
    }
    // Names are compared one by one, with repeated colours among them, so a photo taken twice,
    // lost or out of turn changes the list.
    EXPECT_EQ(taken,
              (Strings{"red", "green", "blue", "blue", "red", "green", "red", "green", "blue"}));
    EXPECT_TRUE(system_.logged("Error Load Image === " + missing));
}

// Each case sends one request that cannot be met. It must leave a message of its own in the log,
// bring the footer back and not leave the loading panel up.
TEST_F(FastTransitionSystem, BadRequestsAreLoggedAndLeaveTheLoadingPanelDown) {
    struct Case {
        std::string what;
        std::string method;
        std::string text;
        std::string logged;
    };
    const std::string missing = (data_.path() / "nowhere.zip").string();
    // The parts are what "?" separates: the archive path alone is one part, and path, name, song
    // and a single time are four. Every case has a different message, so one logged by an earlier
    // case cannot satisfy a later one.
    for (const Case& each : std::vector<Case>{
             {"not JSON", "TransitionData", "{photos", "the description is not readable"},
             {"no photo", "TransitionData", description({}, archive_, "0", song_),
              "the description names no photo"},
             {"missing archive", "TransitionData", description({red_}, missing, "0", song_),
              "the transition archive does not open"},
             {"missing template", "ChangeTransition", archive_ + "?Nothing",
              "the transition \"Nothing\" is not in"},
             {"one part", "ChangeTransition", archive_,
              "a transition change takes 2, 3 or 5 parts, not 1"},
             {"four parts", "ChangeTransition", archive_ + "?Cards?" + song_ + "?1",
              "a transition change takes 2, 3 or 5 parts, not 4"},
             {"no photo to change to", "ChangeImages", "", "no photo to change to"}}) {
        SCOPED_TRACE(each.what);
        // Calls pile up over the cases, so the count is taken just before the request and must
        // have grown after it.
        const std::size_t footers = system_.calls_named("EnableFooter").size();
        system_.send("TransitionLoader", each.method, each.text);
        // One second of frames for the request to fail, as some errors may show only after the
        // message itself has been handled.
        system_.engine().run_frames(30);
        EXPECT_TRUE(system_.logged("Fast Transition Error === " + each.logged));
        EXPECT_FALSE(loading_panel_shown());
        EXPECT_GT(system_.calls_named("EnableFooter").size(), footers);
    }
    // The preview stays usable: a good request after the bad ones plays.
    start({red_, green_});
    EXPECT_TRUE(run_until_shown());
}

}  // namespace
}  // namespace tavo
