// The movie texts exchanged with the host's text dialog, the edited texts rebuilding the theme,
// and the slideshow song's loop on scaled frame time.
#include <gtest/gtest.h>

#include "tests/system/slideshow_fixture.hpp"

namespace tavo {
namespace {

using testing::MovieShape;
using testing::SlideshowTest;
using testing::StoryShape;

// Adds a question and answer helper to the slideshow fixture: it asks for the current texts and
// returns what the host was sent.
class MovieTextsTest : public SlideshowTest {
  public:
    // The texts the system sends the host when asked for them.
    std::string asked_texts(const char* call) {
        // Recorded calls stay in the list, so the helper compares the count before and after and
        // accepts exactly one new call.
        std::size_t before = system_.calls_named(call).size();
        system_.send("VideoMakerData", "PhotoSlideshowThemeDataEdit");
        engine().run_frames(3);
        std::vector<HostCall> calls = system_.calls_named(call);
        if (calls.size() != before + 1) {
            // A marker instead of an empty string, since an empty string is a valid answer: it is
            // what a call without arguments returns below.
            return "(no " + std::string(call) + ")";
        }
        return calls.back().args.empty() ? std::string() : calls.back().args.back();
    }
};

TEST_F(MovieTextsTest, TheHostIsSentTheTextsTheThemeShows) {
    std::string archive = theme_archive({}, StoryShape{});
    struct Case {
        const char* theme;
        std::function<void(MovieTextsTest&)> arrange;
        std::string json;
    } cases[] = {
        {"Story", [](MovieTextsTest&) {},
         R"({"Bdate":"0","Bmonth":"0","data":["Caption0","Caption1","Caption2"]})"},
        {"Movie",
         [](MovieTextsTest& test) {
             // The date labels get different texts to show which one is reported: with "7" in the
             // first and "8" in the second, the host receives "8". Story, which is left as loaded,
             // reports "0" for both day and month.
             test.movie().Date_Bday_video[0]->text = "7";
             test.movie().Date_Bday_video[1]->text = "8";
             test.movie().Month_Bday_video[0]->text = "May";
         },
         R"({"Bdate":"8","Bmonth":"May","data":["Name0","Name1"]})"},
    };
    for (const Case& each : cases) {
        load(photo_payload(1), payload(archive, each.theme));
        // Runs after the load, because the labels it writes to belong to the theme just built.
        each.arrange(*this);
        EXPECT_EQ(asked_texts("SetTextData"), each.json) << each.theme;
    }
}

TEST_F(MovieTextsTest, AThemeWithoutNameTextsHasNoTextPanel) {
    MovieShape plain;
    plain.names = 0;
    load(photo_payload(1), payload(theme_archive(plain), "Movie"));
    // The empty result means that the call did arrive, without text; had it been absent, the
    // helper would have returned its "(no ...)" marker.
    EXPECT_EQ(asked_texts("NoEditableTextPanel"), "");
    EXPECT_TRUE(system_.calls_named("SetTextData").empty());
}

TEST_F(MovieTextsTest, EditedTextsRebuildTheThemeFromItsStartWithItsSong) {
    load(photo_payload(5), payload(theme_archive({}), "Movie"));
    ASSERT_TRUE(system_.run_until([&] { return music().isSoundPlaying; }));
    // Three rounds and 60 frames move the theme and the song away from their start. Without that,
    // the start values checked after the edit would prove nothing about a rebuild.
    events().CheckImageCount();
    events().CheckImageCount();
    events().CheckImageCount();
    engine().run_frames(60);
    GameObject* before = toast().showPreview.get();
    system_.send("VideoMakerData", "EditText",
                 R"({"Bdate":"12","Bmonth":"June","data":["Maya","Leo"]})");
    engine().run_frames(2);
    EXPECT_NE(toast().showPreview.get(), before);
    EXPECT_EQ(events().cntImageCount, 1) << "the rounds start again";
    EXPECT_EQ(events().totalImage, 1);
    EXPECT_EQ(photo_in(*movie().VideoImg[0]), 0);
    AudioSource& player = *music().MovieMusicSource;
    EXPECT_TRUE(player.isPlaying());
    // Two frames at 30 a second come to about 0.07 s, well under the limit, whereas a song that
    // had simply played on would be near 2 s.
    EXPECT_LT(player.time(), 0.2f) << "the song from its start";
    // Names are assigned by position, so the second entry of "data" lands in the second label.
    EXPECT_EQ(movie().YourName_BDay_video[1]->text, "Leo");
    EXPECT_EQ(movie().Date_Bday_video[0]->text, "12");
    EXPECT_EQ(movie().Month_Bday_video[0]->text, "June");
    EXPECT_FALSE(loading_panel()->active_self());
}

TEST_F(MovieTextsTest, BadOrShortEditsKeepWhatTheyCannotReplace) {
    load(photo_payload(2), payload(theme_archive({}), "Movie"));
    // Unreadable JSON changes nothing and is logged. A list that is too short replaces the labels
    // it reaches and leaves the rest, and a missing list leaves them all; neither of these counts
    // as an error.
    struct Case {
        const char* json;
        std::vector<std::string> names;
        bool logged;
    } cases[] = {
        {"{not json", {"Name0", "Name1"}, true},
        {R"({"Bdate":"3","Bmonth":"May","data":["Only"]})", {"Only", "Name1"}, false},
        {R"({"Bdate":"3","Bmonth":"May"})", {"Name0", "Name1"}, false},
    };
    for (const Case& each : cases) {
        system_.send("LoadSlideshow", "ThemeLoad");
        // The texts are static and outlive a rebuild, so they are emptied before the frames run.
        // Otherwise "Only" from the second row would still be in the label when the third expects
        // "Name0".
        VideoMakerData::moviedata = {};
        engine().run_frames(2);
        std::size_t lines = system_.log().size();
        system_.send("VideoMakerData", "EditText", each.json);
        engine().run_frames(2);
        std::vector<std::string> names;
        for (const Ref<Text>& label : movie().YourName_BDay_video) {
            names.push_back(label->text);
        }
        EXPECT_EQ(names, each.names) << each.json;
        // The first row's error can still be found in the log during later rows, so a match counts
        // only if the log has grown since this row began.
        EXPECT_EQ(system_.log().size() > lines && system_.logged("Error In Edit Text === "),
                  each.logged)
            << each.json;
        EXPECT_FALSE(loading_panel()->active_self()) << each.json;
    }
}

TEST_F(MovieTextsTest, AReturnFromARecordingKeepsTheTextsTheUserGave) {
    CalendarDay today = CalendarDay::today();
    for (int back : {0, 1}) {
        system_.prefs().set_int("BackFromRecording", back);
        // Static data that survives the scene load. With the preference at 0 the scene replaces it
        // by today's day and month and no names; with 1 it stays as set here.
        VideoMakerData::moviedata = {"9", "April", {"Maya"}};
        engine().load_scene("_PreviewScreen");
        engine().run_frames(2);
        if (back) {
            EXPECT_EQ(VideoMakerData::moviedata.Bdate, "9");
            EXPECT_EQ(VideoMakerData::moviedata.data, std::vector<std::string>{"Maya"});
        } else {
            EXPECT_EQ(VideoMakerData::moviedata.Bdate, std::to_string(today.day));
            // Months count from 1 and the table from 0, so June, month 6, is entry 5.
            EXPECT_EQ(VideoMakerData::moviedata.Bmonth,
                      month_names[static_cast<std::size_t>(today.month - 1)]);
            EXPECT_TRUE(VideoMakerData::moviedata.data.empty());
        }
        EXPECT_FALSE(data().ResetSound->active_self());
        EXPECT_FALSE(data().GridResetSoundBtn->active_self());
    }
}

TEST_F(MovieTextsTest, LeavingTheSlideshowStopsItsSongAndRemovesTheTheme) {
    load(photo_payload(2), payload(theme_archive({}), "Movie"));
    // One message without an argument undoes the whole load: the slideshow flag, the shown theme
    // and the song, whose source ends up disabled as well as stopped.
    system_.send("VideoMakerData", "ResetSoundAndTheme");
    engine().run_frames(2);
    EXPECT_FALSE(toast().isPhotoSlideshow);
    EXPECT_FALSE(toast().showPreview);
    EXPECT_FALSE(music().MovieMusicSource->isPlaying());
    EXPECT_FALSE(music().MovieMusicSource->enabled());
}

TEST_F(MovieTextsTest, AChosenSongLoopsItsPartOnScaledFrameTime) {
    load(photo_payload(2), payload(theme_archive({}), "Movie"));
    // The payload is path, start and end, so the song is to loop between 10 s and 40 s.
    system_.send("MusicSelectFromSDCard", "GetSelectedMusicPath", song_ + "?10?40");
    engine().step();
    EXPECT_TRUE(loading_panel()->active_self());
    ASSERT_TRUE(system_.run_until([&] { return !loading_panel()->active_self(); }));
    ASSERT_TRUE(toast().showPreview) << "the theme is back";
    EXPECT_EQ(toast().AudioPath, song_);
    EXPECT_FLOAT_EQ(toast().AudiostartTime, 10);
    EXPECT_NEAR(music().CurrentSoundTime, 10, 0.1);
    EXPECT_FALSE(loading_panel()->active_self());
    // Paused (after the rebuilt theme's first frame, which plays), the count stands still.
    engine().run_frames(2);
    engine().set_time_scale(0);
    // With the time scale at 0 the scaled frame time is zero, so 30 further frames must add
    // nothing to this value.
    float paused_at = music().CurrentSoundTime;
    engine().run_frames(30);
    EXPECT_FLOAT_EQ(music().CurrentSoundTime, paused_at);
    // 30 s of frame time from the start the song is back at 10 s.
    engine().set_time_scale(1);
    float highest = 0;
    // Frames needed to reach 40 s at 30 frames a second, plus two to get past the loop point. From
    // 10.1 s that is 29.9 * 30 = 897, so 899 frames.
    auto frames = static_cast<int>(std::lround((40 - paused_at) * 30)) + 2;
    for (int frame = 0; frame < frames; ++frame) {
        engine().set_time_scale(1);  // the theme's own end may freeze it
        engine().step();
        // The highest value has to be kept along the way, because after the jump back the current
        // time no longer shows that the song got as far as 40 s. One frame is about 0.033 s, so
        // the last value before the jump lies within the 0.05 allowed.
        highest = std::max(highest, music().CurrentSoundTime);
    }
    EXPECT_NEAR(highest, 40, 0.05);
    EXPECT_LT(music().CurrentSoundTime, 10.2f);
    EXPECT_NEAR(music().MovieMusicSource->time(), music().CurrentSoundTime, 0.1) << "the song too";
}

TEST_F(MovieTextsTest, ASongPayloadThatIsNotPathStartEndChangesNothing) {
    load(photo_payload(2), payload(theme_archive({}), "Movie"));
    GameObject* shown = toast().showPreview.get();
    // In turn: nothing at all, a path without times, a start that is no number, and a start after
    // the end. The unchanged preview pointer shows that none of them set off a rebuild.
    for (const char* bad : {"", "song.mp3", "song.mp3?ten?40", "song.mp3?40?10"}) {
        system_.send("MusicSelectFromSDCard", "GetSelectedMusicPath", bad);
        engine().run_frames(2);
        EXPECT_EQ(toast().showPreview.get(), shown) << bad;
        EXPECT_EQ(toast().AudioPath, song_) << bad;
        EXPECT_FALSE(loading_panel()->active_self()) << bad;
    }
    EXPECT_TRUE(system_.logged("Error In Select Music === "));
}

}  // namespace
}  // namespace tavo
