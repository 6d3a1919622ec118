// Movie and story themes: the first photos, the rounds of photos through the slots and the flags
// that end them, the special theme's repeated photos, the video length from the clips and the
// per-photo times, the story theme's slots, and the texts with today's date.
#include <gtest/gtest.h>

#include <cmath>

#include "preview/seekbar_manager.hpp"
#include "slideshow/slideshow_data_export.hpp"
#include "tests/system/slideshow_fixture.hpp"

namespace tavo {
namespace {

using testing::MovieShape;
using testing::SlideshowTest;
using testing::StoryShape;

class ThemeLoopTest : public SlideshowTest {
  public:
    // Reads the slots in VideoImg order, giving each one's photo index. A slot without a photo
    // reads as -1, so {0, 1, -1} means the third slot is still empty.
    std::vector<int> slot_photos() {
        std::vector<int> shown;
        for (const Ref<Image>& slot : movie().VideoImg) {
            shown.push_back(photo_in(*slot));
        }
        return shown;
    }
    // isFade is looked at first, so a result of "isFinish" also shows that isFade is off. The
    // empty string means neither flag is set.
    std::string flag_set() {
        for (const char* flag : {"isFade", "isFinish"}) {
            if (movie_animator().get_bool(flag)) {
                return flag;
            }
        }
        return "";
    }
};

// One run of a theme, described by the calls of CheckImageCount. Call 0 is the state right after
// loading, before any call.
struct Round {
    int photos, slots;
    // What the slots show after each call of the animation (1 = after the first), where it
    // changes, and the flag that ends the theme with the call that sets it.
    std::vector<std::pair<int, std::vector<int>>> slots_after;
    int closing_photo;  // shown by the closing image at the end (-1: never given one)
    const char* flag;
    // In each case below this equals the photo count: the theme is told to end on the call that
    // follows its last photo's turn.
    int flag_call;
};

TEST_F(ThemeLoopTest, PhotosGoRoundTheSlotsUntilTheThemeIsToldToEnd) {
    // With 7 photos in 3 slots the slots hold 0, 1, 2, then 3, 4, 5 from call 3. At call 6 only
    // photo 6 is left, so the first slot changes and the other two keep 4 and 5. A last round that
    // leaves slots over (7 or 2 photos) ends with isFade, one that fills them exactly (6 or 3)
    // with isFinish. With 3 photos in 3 slots the closing image is never given a photo.
    Round cases[] = {
        {7, 3, {{0, {0, 1, 2}}, {3, {3, 4, 5}}, {6, {6, 4, 5}}}, 6, "isFade", 7},
        {6, 3, {{0, {0, 1, 2}}, {3, {3, 4, 5}}}, 5, "isFinish", 6},
        {2, 3, {{0, {0, 1, -1}}}, 1, "isFade", 2},
        {3, 3, {{0, {0, 1, 2}}}, -1, "isFinish", 3},
    };
    std::string archive = theme_archive({});
    for (const Round& each : cases) {
        load(photo_payload(each.photos), payload(archive, "Movie"));
        std::string label = std::to_string(each.photos) + " photos";
        // Starts at 0 so that the first placement is checked before the animation has called
        // anything.
        for (int call = 0; call <= each.flag_call; ++call) {
            if (call > 0) {
                events().CheckImageCount();
            }
            for (const auto& [after, shown] : each.slots_after) {
                if (after == call) {
                    EXPECT_EQ(slot_photos(), shown) << label << ", call " << call;
                }
            }
            // Checked on every call, not just the last, so a flag that comes up too early fails as
            // well.
            EXPECT_EQ(flag_set(), call == each.flag_call ? each.flag : "")
                << label << ", call " << call;
        }
        EXPECT_EQ(photo_in(*movie().fadeImg), each.closing_photo) << label;
        // A slot's child image shows the slot's photo.
        Image& first = *movie().VideoImg[0];
        Image* echo = first.game_object().find_child("Echo")->get_component<Image>();
        EXPECT_EQ(echo->sprite.get(), first.sprite.get()) << label;
    }
}

// The photo count check alone sets no flag when there are no photos. It is DefaultImagePreview
// that then sets isFinish.
TEST_F(ThemeLoopTest, WithoutPhotosNothingIsPlacedAndTheFirstCheckEndsTheTheme) {
    load("", payload(theme_archive({}), "Movie"));
    EXPECT_EQ(slot_photos(), (std::vector<int>{-1, -1, -1}));
    events().CheckImageCount();
    EXPECT_EQ(flag_set(), "");
    events().DefaultImagePreview();
    EXPECT_EQ(flag_set(), "isFinish");
}

// The counterpart of the empty theme: with two photos DefaultImagePreview sets no flag.
// isVideoFinish is what raises isFinish here, and falseValue takes it down again.
TEST_F(ThemeLoopTest, DefaultImagePreviewLeavesAThemeWithPhotosPlaying) {
    load(photo_payload(2), payload(theme_archive({}), "Movie"));
    events().DefaultImagePreview();
    EXPECT_EQ(flag_set(), "");
    events().isVideoFinish();
    EXPECT_EQ(flag_set(), "isFinish");
    events().falseValue();
    EXPECT_EQ(flag_set(), "");
    EXPECT_EQ(photo_in(*movie().bgImage), 0);
    // The background shows the first photo, tinted dark: a red channel of 50 out of 255, about
    // 0.196.
    EXPECT_FLOAT_EQ(movie().bgImage->color.r, 50 / 255.0f);
}

TEST_F(ThemeLoopTest, ASpecialThemeRepeatsPhotosToFillItsSlots) {
    MovieShape special;
    special.slots = 5;
    special.special = true;
    special.base_time = 1.5f;
    // Two photos for five slots, so the loader has to lengthen the photo list before it can fill
    // them.
    load(photo_payload(2), payload(theme_archive(special), "Movie"));
    ASSERT_EQ(photos().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        // Compares addresses, so the added entries must be the same images and not copies: entry 2
        // is entry 0, entry 3 is entry 1, entry 4 is entry 0.
        EXPECT_EQ(photos()[i].get(), photos()[i % 2].get()) << i;
    }
    EXPECT_EQ(slot_photos(), (std::vector<int>{0, 1, 0, 1, 0}));
    // The three clips and the base time only, 10.5 s in all. The photos' own times add nothing
    // when a special theme has no more photos than slots.
    EXPECT_FLOAT_EQ(movie().TotalTime, 2 + 3 + 4 + 1.5f) << "S + T0";
    // A theme change trims the list back to the photos chosen.
    loader().updateList();
    EXPECT_EQ(photos().size(), 2u);
}

// Checks the length formula on its own, without loading a theme. The photo times are summed,
// repeating the list when it is shorter than the photos, then the clips and the base time are
// added and two clips taken off. More photos than slots takes off a and b, exactly filled slots
// take off a and c, and a special theme whose photos do not exceed its slots is just S + T0.
TEST_F(ThemeLoopTest, TheLengthFollowsTheClipsThePhotosAndTheirTimes) {
    struct Case {
        const char* what;
        int photos, slots;
        bool special;
        std::vector<float> times;
        float expected;  // clips a = 2, b = 3, c = 4 (S = 9), T0 = 1
    } cases[] = {
        {"4 photos in 4 slots, 1.5 s each", 4, 4, false, {1.5f}, 6 + 9 + 1 - 2 - 4},
        {"10 photos in 4 slots, 1 and 2 s", 10, 4, false, {1, 2}, 15 + 9 + 1 - 2 - 3},
        {"10 photos, times 1, 2, 3 repeated", 10, 4, false, {1, 2, 3}, 19 + 9 + 1 - 2 - 3},
        {"special, fewer photos than slots", 3, 5, true, {2}, 9 + 1},
        {"special, as many photos as slots", 5, 5, true, {2}, 9 + 1},
        {"special, more photos than slots", 7, 5, true, {2}, 14 + 9 + 1 - 2 - 3},
        {"no photos", 0, 3, false, {2}, 0 + 9 + 1 - 2 - 3},
    };
    for (const Case& each : cases) {
        MovieTiming timing{{2, 3, 4}, 1, each.photos, each.slots, each.special, each.times};
        EXPECT_FLOAT_EQ(timing.length(), each.expected) << each.what;
    }
}

// The second base time yields 125.7, which must come out as 125. Rounding to the nearest second
// would give 126, so this case tells cutting off from rounding.
TEST_F(ThemeLoopTest, TheThemeLengthIsItsWholeSeconds) {
    MovieShape shape;
    shape.slots = 2;
    shape.photo_times = {2.35f};
    shape.clips = {40, 60, 5};
    shape.base_time = 16;
    // 3 photos in 2 slots: 7.05 + 105 + 16 - 40 - 60 = 28.05; then 125.7 with a longer base.
    for (auto [base, whole] : {std::pair{16.0f, 28}, std::pair{113.65f, 125}}) {
        shape.base_time = base;
        load(photo_payload(3), payload(theme_archive(shape), "Movie"));
        EXPECT_EQ(ShowToast::totalThemeTime, whole) << movie().TotalTime;
        // The seek bar must run over the same whole seconds as the theme length, not over the
        // fractional TotalTime.
        EXPECT_NEAR(SeekbarManager::instance->TotalSecond, whole, 1e-4) << "the seek bar counts it";
    }
}

// Slot i gets photo i modulo 3, so eight slots end partway through the third turn, on photo 1.
TEST_F(ThemeLoopTest, AStoryThemeFillsEverySlotFromThePhotosInTurn) {
    StoryShape shape;  // 8 slots, clips of 2.5 and 3 s
    load(photo_payload(3), payload(theme_archive({}, shape), "Story", "1"));
    std::vector<int> shown;
    for (const Ref<Image>& slot : story().ImageList[1].Images) {
        shown.push_back(photo_in(*slot));
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1}));
    // The clips add up to 5.5 s, and the fraction is dropped here too. The export gets the same 5
    // s.
    EXPECT_EQ(ShowToast::totalThemeTime, 5);
    EXPECT_FLOAT_EQ(ExportController::instance->TotalVideoLength, 5);
    // The other variants are left as they were.
    EXPECT_EQ(photo_in(*story().ImageList[0].Images[0]), -1);
}

TEST_F(ThemeLoopTest, ThemeTextsShowTheNamesAndTodaysDateWithoutPadding) {
    // Taken once, so all the expectations below are built from the same day.
    CalendarDay today = CalendarDay::today();
    std::string archive = theme_archive({});
    load(photo_payload(2), payload(archive, "Movie"));
    // A new theme shows today's day, as digits without a leading zero, and the month's name.
    for (const Ref<Text>& day : movie().Date_Bday_video) {
        EXPECT_EQ(day->text, std::to_string(today.day));
    }
    EXPECT_EQ(movie().Month_Bday_video[0]->text,
              month_names[static_cast<std::size_t>(today.month - 1)]);
    EXPECT_EQ(movie().YourName_BDay_video[0]->text, "Name0") << "no names given: the theme's own";

    // The first case gives every text. In the second, "0" for day and month means today's, and
    // only one name is given, so the second label keeps the theme's own "Name1".
    struct Case {
        moviedetails texts;
        std::vector<std::string> names;
        std::string day, month;
    } cases[] = {
        {{"5", "March", {"Maya", "Leo"}}, {"Maya", "Leo"}, "5", "March"},
        {{"0", "0", {"Ana"}},
         {"Ana", "Name1"},
         std::to_string(today.day),
         movie().FullMonth[static_cast<std::size_t>(today.month - 1)]},
    };
    for (const Case& each : cases) {
        // Set before ThemeLoad is sent, because the texts are expected to be in place two frames
        // after that message.
        VideoMakerData::moviedata = each.texts;
        system_.send("LoadSlideshow", "ThemeLoad");
        engine().run_frames(2);
        std::vector<std::string> names;
        for (const Ref<Text>& label : movie().YourName_BDay_video) {
            names.push_back(label->text);
        }
        EXPECT_EQ(names, each.names);
        EXPECT_EQ(movie().Date_Bday_video[1]->text, each.day);
        EXPECT_EQ(movie().Month_Bday_video[0]->text, each.month);
    }
}

TEST_F(ThemeLoopTest, TheEndOfAMovieThemeFreezesThePreviewAndOffersReplay) {
    load(photo_payload(2), payload(theme_archive({}), "Movie"));
    // The song starts some time after the load, so the test waits for it. Otherwise the later
    // check that the player has stopped would prove nothing.
    ASSERT_TRUE(system_.run_until([&] { return music().isSoundPlaying; }));
    AudioSource& player = *music().MovieMusicSource;
    ASSERT_TRUE(player.isPlaying());
    // Calls the end of the theme directly instead of playing the theme through. It has to freeze
    // time, stop the song and bring up the replay button together.
    toast().showPreview->get_component<StopCapturing>()->stopCaptur();
    EXPECT_EQ(engine().time().time_scale, 0);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(replay_button()->active_self());
    // Replay: the theme again, from its start, with its song.
    system_.send("SettingController", "OnReplayClick");
    engine().run_frames(2);
    EXPECT_EQ(engine().time().time_scale, 1);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_FALSE(replay_button()->active_self());
    EXPECT_EQ(events().totalImage, 1);
}

TEST_F(ThemeLoopTest, TheEndOfAStoryThemeFillsTheBarAndFreezesAfterAFrame) {
    load(photo_payload(2), payload(theme_archive({}), "Story", "1"));
    // Nothing is called to end the theme here: it has to reach its end by itself, and 400 bounds
    // the wait. Time scale 0 is the sign that the preview has frozen.
    ASSERT_TRUE(system_.run_until([&] { return engine().time().time_scale == 0; }, 400));
    EXPECT_TRUE(replay_button()->active_self());
    EXPECT_FALSE(music().MovieMusicSource->isPlaying());
    SeekbarManager& bar = *SeekbarManager::instance;
    EXPECT_FLOAT_EQ(bar.VideoBar->fillAmount, 1);
    // Both labels must read the same at the end, so the elapsed time shown is the full length.
    EXPECT_EQ(bar._CurrentTime->text, bar._TotalTime->text);
    EXPECT_FALSE(bar.startTimeCalculation);
    // Replay: the same variant, alone, from its start.
    system_.send("SettingController", "OnReplayClick");
    engine().run_frames(2);
    EXPECT_EQ(engine().time().time_scale, 1);
    // Variant 1 was the one loaded, so only index 1 may be active. A replay that woke another
    // variant would fail here.
    for (std::size_t i = 0; i < story().AllTheme.size(); ++i) {
        EXPECT_EQ(story().AllTheme[i]->active_self(), i == 1) << i;
    }
    EXPECT_TRUE(music().MovieMusicSource->isPlaying());
}

}  // namespace
}  // namespace tavo
