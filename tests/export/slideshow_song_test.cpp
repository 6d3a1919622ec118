// The slideshow export keeps of its song only the part the theme plays: a long song costs the
// theme's seconds of samples, not the whole file's, and those samples are the file's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/show_toast.hpp"
#include "audiosync/select_music.hpp"
#include "export/slideshow_export_link.hpp"
#include "platform/sound/sound.hpp"
#include "tests/support/media_files.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::SystemHarness;
using testing::TemporaryFolder;

TEST(SlideshowExportSong, KeepsOnlyThePartTheThemePlays) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    Engine& engine = system.engine();
    // The scene has to be loaded and stepped once before the toast's instance is asserted below.
    engine.load_scene("_PreviewScreen");
    engine.step();
    ASSERT_TRUE(ShowToast::instance);
    ShowToast& toast = *ShowToast::instance;
    const std::string song = (data.path() / "steps.wav").string();
    // Louder each second, so that a part from the wrong place shows.
    testing::write_wav(song, 30, [](double t) { return 0.02 * (1 + std::floor(t)); });
    // Decoded once and shared: the cases wrap this same clip, and the cut samples are compared
    // with it at the end of the loop.
    const auto whole =
        std::make_shared<const audio::AudioClip>(audio::AudioClip::decode_file(song));

    const struct {
        const char* what;
        int theme_seconds;
        float start, end;  // the song's segment (0 and 0: the whole song)
        const char* path;
        // With a theme of 8 seconds, the 20 second segment from 5 to 25 is cut; with 12, the 10
        // second segment from 5 to 15 has to repeat, so the whole song is needed.
        bool cut;
    } cases[] = {
        {"a theme shorter than the song", 8, 0, 0, nullptr, true},
        {"a theme shorter than the trimmed segment", 8, 5, 25, nullptr, true},
        {"a segment that repeats within the theme", 12, 5, 15, nullptr, false},
        {"a theme as long as the song", 30, 0, 0, nullptr, false},
        {"no theme length", 0, 0, 0, nullptr, false},
        {"a song file gone since the preview", 8, 0, 0, "/nonexistent/steps.wav", false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        // A fresh wrapper for each case, since the call may put another clip in the toast's field;
        // the raw pointer is kept to tell a replaced clip from the same one.
        AudioClip* loaded = LoadedSong::of(engine).replace(std::make_unique<AudioClip>(whole));
        toast.FinalAudioClip = Ref<Object>(loaded);
        toast.AudiostartTime = each.start;
        toast.AudioendTime = each.end;
        ShowToast::MovieAudioPath = each.path ? each.path : song;
        ShowToast::totalThemeTime = each.theme_seconds;

        keep_played_part_of_song(engine);

        auto* kept = dynamic_cast<AudioClip*>(toast.FinalAudioClip.get());
        ASSERT_NE(kept, nullptr);
        if (!each.cut) {
            EXPECT_EQ(kept, loaded) << "the whole song stays";
            continue;
        }
        EXPECT_NE(kept, loaded);
        EXPECT_FLOAT_EQ(kept->length(), 30) << "positions stay in the file's time";
        const std::shared_ptr<const audio::AudioClip> part = kept->data();
        ASSERT_TRUE(part);
        // Counted per channel: a start of 5 seconds gives 5 * 48000 = 240000.
        const auto first = static_cast<std::int64_t>(each.start * 48000);
        EXPECT_EQ(part->first_sample(), first);
        EXPECT_NEAR(part->length_seconds(), each.theme_seconds + 2, 0.01)
            << "the theme's seconds and a little more";
        // The samples interleave two channels, so the offset doubles: 240000 becomes element
        // 480000. This form of equal reads as many elements as the part holds, so the part must
        // not run past the whole song.
        EXPECT_TRUE(std::equal(part->samples().begin(), part->samples().end(),
                               whole->samples().begin() + first * 2))
            << "the same samples as the whole song's";
    }
    EXPECT_TRUE(system.logged("Slideshow Export Error === the song is kept whole"));
    // Both are static and outlive this test, so they are put back for whatever runs next in the
    // process.
    ShowToast::MovieAudioPath.clear();
    ShowToast::totalThemeTime = 0;
}

}  // namespace
}  // namespace tavo
