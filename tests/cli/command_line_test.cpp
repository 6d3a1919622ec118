// The command line for programs, through the real executable: `tavo list` against what
// `tavo inspect` and the catalogues hold, edit files of each kind of video rendered, bad edit
// files refused with exit code 2, --progress json lines ending in "done" or "error", and the
// common flags taken alike by every command.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/json.hpp"
#include "tests/files/temporary_folder.hpp"
#include "tests/record/mp4_probe.hpp"
#include "tests/support/bundled_samples.hpp"
#include "tests/support/json_lines.hpp"
#include "tests/support/run_command.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

using testing::file_text;

// Each test goes through one fixture helper, which runs a tavo command in a shell, returns its
// exit code and standard output, and keeps its standard error for the checks that follow. Inputs
// come from the bundled samples and archives, while edit files, galleries and videos go into a
// scratch folder that belongs to the test. Results are judged from outside: by parsing JSON
// output, by searching for the exact wording of errors, or by probing the streams of the written
// MP4. Across the tests, exit code 2 means the command line or edit file was refused, and 1 means
// the work itself failed.
const std::filesystem::path& build = testing::build_folder;

std::string sample(const std::string& name) {
    return (testing::samples_folder / name).string();
}

// GoogleTest builds a new fixture for each test, so the scratch folder and the captured errors
// never pass from one test to another.
class CommandLine : public ::testing::Test {
  protected:
    // Runs `tavo ARGUMENTS`: its exit code, standard output returned, standard error in errors_.
    testing::CommandResult tavo(const std::string& arguments) {
        // The shell empties this file at each run, so errors_ holds the last command's lines only.
        // A check on errors_ must therefore come before the next call of tavo().
        const std::filesystem::path errors = scratch_.path() / "errors.txt";
        testing::CommandResult run = testing::run_command((build / "tavo").string() + " " +
                                                          arguments + " 2>" + errors.string());
        errors_ = file_text(errors);
        return run;
    }
    std::filesystem::path write(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the path is handed to a command. Writing the same name again replaces the earlier text.
        std::ofstream(scratch_.path() / name) << text;
        return scratch_.path() / name;
    }
    std::filesystem::path in_scratch(const std::string& name) const {
        return scratch_.path() / name;
    }
    // Short, small videos into a gallery of the test's own.
    std::string render_flags() const {
        // The trailing space matters, since callers append their own flags directly to this
        // string.
        return "render --quality 360 --gallery " + in_scratch("gallery").string() + " ";
    }

    TemporaryFolder scratch_;
    std::string errors_;
};

TEST_F(CommandLine, ListNamesWhatInspectAndTheCataloguesHold) {
    testing::CommandResult run = tavo("list --json");
    ASSERT_EQ(run.exit_code, 0) << errors_;
    const Json listed = Json::parse(run.out);
    for (const char* kind : {"templates", "filters", "transitions", "effects", "fast-transitions",
                             "themes", "frames", "layers"}) {
        ASSERT_TRUE(listed.contains(kind)) << kind;
        EXPECT_FALSE(listed[kind].empty()) << kind;
    }
    // The archive kinds are templates of the bundled archives, as `tavo inspect` names them.
    for (const auto& [kind, archive] : std::vector<std::pair<std::string, std::string>>{
             {"templates", "beats.zip"},
             {"fast-transitions", "fast_transitions.zip"},
             {"themes", "slideshow_themes.zip"},
             {"frames", "frames.zip"}}) {
        const std::string inspected =
            tavo("inspect " + (build / "archives" / archive).string()).out;
        // The line break and indent before the name and the colon after it make the search match a
        // whole entry, so a name that is only part of a longer one does not pass. The check goes
        // one way: every listed name must be in the archive, but an archive entry that is not
        // listed is not noticed.
        for (const Json& name : listed[kind]) {
            EXPECT_NE(inspected.find("\n  " + name.get<std::string>() + ": "), std::string::npos)
                << kind << " " << name;
        }
    }
    // The layers are the overlay archive's sprites.
    const std::string overlays = tavo("inspect " + (build / "archives/overlays.zip").string()).out;
    for (const Json& name : listed["layers"]) {
        EXPECT_NE(overlays.find("\n  " + name.get<std::string>() + ": "), std::string::npos)
            << name;
    }
    // The catalogues hold as many entries as the running preview counts.
    for (const char* flag : {"filter", "transition"}) {
        // The transition run is given two photos, the filter run one, so that the index is the
        // thing at fault in both.
        const std::string photos =
            std::string(flag) == "filter"
                ? " --photo " + sample("photo_1.png")
                : " --photo " + sample("photo_1.png") + " --photo " + sample("photo_2.png");
        EXPECT_EQ(tavo(render_flags() + "--" + flag + " 99" + photos + " -o " +
                       in_scratch("out.mp4").string())
                      .exit_code,
                  1);
        // The list's key is the flag with an s added: "filter" looks up "filters". The count in
        // the error comes from the renderer and the size from tavo list, so the two commands must
        // read the same catalogue.
        const std::string count = std::to_string(listed[std::string(flag) + "s"].size());
        EXPECT_NE(errors_.find("the catalogue has " + count + " " + flag + "s"), std::string::npos)
            << errors_;
    }
    // One kind: an index and a name a line.
    run = tavo("list filters");
    ASSERT_EQ(run.exit_code, 0) << errors_;
    // Only the first line is compared: index 0, a tab, and the first name of the JSON list.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "0\t" + listed["filters"][0].get<std::string>());
}

TEST_F(CommandLine, AnUnknownListKindIsRefusedWithTheKinds) {
    EXPECT_EQ(tavo("list colours").exit_code, 2);
    EXPECT_NE(errors_.find("unknown kind colours; the kinds are templates, filters, transitions, "
                           "effects, fast-transitions, themes, frames, layers"),
              std::string::npos)
        << errors_;
    // The kind is valid here and the archives folder is missing, so the command fails with 1
    // rather than 2.
    EXPECT_EQ(tavo("list --archives " + in_scratch("none").string() + " templates").exit_code, 1);
    EXPECT_NE(errors_.find("cannot read the archive"), std::string::npos) << errors_;
}

// One edit file for each kind of video, its paths relative to its own folder.
TEST_F(CommandLine, AnEditFileOfEachKindRenders) {
    // The photo is copied beside the edit files so that the bare name beach.png can only be found
    // if paths are taken from the edit file's folder.
    std::filesystem::copy_file(sample("photo_1.png"), in_scratch("beach.png"));
    const struct {
        const char* kind;
        std::string edit;
    } cases[] = {
        {"beat template", R"({"template": ")" + (build / "archives/beats.zip").string() +
                              R"(", "photo": ["beach.png"], "song": ")" + sample("song.mp3") +
                              R"(", "start": 2, "end": 4, "filter": "Neon", "text": ["Summer"],
                "output": "beat.mp4"})"},
        {"video background", R"({"video": ")" + sample("video_portrait.mp4") +
                                 R"(", "video-end": 2000, "fit": "fill", "effect": "Glow",
                                    "end": 2, "output": "video.mp4"})"},
        {"fast transition", R"({"fast-transition": "SpinIn", "photo": ["beach.png", ")" +
                                sample("photo_2.png") + R"("], "ratio": "1:1",
                                   "output": "fast.mp4"})"},
        {"slideshow", R"({"slideshow": "StoryPolaroid", "photo": ["beach.png", ")" +
                          sample("photo_3.png") + R"("], "orientation": "square",
                             "no-watermark": true, "output": "slideshow.mp4"})"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.kind);
        // Every round writes the same edit.json, so after the loop it holds the last row, the
        // square slideshow, which the check below the loop renders again.
        const std::filesystem::path edit = write("edit.json", each.edit);
        // The output name is read back from the edit itself. Probing it in the scratch folder
        // shows that a relative output also lands beside the edit file.
        const std::string out = Json::parse(each.edit)["output"];
        ASSERT_EQ(tavo(render_flags() + "--edit " + edit.string()).exit_code, 0) << errors_;
        const testing::ProbedFile probed = testing::probe_mp4(in_scratch(out).string());
        ASSERT_NE(probed.find("video"), nullptr);
        // Every kind must carry sound, also the rows that name no song.
        EXPECT_NE(probed.find("audio"), nullptr);
    }
    // The command line over the file: another output, another ratio.
    ASSERT_EQ(tavo(render_flags() + "--edit " + in_scratch("edit.json").string() +
                   " --orientation landscape -o " + in_scratch("other.mp4").string())
                  .exit_code,
              0)
        << errors_;
    const testing::ProbedFile other = testing::probe_mp4(in_scratch("other.mp4").string());
    const testing::ProbedStream* video = other.find("video");
    ASSERT_NE(video, nullptr);
    // The edit file asks for a square video, which would have equal sides; a wider one shows that
    // the command line's orientation won.
    EXPECT_GT(video->width, video->height);
}

TEST_F(CommandLine, ABadEditFileExitsWithTwoNamingTheKey) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"photo: beach.png", "not JSON"},
        {R"({"photo": ["a.png"], "end": "soon"})", "key \"end\" takes a number"},
        {R"({"black": 1})", "key \"black\" takes true or false"},
        {R"({"photos": ["a.png"]})", "key \"photos\": no such flag of tavo render"},
    };
    // The rows cover text that is not JSON, a wrong type for a number and for a switch, and a
    // misspelt key. No a.png exists in the scratch folder, so the key has to be reported ahead of
    // the missing photo.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text);
        EXPECT_EQ(tavo("render --edit " + write("bad.json", each.text).string()).exit_code, 2);
        EXPECT_NE(errors_.find(each.says), std::string::npos) << errors_;
    }
}

TEST_F(CommandLine, ProgressAsJsonLinesEndsInDoneOrError) {
    const std::string out = in_scratch("out.mp4").string();
    ASSERT_EQ(tavo(render_flags() + "--progress json --photo " + sample("photo_1.png") +
                   " --end 2 -o " + out)
                  .exit_code,
              0)
        << errors_;
    // With JSON progress, standard error is meant for a program to read, so a single plain line
    // among the steps fails the test.
    std::vector<Json> steps = testing::json_lines(errors_);
    for (const Json& step : steps) {
        ASSERT_FALSE(step.is_discarded()) << "every line is JSON: " << errors_;
    }
    // Three lines are the least that show progress: two steps to compare and the closing "done".
    ASSERT_GE(steps.size(), 3u) << errors_;
    EXPECT_EQ(steps.back(), Json({{"done", out}}));
    // The closing line has no percent or frame, so it is taken off before the steps are compared.
    steps.pop_back();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        for (const char* key : {"percent", "elapsed_s", "left_s", "frame"}) {
            ASSERT_TRUE(steps[i].contains(key)) << steps[i];
        }
        if (i > 0) {
            // Percent must rise with every line, so no step is reported twice. The frame may stay
            // the same between two lines.
            EXPECT_GT(steps[i]["percent"], steps[i - 1]["percent"]);
            EXPECT_GE(steps[i]["frame"], steps[i - 1]["frame"]);
        }
    }
    // The last step before "done" must reach 100, so a reader that watches only the percent also
    // sees the end.
    EXPECT_EQ(steps.back()["percent"], 100);

    write("text.mp3", "not a song");
    EXPECT_EQ(
        tavo(render_flags() + "--progress=json --photo " + sample("photo_1.png") + " --song " +
             in_scratch("text.mp3").string() + " -o " + in_scratch("none.mp4").string())
            .exit_code,
        1);
    // The whole of standard error is parsed as one value, so the error object must be the only
    // thing printed; a second line would not parse.
    EXPECT_EQ(Json::parse(errors_),
              Json({{"error", "cannot read the song " + in_scratch("text.mp3").string() +
                                  ": not a readable media file (Invalid argument)"}}));
    // A usage error, read by the same program.
    EXPECT_EQ(tavo("render --progress json --ratio 3:4 --photo " + sample("photo_1.png") + " -o " +
                   in_scratch("none.mp4").string())
                  .exit_code,
              2);
    // The exit code is 2 this time, yet the error has the same JSON form as a failed render.
    EXPECT_EQ(Json::parse(errors_),
              Json({{"error", "--ratio 3:4: the ratio is one of 9:16, 4:5, 1:1, 16:9"}}));
}

TEST_F(CommandLine, TheLogLevelChoosesWhatReachesStandardError) {
    const struct {
        const char* flags;
        bool library_warnings, engine_lines;
    } cases[] = {
        {"", false, false},
        {"--loglevel=error", false, false},
        {"--loglevel warning", true, false},
        {"--log", true, true},
    };
    // The two columns are separate: --loglevel warning lets the decoder's warnings through without
    // the engine's own lines, while --log shows both. Every round writes the same out.mp4, which
    // is why the command carries -y.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.flags);
        // The template's own MP3 song: its decoder warns of the padding it skips.
        ASSERT_EQ(tavo(render_flags() + each.flags + " --photo " + sample("photo_1.png") +
                       " --end 1 -y -o " + in_scratch("out.mp4").string())
                      .exit_code,
                  0)
            << errors_;
        // Comparing with the expected flag checks both ways: the line must appear where the row
        // says true and must be absent where it says false.
        EXPECT_EQ(errors_.find("FFmpeg: [mp3") != std::string::npos, each.library_warnings)
            << errors_;
        EXPECT_EQ(errors_.find("Desktop host: video stored") != std::string::npos,
                  each.engine_lines)
            << errors_;
    }
}

TEST_F(CommandLine, EveryCommandTakesTheCommonFlagsAlike) {
    const std::string archive = (build / "archives/frames.zip").string();
    // The smallest useful script: it waits two frames, enough for the session to start and report
    // its calls on standard output.
    const std::string script = write("script.txt", "{\"wait\": {\"frames\": 2}}\n").string();
    const testing::CommandResult session =
        tavo("session --fps=30 --screen=360x640 --seed=3 --loglevel=quiet --data-dir=" +
             in_scratch("data").string() + " " + script);
    EXPECT_EQ(session.exit_code, 0) << errors_;
    EXPECT_NE(session.out.find("\"call\":\"InitilizeAppData\""), std::string::npos) << session.out;
    for (const std::string& arguments :
         {std::string("list filters --loglevel=error"), std::string("list filters --log"),
          "inspect --loglevel debug " + archive,
          "beats --loglevel=quiet --start=1 --end=2 " + sample("song.mp3")}) {
        EXPECT_EQ(tavo(arguments).exit_code, 0) << arguments << ": " << errors_;
    }
    // Names such as a and b are no real files. The bad level has to be refused first, with 2 and
    // the list of levels, before a command looks at its other arguments.
    for (const std::string& arguments :
         {"session --loglevel loud -", "render --loglevel=loud", "preview --loglevel=loud",
          "pack --loglevel=loud a b", "inspect --loglevel=loud a", "beats --loglevel=loud a",
          "list --loglevel=loud", "demo --loglevel=loud"}) {
        EXPECT_EQ(tavo(arguments).exit_code, 2) << arguments;
        EXPECT_NE(errors_.find("the level is one of quiet, error, warning, info, debug"),
                  std::string::npos)
            << arguments << ": " << errors_;
    }
    for (const std::string& command :
         {"session", "render", "demo", "preview", "pack", "inspect", "beats", "list"}) {
        // Help that was asked for is a success: it goes to standard output with exit code 0, and
        // each command's text must list the common flag.
        const testing::CommandResult help = tavo(command + " --help");
        EXPECT_EQ(help.exit_code, 0) << command;
        EXPECT_TRUE(help.out.starts_with("usage: tavo " + command)) << help.out;
        EXPECT_NE(help.out.find("--loglevel LEVEL"), std::string::npos) << command;
    }
}

}  // namespace
}  // namespace tavo
