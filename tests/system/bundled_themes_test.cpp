// The bundled slideshow themes: each plays as long as the length it reports, with few, as many
// and more photos than it has slots, and carries texts to edit and synchronizers on the beat.
#include <gtest/gtest.h>

#include <cmath>

#include "slideshow/theme_parts.hpp"
#include "tests/system/slideshow_fixture.hpp"

namespace tavo {
namespace {

using testing::SlideshowTest;

class BundledThemes : public SlideshowTest {
  public:
    std::string archive =
        (testing::SystemHarness::default_archives() / "slideshow_themes.zip").string();
    // Frames from the theme's first frame until it freezes the preview at its end.
    int frames_until_the_end() {
        int frames = 2;  // load() ran the theme's first frames
        while (engine().time().time_scale != 0 && frames < 30 * 400) {
            engine().step();
            ++frames;
        }
        return frames;
    }
};

TEST_F(BundledThemes, EachPlaysAsLongAsItsLength) {
    struct Case {
        const char* theme;
        const char* orientation;
        int photos;
    } cases[] = {
        {"BirthdayWishes", "1", 2}, {"BirthdayWishes", "1", 3}, {"BirthdayWishes", "1", 7},
        {"MemoriesMosaic", "1", 2}, {"MemoriesMosaic", "1", 5}, {"MemoriesMosaic", "1", 8},
        {"TravelJournal", "1", 3},  {"TravelJournal", "1", 4},  {"TravelJournal", "1", 9},
        {"StoryPolaroid", "0", 3},  {"StoryPolaroid", "2", 6},  {"StoryFilmStrip", "1", 2}};
    for (const Case& each : cases) {
        load(photo_payload(each.photos), payload(archive, each.theme, each.orientation));
        float length =
            VideoImageLoop::instance && toast().showPreview->get_component<VideoImageLoop>()
                ? movie().TotalTime
                : static_cast<float>(ShowToast::totalThemeTime);
        int frames = frames_until_the_end();
        EXPECT_NEAR(frames, length * 30, 2) << each.theme << " with " << each.photos << " photos";
        EXPECT_EQ(ShowToast::totalThemeTime, static_cast<int>(std::trunc(length))) << each.theme;
        EXPECT_TRUE(replay_button()->active_self()) << each.theme;
        // The name texts go to the host's dialog, and something pulses on the beat.
        std::size_t asked = system_.calls_named("SetTextData").size();
        system_.send("VideoMakerData", "PhotoSlideshowThemeDataEdit");
        engine().run_frames(3);
        EXPECT_EQ(system_.calls_named("SetTextData").size(), asked + 1) << each.theme;
        EXPECT_FALSE(
            toast().showPreview->get_components_in_children<SynchronizeScale>(true).empty())
            << each.theme;
    }
}

}  // namespace
}  // namespace tavo
