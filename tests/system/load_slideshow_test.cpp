// The slideshow's loader in the preview: the photo batch and its progress text, theme payloads of
// four and six fields, variants and the black toggle, the photo list's trim, and bad input that
// is logged without leaving the loading panel up.
#include <gtest/gtest.h>

#include "tests/system/slideshow_fixture.hpp"

namespace tavo {
namespace {

using testing::MovieShape;
using testing::SlideshowTest;
using testing::StoryShape;

// Adds nothing to the shared fixture. The separate name only gathers these cases in a suite of
// their own; system_, load() and accessors such as loader(), toast() and data() come from
// SlideshowTest.
class LoadSlideshowTest : public SlideshowTest {};

TEST_F(LoadSlideshowTest, TheLoadingTextCountsEachPhotoAndEmptiesWhenTheLastIsIn) {
    system_.send("LoadSlideshow", "ChangeImages", photo_payload(3));
    std::vector<std::string> seen;
    // The condition doubles as a probe: each time run_until evaluates it, the label's text is
    // recorded if it differs from the last one recorded. Frames that repeat a text therefore add
    // nothing, and the result is the sequence of changes. The label is tested for null first, so a
    // poll without one is skipped.
    ASSERT_TRUE(system_.run_until([&] {
        if (Text* label = loader()._ImageLoadingText.get();
            label && (seen.empty() || seen.back() != label->text)) {
            seen.push_back(label->text);
        }
        return loader().AllImageLoadingDone;
    }));
    // There is no "03/03" entry: with the third photo in, the text goes straight from "02/03" to
    // empty. The first entry is the empty label seen before the count appears.
    EXPECT_EQ(seen, (std::vector<std::string>{"", "Image Loading : 00/03", "Image Loading : 01/03",
                                              "Image Loading : 02/03", ""}));
    EXPECT_EQ(photos().size(), 3u);
    EXPECT_TRUE(toast().isPhotoSlideshow);
}

TEST_F(LoadSlideshowTest, TheCountPadsToTwoDigitsAndNeverCuts) {
    // Two digits are a minimum width for both numbers, not a fixed one: 0 of 3 gives "00/03",
    // while 120 keeps its three digits, and so does 119 once the count gets there.
    struct Case {
        int loaded, total;
        const char* text;
    } cases[] = {{0, 3, "Image Loading : 00/03"},
                 {0, 120, "Image Loading : 00/120"},
                 {119, 120, "Image Loading : 119/120"}};
    for (const Case& each : cases) {
        EXPECT_EQ(LoadSlideshow::loading_text(each.loaded, each.total), each.text);
    }
    // The same format through a real message. Only one frame is run, so the label is read while no
    // photo has been counted yet, which also shows that the total is known from the start of the
    // batch.
    system_.send("LoadSlideshow", "ChangeImages", photo_payload(120));
    engine().step();
    EXPECT_EQ(loader()._ImageLoadingText->text, "Image Loading : 00/120");
    EXPECT_EQ(loader().TotalNoOfImagePath, 120);
}

TEST_F(LoadSlideshowTest, PhotosAreDecodedOneAfterAnother) {
    system_.send("LoadSlideshow", "ChangeImages", photo_payload(4));
    // Carries the list's size from one poll to the next. The lambda holds it by reference, so a
    // poll that sees 2 photos allows at most 3 in the following one.
    std::size_t previous = 0;
    ASSERT_TRUE(system_.run_until([&] {
        // Never more than one photo joins the list in a frame.
        EXPECT_LE(photos().size(), previous + 1);
        previous = photos().size();
        return loader().AllImageLoadingDone;
    }));
    // The limit per frame would also hold for a list that stays empty, so the final size is what
    // shows that the four photos arrived.
    EXPECT_EQ(photos().size(), 4u);
}

TEST_F(LoadSlideshowTest, FourFieldsPlayTheWholeSongAndSixFieldsItsPart) {
    std::string archive = theme_archive({});
    // The times bring their own leading '?', so the empty string leaves the payload at four fields
    // and "?2?9.5" makes it six. Without times the part runs from 0 to the end of the song, 45 s
    // here.
    struct Case {
        std::string times;
        float start, end;
    } cases[] = {{"", 0, 45}, {"?2?9.5", 2, 9.5f}};
    for (const Case& each : cases) {
        load(photo_payload(2), payload(archive, "Movie", "1", each.times));
        // The times and the clip are read only once the song plays, because the end of a whole
        // song depends on the song itself and not on the payload.
        ASSERT_TRUE(system_.run_until([&] { return music().isSoundPlaying; }));
        EXPECT_FLOAT_EQ(toast().AudiostartTime, each.start) << each.times;
        EXPECT_NEAR(toast().AudioendTime, each.end, 0.01) << each.times;
        EXPECT_EQ(toast().AudioPath, song_);
        EXPECT_EQ(toast().SDCardorDefalt, "1");
        EXPECT_TRUE(toast().FinalAudioClip) << "the export plays the decoded song";
    }
}

TEST_F(LoadSlideshowTest, OrientationAndTheBlackToggleChooseTheVariant) {
    load(photo_payload(3), payload(theme_archive({}), "Story", "2"));
    EXPECT_EQ(toast().videoSizeNumber, 2);
    EXPECT_EQ(ExportController::instance->CurrentSize, "3") << "16:9";
    EXPECT_TRUE(data().blackWhiteToggleButton->game_object().active_self());
    Toggle& toggle = *data().blackWhiteToggleButton;
    // Black variants lie three places after their plain counterparts: switching on takes variant 2
    // to 5, and switching off takes it back to 2.
    for (auto [on, variant] : {std::pair{true, 5}, std::pair{false, 2}}) {
        // BlackToWhite carries no argument, so the toggle's own state has to be set before the
        // message is sent.
        toggle.isOn = on;
        system_.send("LoadSlideshow", "BlackToWhite");
        engine().run_frames(2);
        EXPECT_EQ(toast().videoSizeNumber, variant);
        EXPECT_TRUE(toggle.interactable) << "the rebuild lets the toggle be used again";
        // Fetched again in each round, because the rebuild replaces the theme and a reference from
        // the round before would belong to the old copy.
        const std::vector<Ref<GameObject>>& all = story().AllTheme;
        // Looks at the whole list and not just the chosen entry, so a variant left active beside
        // the right one fails too.
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i]->active_self(), static_cast<int>(i) == variant) << i;
        }
    }
}

TEST_F(LoadSlideshowTest, AVariantNumberSelectsItsVariantAndAspect) {
    load(photo_payload(2), payload(theme_archive({}), "Story", "1"));
    // Numbers outside 0 to 5, here 9 and -1, fall back to variant 0. The size codes repeat after
    // three variants: 0 and 3 give "2", 1 and 4 give "0", 2 and 5 give "3", so the black variants
    // keep the aspect of the plain ones.
    struct Case {
        const char* text;
        int variant;
        const char* size_code;
    } cases[] = {{"0", 0, "2"}, {"9", 0, "2"}, {"1", 1, "0"}, {"2", 2, "3"},
                 {"3", 3, "2"}, {"4", 4, "0"}, {"5", 5, "3"}, {"-1", 0, "2"}};
    for (const Case& each : cases) {
        system_.send("LoadSlideshow", "changeThemeOriantaionAndColor", each.text);
        engine().run_frames(2);
        EXPECT_EQ(toast().videoSizeNumber, each.variant) << each.text;
        EXPECT_EQ(ExportController::instance->CurrentSize, each.size_code) << each.text;
        EXPECT_TRUE(story().AllTheme[static_cast<std::size_t>(each.variant)]->active_self());
    }
    // Text that is no number is logged with the text in quotes. The loop's last case left variant
    // 0, and it is still 0 afterwards.
    system_.send("LoadSlideshow", "changeThemeOriantaionAndColor", "four");
    engine().run_frames(2);
    EXPECT_TRUE(system_.logged("Error In Theme Variant === not a number: \"four\""));
    EXPECT_EQ(toast().videoSizeNumber, 0);
}

TEST_F(LoadSlideshowTest, AThemeWithoutVariantsPreviewsAtNineBySixteen) {
    load(photo_payload(2), payload(theme_archive({}), "Movie", "2"));
    // The "2" in this payload gives Story the size code "3". Movie has no variants to pick from,
    // so the code is "0" and the black toggle is hidden.
    EXPECT_EQ(ExportController::instance->CurrentSize, "0");
    EXPECT_FALSE(data().blackWhiteToggleButton->game_object().active_self());
}

TEST_F(LoadSlideshowTest, TheListIsTrimmedBackToThePaths) {
    system_.send("LoadSlideshow", "ChangeImages", photo_payload(5));
    ASSERT_TRUE(system_.run_until([&] { return loader().AllImageLoadingDone; }));
    // A copy of the list, not a reference to it: updateList shortens the list itself, and the
    // earlier handles are needed afterwards to show that the first three sprites are the same
    // objects in the same order.
    std::vector<Ref<Sprite>> first = photos();
    // The paths are cut directly, from 5 to 3, which leaves two photos at the end without a path.
    // Those are the ones updateList has to drop.
    data().MovieSplitPath.resize(3);
    loader().updateList();
    ASSERT_EQ(photos().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(photos()[i].get(), first[i].get());
    }
    // Fewer photos than paths (one did not decode): nothing to trim.
    data().MovieSplitPath.resize(4);
    loader().updateList();
    EXPECT_EQ(photos().size(), 3u);
}

TEST_F(LoadSlideshowTest, ThemeChangesAndRebuildsKeepTheVariantAndStartAfresh) {
    std::string archive = theme_archive({});
    load(photo_payload(3), payload(archive, "Story", "0"));
    // This payload holds only the archive and the template name. The variant and the song are not
    // repeated, so they must carry over from the load above.
    system_.send("LoadSlideshow", "ChangeTheme", archive + "?Movie");
    ASSERT_TRUE(system_.run_until([&] {
        // An instance alone does not end the wait: the object now shown must carry the component
        // itself, so the old Story preview cannot pass for the new theme.
        return VideoImageLoop::instance && toast().showPreview &&
               toast().showPreview->get_component<VideoImageLoop>();
    }));
    EXPECT_EQ(toast().videoSizeNumber, 0);
    EXPECT_FALSE(loading_panel()->active_self());
    // The raw pointer serves only for comparison and must not be dereferenced later, since the
    // rebuild replaces the object it points to.
    GameObject* before = toast().showPreview.get();
    system_.send("LoadSlideshow", "ThemeLoad");
    engine().run_frames(2);
    EXPECT_NE(toast().showPreview.get(), before) << "a new copy of the kept template";
    EXPECT_EQ(events().cntImageCount, 1);

    // Other photos: the theme comes back with them once they are all in.
    before = toast().showPreview.get();
    // No theme message follows this one. The loader itself has to rebuild the theme after the new
    // batch, and the panel stays up in between.
    system_.send("LoadSlideshow", "reselectImage", photo_payload(2));
    engine().step();
    EXPECT_TRUE(loading_panel()->active_self());
    EXPECT_TRUE(loader().isImageReselect);
    ASSERT_TRUE(system_.run_until([&] { return loader().AllImageLoadingDone; }));
    engine().run_frames(2);
    EXPECT_NE(toast().showPreview.get(), before);
    EXPECT_EQ(photos().size(), 2u);
    // The second slot shows the second photo of the new batch, so the rebuilt theme was filled
    // after the photos had been replaced.
    EXPECT_EQ(photo_in(*movie().VideoImg[1]), 1);
    EXPECT_FALSE(loading_panel()->active_self());
    EXPECT_EQ(ShowToast::MovieAudioPath, song_);
}

// One row of the table below: a label for failure messages, the complete series of messages to
// send, and a fragment that must turn up in the log.
struct BadInput {
    const char* what;
    std::function<void(SlideshowTest&, const std::string& archive)> send;
    const char* logged;
};

TEST_F(LoadSlideshowTest, BadInputIsLoggedAndTheNextGoodMessageWorks) {
    std::string good = theme_archive({});
    std::string broken = (data_.path() / "broken.zip").string();
    test::write_file(broken, {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'});
    // Builds a sender that delivers two good photos before the given theme text, so the theme text
    // is the only thing wrong. The text is captured by value because the returned function is
    // called long after this parameter is gone.
    auto theme = [](const std::string& text) {
        return [text](SlideshowTest& test, const std::string&) {
            test.system_.send("LoadSlideshow", "ChangeImages", test.photo_payload(2));
            test.system_.send("LoadSlideshow", "LoadThemeFromStorage", text);
        };
    };
    const std::string song = song_;
    BadInput cases[] = {
        {"an archive that cannot be opened", theme(broken + "?Movie?" + song + "?1"),
         "Error Load Theme === "},
        {"an archive without the template", theme(good + "?Nothing?" + song + "?1"),
         "Error Load Theme === "},
        {"too few fields", theme(good + "?Movie?" + song), "Error Load Theme === expected"},
        {"five fields", theme(good + "?Movie?" + song + "?1?3"), "Error Load Theme === expected"},
        {"times that are not numbers", theme(good + "?Movie?" + song + "?1?a?b"),
         "are not both numbers"},
        {"an empty photo payload",
         [](SlideshowTest& test, const std::string& archive) {
             // The theme that follows is a good one, so the empty photo list is the only fault in
             // this row.
             test.system_.send("LoadSlideshow", "ChangeImages", "");
             test.system_.send("LoadSlideshow", "LoadThemeFromStorage",
                               test.payload(archive, "Movie"));
         },
         "Error Load Image === the photo list is empty"},
        {"an unreadable photo",
         [](SlideshowTest& test, const std::string& archive) {
             test.system_.send("LoadSlideshow", "ChangeImages", "/no/such/photo.jpg");
             test.system_.send("LoadSlideshow", "LoadThemeFromStorage",
                               test.payload(archive, "Movie"));
         },
         "Error Load Image === /no/such/photo.jpg"},
        {"a song that fails", theme(good + "?Movie?/no/such/song.mp3?1"),
         "Error In Load Sound === "},
    };
    for (const BadInput& each : cases) {
        // Host calls pile up over the rows, so each row needs a count of its own to show that it
        // enabled the footer again.
        std::size_t footers = system_.calls_named("EnableFooter").size();
        each.send(*this, good);
        // A failed load has to clear the flag just as a good one does. ASSERT ends the test if it
        // does not, as the checks below assume that loading is over.
        ASSERT_TRUE(system_.run_until([&] { return !loader().ISLoadingTemplate; }, 300))
            << each.what;
        // Runs on past the end of the load, so that log lines and panel changes which come after
        // it are in place before the checks.
        engine().run_frames(40);
        EXPECT_TRUE(system_.logged(each.logged)) << each.what;
        EXPECT_FALSE(loading_panel()->active_self()) << each.what;
        EXPECT_GT(system_.calls_named("EnableFooter").size(), footers) << each.what;
        // The good load runs on the same system without a reload, so any state a bad row leaves
        // behind would show here.
        load(photo_payload(2), payload(good, "Movie"));
        EXPECT_EQ(photos().size(), 2u) << each.what;
        EXPECT_TRUE(VideoImageLoop::instance) << each.what;
    }
}

TEST_F(LoadSlideshowTest, SoundButtonsAndTheResetCall) {
    struct Case {
        const char* message;
        const char* text;
        bool movie_button, story_button;
    } cases[] = {{"soundButtonManage", "true", true, false},
                 {"soundButtonManage", "false", false, false},
                 {"GridsoundButtonManage", "true", false, true},
                 {"GridsoundButtonManage", "no", false, false}};
    for (const Case& each : cases) {
        // Both buttons are shown before each message. A hidden one afterwards was thus hidden by
        // that message, which goes for the other theme's button too: "true" for one leaves only
        // that one visible. Text other than "true", such as "no", hides both.
        data().ResetSound->set_active(true);
        data().GridResetSoundBtn->set_active(true);
        system_.send("LoadSlideshow", each.message, each.text);
        engine().step();
        EXPECT_EQ(data().ResetSound->active_self(), each.movie_button) << each.message << each.text;
        EXPECT_EQ(data().GridResetSoundBtn->active_self(), each.story_button) << each.message;
    }
    data().ResetSound->set_active(true);
    // The click hides the button and passes the reset on to the host exactly once.
    system_.send("LoadSlideshow", "ResetSoundClick");
    engine().step();
    EXPECT_FALSE(data().ResetSound->active_self());
    EXPECT_EQ(system_.calls_named("ResetSlideshowSound").size(), 1u);
}

}  // namespace
}  // namespace tavo
