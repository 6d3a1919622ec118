// `tavo session --progress json`: the export a session runs reports its progress on standard
// error as JSON lines and ends in the video it made or in why there is none.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/core/json.hpp"
#include "tests/support/bundled_samples.hpp"
#include "tests/support/json_lines.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

// Runs `tavo session` on a generated host script and checks what it leaves on its output streams
// and in the gallery folder. export_script turns a list of songs into JSON steps; run_session
// writes them to a file, runs the executable and sorts its output into host calls and progress
// lines. The tests read the progress lines in order: percent lines while an export runs, then a
// line with `done` or `error` that ends it. A scratch folder for each run holds the script, the
// errors and the data.
const std::filesystem::path& build = testing::build_folder;

// A square beat-template work from the samples, as a host script: exported at 360 once for
// each of `songs`, after picking it (an empty one: the song the work has).
std::string export_script(const std::vector<std::string>& songs) {
    Json data = testing::sample_beat_load("2");
    std::vector<Json> steps = {
        {{"wait", {{"call", "LuanchApp"}, {"timeout", 10}}}},
        {{"send", {"TemplateLoader", "LoadWholeData", data.dump()}}},
        {{"wait", {{"until", "TemplateLoader.IsDataLoading"}, {"equals", false}, {"timeout", 30}}}},
        {{"send", {"SettingController", "checkAndroidVersion", "30"}}},
    };
    // Each entry adds one export, so {""} exports once with the work's own song, and two paths
    // export twice within one session.
    for (const std::string& song : songs) {
        if (!song.empty()) {
            steps.push_back({{"send", {"SelectMusic", "GetSelectedMusicPath", song}}});
            // One second of frames at the --fps 30 that run_session passes, between the pick and
            // the export.
            steps.push_back({{"wait", {{"frames", 30}}}});
        }
        steps.push_back({{"send", {"SettingController", "OnSelectQuality", "360"}}});
        // Both scenes are waited for in turn: a wait for _PreviewScreen alone could be met before
        // the export scene had opened.
        steps.push_back(
            {{"wait", {{"until", "Scene.active"}, {"equals", "_ExportScene"}, {"timeout", 30}}}});
        steps.push_back(
            {{"wait", {{"until", "Scene.active"}, {"equals", "_PreviewScreen"}, {"timeout", 60}}}});
        steps.push_back({{"wait", {{"frames", 60}}}});
    }
    std::string script;
    // Without an indent, dump() puts no line break in a step, so each step stays on the one line
    // the script format gives it.
    for (const Json& step : steps) {
        script += step.dump() + "\n";
    }
    return script;
}

struct SessionRun {
    int exit_code = -1;
    std::vector<Json> calls;     // standard output's host calls
    std::vector<Json> progress;  // standard error's JSON lines
};

SessionRun run_session(const TemporaryFolder& scratch, const std::vector<std::string>& songs) {
    const std::filesystem::path script = scratch.path() / "script.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before the process reads it.
    std::ofstream(script) << export_script(songs);
    const std::filesystem::path errors = scratch.path() / "errors.txt";
    testing::CommandResult run = testing::run_command(
        (build / "tavo").string() + " session --progress json --loglevel quiet --fps 30 " +
        "--data-dir " + (scratch.path() / "data").string() + " " + script.string() + " 2>" +
        errors.string());
    SessionRun session;
    session.exit_code = run.exit_code;
    // Other lines of standard output are passed over; on standard error below, a line that is no
    // JSON object fails the test.
    for (const Json& line : testing::json_lines(run.out)) {
        if (line.is_object() && line.contains("call")) {
            session.calls.push_back(line);
        }
    }
    for (const Json& line : testing::json_lines(testing::file_text(errors))) {
        EXPECT_TRUE(line.is_object()) << testing::file_text(errors);
        session.progress.push_back(line);
    }
    return session;
}

TEST(SessionProgress, AnExportReportsEachStepAndEndsInTheVideoTheHostIsAskedToShow) {
    TemporaryFolder scratch;
    SessionRun session = run_session(scratch, {""});
    ASSERT_EQ(session.exit_code, 0);
    // Two percent lines at least, and the line that ends the export.
    ASSERT_GE(session.progress.size(), 3u);

    int last_percent = -1;
    // The bound leaves out the last line, which has no percent. Starting from -1 lets a first step
    // of 0 pass, while 0 followed by 0 fails.
    for (std::size_t i = 0; i + 1 < session.progress.size(); ++i) {
        const Json& step = session.progress[i];
        SCOPED_TRACE(step.dump());
        for (const char* key : {"percent", "elapsed_s", "left_s", "frame"}) {
            EXPECT_TRUE(step.contains(key)) << key;
        }
        EXPECT_GT(step["percent"].get<int>(), last_percent) << "one line a step, in order";
        last_percent = step["percent"].get<int>();
    }
    EXPECT_EQ(last_percent, 100);

    const Json& done = session.progress.back();
    ASSERT_TRUE(done.contains("done")) << done.dump();
    const std::filesystem::path video = done["done"].get<std::string>();
    EXPECT_TRUE(std::filesystem::is_regular_file(video)) << video;
    EXPECT_EQ(video.parent_path(), scratch.path() / "data/gallery");
    EXPECT_TRUE(std::any_of(session.calls.begin(), session.calls.end(), [](const Json& call) {
        return call["call"] == "LoadVideo";
    })) << "done once the host is asked to show the video";
}

// Picked files that are no sound: the export ends in the loader's reason, naming the file, and
// makes no video.
TEST(SessionProgress, AnExportWithASongThatIsNoSoundEndsInWhyAndMakesNoVideo) {
    const struct {
        const char* file;
        std::string content;
        const char* says;
    } cases[] = {
        {"notasound.txt", "a shopping list, not a song\n", "not a readable media file"},
        {"empty.mp3", "", "the file is empty"},
    };
    for (const auto& song : cases) {
        SCOPED_TRACE(song.file);
        TemporaryFolder scratch;
        const std::filesystem::path file = scratch.path() / song.file;
        // The file is created even when the content is empty, so the second case meets a file of
        // no bytes, not a missing one.
        std::ofstream(file) << song.content;
        // The song picked next is exported as usual: the session goes on.
        const std::string good = (testing::samples_folder / "song.wav").string() + "?0?1";
        SessionRun session = run_session(scratch, {file.string(), good});
        EXPECT_EQ(session.exit_code, 0) << "the preview comes back";
        std::vector<Json> ends;
        // Lines without a percent are the ends of exports: the first song's error, then the good
        // song's video.
        std::copy_if(session.progress.begin(), session.progress.end(), std::back_inserter(ends),
                     [](const Json& line) { return !line.contains("percent"); });
        ASSERT_EQ(ends.size(), 2u);
        ASSERT_TRUE(ends[0].contains("error")) << ends[0].dump();
        const std::string error = ends[0]["error"].get<std::string>();
        EXPECT_NE(error.find("cannot decode sound '" + file.string() + "': " + song.says),
                  std::string::npos)
            << error;
        ASSERT_TRUE(ends[1].contains("done")) << ends[1].dump();
        std::vector<std::filesystem::path> stored;
        for (const auto& entry :
             std::filesystem::directory_iterator(scratch.path() / "data/gallery")) {
            stored.push_back(entry.path());
        }
        // A file left by the failed export would make two entries here and fail the comparison.
        EXPECT_EQ(stored, std::vector<std::filesystem::path>{ends[1]["done"].get<std::string>()})
            << "one video, the second export's";
    }
}

}  // namespace
}  // namespace tavo
