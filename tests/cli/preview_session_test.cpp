// The preview as a user meets it, through `tavo session` on the real executable: a filter picked
// while a new photo arrives, texts edited after the song ended, the gallery told of the finished
// video, and the screen with the catalogue panels closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "platform/core/json.hpp"
#include "tests/support/bundled_samples.hpp"
#include "tests/support/json_lines.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

// Writes a script of JSON lines, runs it through the executable and checks the JSON lines that
// come back. Small builders make the single script lines, whole_load and joined put them together
// in order, and run_session returns the exit code, the answers and the error text. Tests that
// export also look at the files in the gallery and at the colour of a video picture. Each run
// keeps its data under its own temporary folder, so a test that runs twice in one folder also
// shares that data.
const std::filesystem::path& build = testing::build_folder;
const std::filesystem::path& samples = testing::samples_folder;

using testing::sample_photo;

// What one run left behind. The exit code starts at -1, so a run that was not carried out cannot
// be taken for a success.
struct SessionRun {
    int exit_code = -1;
    std::vector<Json> lines;
    std::string errors;

    // The answers to `get` of `path`, in order.
    std::vector<Json> values_of(const std::string& path) const {
        std::vector<Json> values;
        for (const Json& line : lines) {
            // The key is looked for first because indexing a const Json with a missing key is not
            // allowed, and lines of other kinds have no "get".
            if (line.contains("get") && line["get"] == path) {
                values.push_back(line["value"]);
            }
        }
        return values;
    }
    // Returns the whole line and not just a value, since callers also need the arguments of the
    // call.
    std::vector<Json> calls_named(const std::string& name) const {
        std::vector<Json> calls;
        for (const Json& line : lines) {
            if (line.contains("call") && line["call"] == name) {
                calls.push_back(line);
            }
        }
        return calls;
    }
};

SessionRun run_session(const TemporaryFolder& scratch, const std::vector<Json>& script,
                       const std::string& options = "") {
    std::filesystem::path script_file = scratch.path() / "script.txt";
    {
        // The inner block closes the stream, which flushes the script to disk before the command
        // below reads it.
        std::ofstream out(script_file);
        for (const Json& line : script) {
            out << line.dump() << "\n";
        }
    }
    std::filesystem::path errors = scratch.path() / "errors.txt";
    SessionRun run;
    // Standard output is captured for the JSON lines while standard error goes to a file, so
    // messages cannot get mixed into what is parsed.
    testing::CommandResult result =
        testing::run_command((build / "tavo").string() + " session --fps 30 --data-dir " +
                             (scratch.path() / "data").string() + " " + options + " " +
                             script_file.string() + " 2>" + errors.string());
    run.exit_code = result.exit_code;
    run.lines = testing::json_lines(result.out);
    run.errors = testing::file_text(errors);
    return run;
}

Json send(const std::string& object, const std::string& method, const std::string& text = "") {
    return {{"send", {object, method, text}}};
}
Json frames(int count) {
    return {{"wait", {{"frames", count}}}};
}
// A condition that is not met within 30 seconds ends the wait, so a stuck load does not hang the
// test.
Json until(const std::string& path, const Json& value) {
    return {{"wait", {{"until", path}, {"equals", value}, {"timeout", 30}}}};
}
Json get(const std::string& path) {
    return {{"get", path}};
}

// The first sample beat template over one photo, with `seconds` of the sample song; the lines
// wait until the preview plays.
std::vector<Json> whole_load(const std::string& photo_path, int seconds = 4) {
    // The numbers travel as text, as in "AudioEndTime": "4" for the default length, and the whole
    // object is later sent as one string argument.
    Json data = {{"imagesPath", {photo_path}},
                 {"ParticleBundlePath", (build / "archives/beats.zip").string()},
                 {"PrefabName", "NeonPulse"},
                 {"SongPath", (samples / "song.wav").string()},
                 {"AudioStartTime", "0"},
                 {"AudioEndTime", std::to_string(seconds)},
                 {"CurrentSize", "0"},
                 {"IsVideo", "0"}};
    // The order matters: the message needs the preview screen to be there, and the loading flag
    // says something about this load after the message was sent. At the session's 30 frames a
    // second, the last 30 frames are one more second.
    return {until("Scene.active", "_PreviewScreen"),
            send("TemplateLoader", "LoadWholeData", data.dump()),
            until("TemplateLoader.IsDataLoading", false), frames(30)};
}

// The parts are added in the order given, which is the order the session carries them out.
std::vector<Json> joined(std::vector<std::vector<Json>> parts) {
    std::vector<Json> script;
    for (std::vector<Json>& part : parts) {
        script.insert(script.end(), part.begin(), part.end());
    }
    return script;
}

// The mean colour of a video's picture at `seconds`, as 8-bit red, green, blue.
std::vector<int> mean_colour(const std::filesystem::path& video, double seconds) {
    // Scaling to one pixel lets ffmpeg do the averaging, and rgb24 makes that pixel exactly three
    // bytes. With -nostdin ffmpeg leaves the test's own input alone.
    testing::CommandResult result = testing::run_command(
        "ffmpeg -nostdin -v error -ss " + std::to_string(seconds) + " -i '" + video.string() +
        "' -frames:v 1 -vf scale=1:1 -f rawvideo -pix_fmt rgb24 -");
    // A time past the end of the video can give no picture without an error code, so the size is
    // checked too. Callers see the failure as an empty vector.
    if (result.exit_code != 0 || result.out.size() != 3) {
        return {};
    }
    // A plain char may be signed: without the cast a channel of 200 would come out as -56.
    return {static_cast<unsigned char>(result.out[0]), static_cast<unsigned char>(result.out[1]),
            static_cast<unsigned char>(result.out[2])};
}

// Lists whatever lies in the gallery, unfinished files included, so a count of one also shows that
// nothing else was left. A missing folder gives an empty list.
std::vector<std::filesystem::path> gallery_videos(const TemporaryFolder& scratch) {
    std::vector<std::filesystem::path> videos;
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator(scratch.path() / "data/gallery", ignored)) {
        videos.push_back(entry.path());
    }
    return videos;
}

TEST(PreviewSession, AScriptClicksTheLayerButtonAndScrollsNothingWhereNothingIsDrawn) {
    TemporaryFolder scratch;
    // The click brings the layer to 1. The scroll at 5, 5 and the press at 700, 40 must then
    // change nothing, hence the same answer twice.
    std::vector<Json> script = joined({whole_load(sample_photo(1)),
                                       {{{"click", "LayerButton"}},
                                        frames(1),
                                        get("LayerManagement.CurrentLayer"),
                                        {{"pointer", {"scroll", 5, 5, 0, 3}}},
                                        {{"pointer", {"press", 700, 40}}},
                                        {{"pointer", {"release", 700, 40}}},
                                        get("LayerManagement.CurrentLayer")}});
    SessionRun run = run_session(scratch, script);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.values_of("LayerManagement.CurrentLayer"), (std::vector<Json>{1, 1}));

    // The same script with one more line: naming an object that is not drawn has to end the run
    // with code 1 and a message.
    script.push_back({{"click", "NoSuchButton"}});
    run = run_session(scratch, script);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.errors.find("no object NoSuchButton is drawn"), std::string::npos) << run.errors;
}

TEST(PreviewSession, AFilterPickedJustAfterAPhotoChangeShowsAndExportsTheNewPhoto) {
    TemporaryFolder scratch;
    // The filter is asked for three frames after the photo change, with no wait for the loading
    // flag between them, so the two loads can overlap. The one wait comes after both.
    SessionRun run =
        run_session(scratch, joined({whole_load(sample_photo(1)),
                                     {send("LivePreviewCreator", "ActivateFilterSelector"),
                                      frames(1),
                                      send("TemplateLoader", "ChangeImages", sample_photo(2)),
                                      frames(3),
                                      send("LivePreviewCreator", "LoadFilterWithID", "1"),
                                      frames(2),
                                      until("TemplateLoader.IsDataLoading", false),
                                      frames(30),
                                      get("ExportController._UserImage"),
                                      get("TemplateLoader.CurrentSingleImageTemplate"),
                                      send("SettingController", "OnSelectQuality", "360"),
                                      {{"wait", {{"call", "LoadVideo"}, {"timeout", 60}}}}}}));
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.values_of("ExportController._UserImage"), std::vector<Json>{"photo_2"});
    EXPECT_EQ(run.values_of("TemplateLoader.CurrentSingleImageTemplate"),
              std::vector<Json>{"FilterNeon"});
    std::vector<std::filesystem::path> videos = gallery_videos(scratch);
    ASSERT_EQ(videos.size(), 1u);
    // The second photo is a blue sky, the first an orange one; the template lays its own
    // light over either.
    std::vector<int> colour = mean_colour(videos[0], 2);
    ASSERT_EQ(colour.size(), 3u);
    // Blue must lead red by more than 40 of 255: with red at 90, blue has to be at least 131. The
    // orange photo would fail this.
    EXPECT_GT(colour[2], colour[0] + 40) << colour[0] << " " << colour[1] << " " << colour[2];
}

TEST(PreviewSession, EditedTextsResumeAPreviewFrozenAtTheSongsEnd) {
    // The seek bar runs out first and freezes the time; a moment later the song stops.
    struct Frozen {
        const char* what;
        Json wait;
    };
    const Frozen cases[] = {{"the seek bar ran out", until("Time.timeScale", 0)},
                            {"the song stopped", until("SettingController._IsPaused", true)}};
    // Two texts for the particle slot and an empty list for the title.
    Json texts = {{"_myTextData_particle", {{"data", {"Happy birthday", "Anna"}}}},
                  {"_myTextData_Title", {{"data", Json::array()}}}};
    for (const Frozen& each : cases) {
        SCOPED_TRACE(each.what);
        TemporaryFolder scratch;
        SessionRun run = run_session(
            scratch,
            joined({whole_load(sample_photo(1), 2),
                    {each.wait, get("Time.timeScale"), send("SelectText", "EditText", texts.dump()),
                     frames(2), get("Time.timeScale"), get("SettingController._IsPaused"),
                     get("SeekbarManager.startTimeCalculation"),
                     get("ExportController._myTextData_particle.data")}}));
        ASSERT_EQ(run.exit_code, 0) << run.errors;
        // These are the two answers to get, one before the edit and one after it; the until line
        // is not counted. The edit must set time running again.
        EXPECT_EQ(run.values_of("Time.timeScale"), (std::vector<Json>{0.0, 1.0}));
        EXPECT_EQ(run.values_of("SettingController._IsPaused"), std::vector<Json>{false});
        EXPECT_EQ(run.values_of("SeekbarManager.startTimeCalculation"), std::vector<Json>{true});
        // A braced list of two plain strings becomes a JSON array, here the one answer expected.
        EXPECT_EQ(run.values_of("ExportController._myTextData_particle.data"),
                  (std::vector<Json>{Json{"Happy birthday", "Anna"}}));
    }
}

TEST(PreviewSession, TheGalleryIsToldTheFullPathOfTheVideoInEveryRecorderMode) {
    struct Mode {
        const char* name;
        const char* api;
    };
    // Each version number sent to checkAndroidVersion selects one recorder mode. All three must
    // end with the same kind of report to the gallery.
    const Mode modes[] = {{"silent recording, the host lays the song under", "23"},
                          {"the host's capturer", "24"},
                          {"recording with its sound", "30"}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        TemporaryFolder scratch;
        SessionRun run = run_session(
            scratch, joined({whole_load(sample_photo(1), 2),
                             {send("SettingController", "checkAndroidVersion", mode.api),
                              frames(1),
                              send("SettingController", "OnSelectQuality", "360"),
                              {{"wait", {{"call", "LoadVideo"}, {"timeout", 60}}}}}}));
        ASSERT_EQ(run.exit_code, 0) << run.errors;
        std::vector<std::filesystem::path> videos = gallery_videos(scratch);
        ASSERT_EQ(videos.size(), 1u);
        std::vector<Json> refresh = run.calls_named("RefressGellary");
        ASSERT_EQ(refresh.size(), 1u);
        // Compared as paths, so a doubled slash would make no difference, but a bare file name or
        // another folder would.
        EXPECT_EQ(std::filesystem::path(refresh[0]["args"][0].get<std::string>()), videos[0]);
    }
}

// The watermark place each export draws: the same again with the same `--seed`.
TEST(PreviewSession, ASeedRepeatsTheWatermarksPlace) {
    const std::vector<std::string> places = {"TopRandom_Left", "TopRandom_Centre",
                                             "TopRandom_Right"};
    auto place_drawn = [&](int seed) {
        TemporaryFolder scratch;
        std::vector<Json> script = joined({whole_load(sample_photo(1), 2),
                                           {send("SettingController", "OnSelectQuality", "360"),
                                            until("Scene.active", "_ExportScene"), frames(2)}});
        for (const std::string& place : places) {
            script.push_back(get("Object:" + place + ".active"));
        }
        SessionRun run = run_session(scratch, script, "--seed " + std::to_string(seed));
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        // The names of all active marks are strung together, so no mark gives an empty text and
        // two marks give a joined one. Neither is in the list of places, and the caller's check
        // fails.
        std::string drawn;
        for (const std::string& place : places) {
            if (run.values_of("Object:" + place + ".active") == std::vector<Json>{true}) {
                drawn += place;
            }
        }
        return drawn;
    };
    std::set<std::string> drawn;
    for (int seed : {1, 2, 3, 4}) {
        std::string place = place_drawn(seed);
        EXPECT_NE(std::find(places.begin(), places.end(), place), places.end())
            << "one mark for seed " << seed << ", not '" << place << "'";
        // A second run in a fresh folder with the same seed, so the place can be repeated by the
        // seed alone and not by stored data.
        EXPECT_EQ(place_drawn(seed), place) << "seed " << seed;
        drawn.insert(place);
    }
    // Four seeds share three places, so some may agree, but a mark that ignored the seed would
    // leave just one entry in the set.
    EXPECT_GT(drawn.size(), 1u) << "every seed draws the same place";
}

}  // namespace
}  // namespace tavo
