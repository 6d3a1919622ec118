// `tavo render --fast-transition` through the binary: the bundled scenes, the video as long as
// the animation with the photos in the group order, and the inputs it refuses by name.
#include <gtest/gtest.h>

#include <fstream>

#include "fasttransition/transition_scene.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/core/engine.hpp"
#include "tests/record/mp4_probe.hpp"
#include "tests/support/bundled_samples.hpp"
#include "tests/support/run_command.hpp"
#include "tests/system/transition_fixture.hpp"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

// Used in two ways: on the command line in front of `?MosaicGrid`, and opened directly through the
// engine's archive reader by the last test.
const fs::path bundled = testing::build_folder / "archives" / "fast_transitions.zip";

// GoogleTest builds a new fixture for each test, so the scratch folder, the three photos and the
// output path start afresh every time. The same scratch folder is the program's data folder, the
// home of the photos and of the output, and where its standard error lands.
class RenderFastTransition : public ::testing::Test {
  protected:
    RenderFastTransition() {
        red_ = testing::colour_photo(scratch_.path(), "red");
        green_ = testing::colour_photo(scratch_.path(), "green");
        blue_ = testing::colour_photo(scratch_.path(), "blue");
    }
    // The flags are spliced into a shell command as they stand, so a caller must put single quotes
    // round a value with a `?`, which the shell would otherwise treat as a pattern. The
    // redirection empties errors.txt at the start of each run, so errors() speaks of the latest
    // run.
    testing::CommandResult render(const std::string& flags) {
        return testing::run_command((testing::build_folder / "tavo").string() +
                                    " render --data-dir '" + scratch_.path().string() + "' " +
                                    flags + " 2>'" + (scratch_.path() / "errors.txt").string() +
                                    "'");
    }
    std::string errors() const {
        std::ifstream file(scratch_.path() / "errors.txt");
        return {std::istreambuf_iterator<char>(file), {}};
    }
    std::string out() const { return (scratch_.path() / "out.mp4").string(); }

    TemporaryFolder scratch_;
    std::string red_, green_, blue_;
};

// The strongest colour of a pixel: 'r', 'g' or 'b'.
char strongest(const testing::Rgb& pixel) {
    // Ties go to red first and then to green, so a grey pixel such as (90, 90, 90) counts as 'r'.
    if (pixel.red >= pixel.green && pixel.red >= pixel.blue) {
        return 'r';
    }
    return pixel.green >= pixel.blue ? 'g' : 'b';
}

// With photos red, green and blue given in that order, the groups show the second, third, first,
// second and third photo, hence "gbrgb". The video has a fixed length from the animation: 10 s at
// 30 pictures a second is 300 packets, give or take one.
TEST_F(RenderFastTransition, TheVideoLastsTheAnimationAndShowsThePhotosInGroupOrder) {
    // SlideAway: five groups over 10 s, each photo in place from 0.6 s into its two seconds.
    testing::CommandResult run =
        render("--fast-transition SlideAway --photo " + red_ + " --photo " + green_ + " --photo " +
               blue_ + " --quality 360 -o " + out());
    ASSERT_EQ(run.exit_code, 0) << errors();
    const testing::ProbedFile file = testing::probe_mp4(out());
    // Fatal, because the lines after it dereference what find() returns, which is null for a
    // stream that is missing.
    ASSERT_TRUE(file.find("video") && file.find("audio"));
    EXPECT_EQ(file.find("video")->codec, "h264");
    EXPECT_EQ(file.find("audio")->codec, "aac");
    EXPECT_NEAR(static_cast<double>(file.find("video")->packets), 10 * 30, 1);
    std::string order;
    for (int group = 0; group < 5; ++group) {
        // A group lasts 60 pictures, and picture 40 of it is 1.33 s in: past the 0.6 s the photo
        // needs to arrive and before the next group starts at 2 s. For group 3 that is picture
        // 220, at 7.33 s.
        testing::DecodedPicture picture = testing::decode_picture(out(), group * 60 + 40);
        order += strongest(picture.at(picture.width / 2, picture.height / 3));
    }
    EXPECT_EQ(order, "gbrgb");
}

// Both ways of naming a scene must give the same result. The times 1 to 3 span only two seconds,
// yet the video is expected to last 9 s, because its length follows the animation and not the span
// asked for.
TEST_F(RenderFastTransition, AnArchiveAndNameOrABareNameFromTheBundledArchive) {
    for (const std::string& chosen :
         {std::string("MosaicGrid"), bundled.string() + "?MosaicGrid"}) {
        SCOPED_TRACE(chosen);
        // The second pass finds the first pass's video at the same path, so without -y it would be
        // refused.
        testing::CommandResult run =
            render("--fast-transition '" + chosen + "' --photo " + red_ +
                   " --ratio 1:1 --quality 360 --start 1 --end 3 -y -o " + out());
        ASSERT_EQ(run.exit_code, 0) << errors();
        const testing::ProbedFile file = testing::probe_mp4(out());
        EXPECT_EQ(file.find("video")->width, file.find("video")->height);
        EXPECT_NEAR(file.find("video")->duration_seconds, 9, 0.05);
    }
}

TEST_F(RenderFastTransition, RefusesWhatItCannotMakeNamingTheInput) {
    // This file exists but is no picture, so it exits with 1, while /nowhere.jpg, which does not
    // exist, exits with 2.
    std::ofstream(scratch_.path() / "broken.jpg") << "not a picture";
    const std::string broken = (scratch_.path() / "broken.jpg").string();
    const std::string beats = (testing::build_folder / "archives" / "beats.zip").string();
    struct Case {
        std::string flags;
        // In this table 2 goes with a path that does not exist and 1 with an input that is there,
        // or a name or value that was read, but cannot be used.
        int exit_code;
        std::string says;
    };
    for (const Case& each : std::vector<Case>{
             {"--fast-transition Nothing --photo " + red_, 1, "holds no transition Nothing"},
             {"--fast-transition '" + beats + "?NeonPulse' --photo " + red_, 1,
              "NeonPulse in " + beats + " is not a fast transition"},
             {"--fast-transition SlideAway --ratio 16:9 --photo " + red_, 1, "not 16:9"},
             {"--fast-transition SlideAway --filter 0 --photo " + red_, 1,
              "--filter is for beat templates"},
             {"--fast-transition SlideAway --photo " + broken, 1, broken},
             {"--fast-transition SlideAway --photo /nowhere.jpg", 2, "/nowhere.jpg"},
             {"--fast-transition '/nowhere.zip?SlideAway' --photo " + red_, 2, "/nowhere.zip"},
             {"--fast-transition SlideAway --start 99 --photo " + red_, 1, "is past the end"}}) {
        SCOPED_TRACE(each.flags);
        testing::CommandResult run = render(each.flags + " -o " + out());
        EXPECT_EQ(run.exit_code, each.exit_code);
        EXPECT_NE(errors().find(each.says), std::string::npos) << errors();
        // The cases share one output path, so a case that wrote a video would make the later ones
        // fail here too.
        EXPECT_FALSE(fs::exists(out()));
    }
}

// What every bundled scene is made of, read with the engine's own archive reader.
TEST(BundledFastTransitions, EightScenesWithThreeOrientationsGroupsAnimationAndBeats) {
    // Declared before the harness that runs on this folder, so it is destroyed after it.
    TemporaryFolder data;
    testing::SystemHarness system(data.path());
    Engine& engine = system.engine();
    engine.load_scene("_PreviewScreen");
    engine.step();
    AssetArchive& archive = ArchiveLibrary::of(engine).open(bundled);
    std::vector<std::string> names = archive.template_names();
    EXPECT_GE(names.size(), 8u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        GameObject* scene = copy_at_origin(engine, &archive.load_template(name), "");
        ASSERT_TRUE(scene);
        auto* record = scene->get_component<TemplateData>();
        ASSERT_TRUE(record);
        for (const Ref<GameObject>* each :
             {&record->PortraitTemplate, &record->InstaPortraitTemplate, &record->SquareTemplate}) {
            // The assertions in this loop are fatal because the lines below them dereference the
            // result; one missing orientation therefore ends the test, and the trace names the
            // scene it happened in.
            ASSERT_TRUE(*each);
            auto* groups = (*each)->get_component<TransitionData>();
            ASSERT_TRUE(groups);
            EXPECT_GE(groups->ImageList.size(), 3u);
            EXPECT_LE(groups->ImageList.size(), 8u);
            for (const Ref<ImageManager>& group : groups->ImageList) {
                EXPECT_FALSE(group->ImageList.empty());
            }
        }
        const float length = TransitionScene(*record).animation_length();
        EXPECT_GE(length, 8);
        EXPECT_LE(length, 20);
        // Synchronizers of its own (its pulse grows and spins on the beats; that each layer
        // they move shows is held in the sample templates' tests), and an analyser that hears
        // the song playing.
        EXPECT_FALSE(record->AllUsedSynchronizablePlugins._SynchronizeScale.empty());
        EXPECT_FALSE(record->AllUsedSynchronizablePlugins._SynchronizeRotation.empty());
        EXPECT_TRUE(scene->get_component(*engine.types().find("Cadrel.AddInSpectrolizer")));
        // The copy is destroyed before the next name is loaded, so the scenes do not pile up in
        // the one engine they share.
        engine.destroy(*scene);
    }
}

}  // namespace
}  // namespace tavo
