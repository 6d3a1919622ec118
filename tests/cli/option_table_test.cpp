// The option table of `tavo render`: --name=value, edit files (their keys checked, their paths
// the file's folder's, the command line over them, the description written back), and the
// index flags taking the catalogue's names.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/render_flags.hpp"
#include "tests/files/temporary_folder.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

// Tests the options in process, without starting the program or rendering. The parse helper builds
// a new set of flags from the fixture's defaults, runs the command's parser, and only if that says
// to run lets the flags finish into RenderOptions. Each call also leaves its error, its printed
// text and its JSON description in the fixture, where the tests read them until the next call
// replaces them. Edit files are written into the fixture's folder beside small input files, so
// relative paths in them have something to find.
class OptionTable : public ::testing::Test {
  protected:
    OptionTable() {
        for (const char* name : {"beats.zip", "a.png", "b.png", "c.png", "song.mp3"}) {
            // Each file holds a single letter, so these tests pass only as long as parsing and
            // checking options do not decode the media or open the archive.
            std::ofstream(folder_.path() / name) << "x";
        }
        defaults_.archive = file("beats.zip");
        // The content folder is the source tree's own, so the names and indexes expected below
        // follow its catalogues and change with them.
        defaults_.content = std::filesystem::path(TAVO_SOURCE_DIR) / "content";
    }
    std::string file(const char* name) const { return (folder_.path() / name).string(); }
    std::string edit(const std::string& text) const {
        // There is one edit.json for the test: a second call replaces the text behind a path
        // returned earlier.
        std::ofstream(folder_.path() / "edit.json") << text;
        return file("edit.json");
    }
    // Parses and checks as `tavo render` does; `shown_` is what it printed.
    std::optional<RenderOptions> parse(const std::vector<std::string>& args) {
        RenderFlags flags(defaults_);
        std::ostringstream shown;
        error_.clear();
        // Cleared first, so that a refused parse cannot leave the description of an earlier one to
        // be compared.
        description_ = Json();
        Command::Outcome outcome = flags.command().parse(args, shown, error_);
        shown_ = shown.str();
        // An empty result has two meanings: a refusal, with error_ filled, or a run that only
        // prints, such as --print-edit, with error_ empty. Tests that care must look at error_
        // too.
        if (outcome != Command::Outcome::run) {
            return std::nullopt;
        }
        // Taken before finish(), so it is kept even when the finishing checks refuse the options.
        description_ = flags.command().description();
        return flags.finish(error_);
    }
    TemporaryFolder folder_;
    RenderOptions defaults_;
    std::string error_, shown_;
    Json description_;
};

TEST_F(OptionTable, ValuesComeAfterAnEqualsSignAsWell) {
    std::optional<RenderOptions> options =
        parse({"--photo=" + file("a.png"), "--quality=480", "--filter=2", "--start=1.5",
               "--output=" + file("out.mp4"), "--seed=7"});
    ASSERT_TRUE(options) << error_;
    EXPECT_EQ(options->photos, std::vector<std::filesystem::path>{file("a.png")});
    EXPECT_EQ(options->quality, "480");
    EXPECT_EQ(options->filter, 2);
    EXPECT_EQ(options->start, 1.5);
    EXPECT_EQ(options->seed, 7u);
    EXPECT_EQ(options->output, file("out.mp4"));
}

TEST_F(OptionTable, AnEditFileRoundTripsThroughPrintEdit) {
    const std::vector<std::string> flags = {
        "--photo",      file("a.png"), "--photo",        file("b.png"), "--song",  file("song.mp3"),
        "--start",      "2.5",         "--end",          "12",          "--ratio", "4:5",
        "--transition", "fade",        "--text",         "Happy",       "--text",  "Birthday",
        "--beat",       "7",           "--no-watermark", "-y",          "-o",      file("out.mp4")};
    std::optional<RenderOptions> direct = parse(flags);
    ASSERT_TRUE(direct) << error_;
    std::vector<std::string> printing = flags;
    printing.push_back("--print-edit");
    // Printing the edit gives no options to render, so the result is empty; the empty error on the
    // next line tells this from a refusal.
    ASSERT_FALSE(parse(printing));
    ASSERT_TRUE(error_.empty()) << error_;
    const Json written = Json::parse(shown_);
    // The description keeps JSON types: a repeated flag becomes a list, a number stays a number,
    // and a switch becomes true.
    EXPECT_EQ(written["photo"], Json::array({file("a.png"), file("b.png")}));
    EXPECT_EQ(written["start"], 2.5);
    EXPECT_EQ(written["no-watermark"], true);
    // The short -y is written under its long name, the key an edit file has to use.
    EXPECT_EQ(written["overwrite"], true);

    std::optional<RenderOptions> edited = parse({"--edit", edit(shown_)});
    ASSERT_TRUE(edited) << error_;
    // Reading the printed edit and describing it again must give the same JSON, so nothing is lost
    // or added on the way.
    EXPECT_EQ(description_, written);
    EXPECT_EQ(edited->photos, direct->photos);
    EXPECT_EQ(edited->song, direct->song);
    EXPECT_EQ(edited->start, direct->start);
    EXPECT_EQ(edited->end, direct->end);
    // The ratio 4:5 is turned into size code "1", and "fade" into 1, its place counted from 0 in
    // Slide, Fade, Zoom.
    EXPECT_EQ(edited->size_code, "1");
    EXPECT_EQ(edited->transition, 1);
    EXPECT_EQ(edited->texts, direct->texts);
    EXPECT_EQ(edited->beat, direct->beat);
    EXPECT_TRUE(edited->no_watermark);
    EXPECT_EQ(edited->overwrite, Overwrite::always);
    EXPECT_EQ(edited->output, direct->output);
}

TEST_F(OptionTable, TheCommandLineOverridesTheEditFileAndItsPathsAreItsFolders) {
    const std::string described =
        edit(R"({"photo": ["a.png", "b.png"], "quality": "480", "text": ["One"],
                 "output": "out.mp4"})");
    std::optional<RenderOptions> options =
        parse({"--edit", described, "--photo", file("c.png"), "--quality", "360"});
    ASSERT_TRUE(options) << error_;
    EXPECT_EQ(options->photos, std::vector<std::filesystem::path>{file("c.png")})
        << "the command line's photos replace the file's";
    EXPECT_EQ(options->quality, "360");
    // Only the flags given on the command line are replaced; the text, which it does not mention,
    // still comes from the file.
    EXPECT_EQ(options->texts, std::vector<std::string>{"One"});
    EXPECT_EQ(options->output, file("out.mp4")) << "relative to the edit file, not the cwd";

    // The same file without overrides gives both of its photos again, in order and with the folder
    // put before each name.
    options = parse({"--edit", described});
    ASSERT_TRUE(options) << error_;
    EXPECT_EQ(options->photos, (std::vector<std::filesystem::path>{file("a.png"), file("b.png")}));
}

TEST_F(OptionTable, ABadEditFileIsRefusedNamingTheKey) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"{\"photo\": [\"a.png\"", "not JSON"},
        {"[1, 2]", "not a JSON object"},
        {R"({"start": "two"})", "key \"start\" takes a number"},
        {R"({"photo": "a.png"})", "key \"photo\" takes a list"},
        {R"({"photo": [3]})", "key \"photo\" takes a string"},
        {R"({"no-watermark": "yes"})", "key \"no-watermark\" takes true or false"},
        {R"({"api": 2.5})", "key \"api\" takes a whole number"},
        {R"({"filter": [1]})", "key \"filter\" takes a whole number or a name"},
        {R"({"wat": 1})", "key \"wat\": no such flag"},
        {R"({"edit": "other.json"})", "key \"edit\": no such flag"},
        {R"({"ratio": "3:4"})", "key \"ratio\" 3:4: the ratio is one of"},
        {R"({"filter": "Sparkle", "photo": ["a.png"], "output": "o.mp4"})",
         "--filter Sparkle: not one of the filters: Soft, Neon, Light"},
    };
    // Most rows fail on the key and its type. The last is well formed and fails only when the name
    // is looked up in the catalogue, so its message names the flag instead of the key.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text);
        EXPECT_FALSE(parse({"--edit", edit(each.text)}));
        EXPECT_NE(error_.find(each.says), std::string::npos) << error_;
    }
    EXPECT_FALSE(parse({"--edit", file("none.json")}));
    EXPECT_NE(error_.find("none.json: cannot be read"), std::string::npos) << error_;
}

TEST_F(OptionTable, IndexFlagsTakeTheCataloguesNamesInAnyCase) {
    const struct {
        std::vector<std::string> flags;
        // A pointer to a member lets each row say which field of RenderOptions its flag should
        // fill.
        std::optional<int> RenderOptions::*index;
        int expected;
    } cases[] = {
        {{"--filter", "neon"}, &RenderOptions::filter, 1},
        {{"--filter", "2"}, &RenderOptions::filter, 2},
        {{"--transition=ZOOM", "--photo", "B"}, &RenderOptions::transition, 2},
        {{"--layer", "LayerLines"}, &RenderOptions::layer, 2},
        {{"--layer", "5"}, &RenderOptions::layer, 5},
    };
    // Names count from 0 in catalogue order: "neon" is 1 in Soft, Neon, Light, and "ZOOM" is 2 in
    // Slide, Fade, Zoom. A number is taken as it stands: layer 5 passes although only three layers
    // are named, so the range is not checked at this stage.
    for (const auto& each : cases) {
        std::vector<std::string> args = each.flags;
        for (std::string& arg : args) {
            // "B" in a row is a mark for the path of b.png, which gives the transition its second
            // photo.
            arg = arg == "B" ? file("b.png") : arg;
        }
        args.insert(args.end(), {"--photo", file("a.png"), "-o", file("out.mp4")});
        std::optional<RenderOptions> options = parse(args);
        ASSERT_TRUE(options) << error_;
        EXPECT_EQ((*options).*each.index, each.expected) << each.flags.front();
    }
    for (const auto& [flag, says] : std::vector<std::pair<std::string, std::string>>{
             {"--filter=Sepia", "--filter Sepia: not one of the filters: Soft, Neon, Light"},
             {"--transition=Wipe", "not one of the transitions: Slide, Fade, Zoom"},
             {"--layer=Rain", "not one of the layers: LayerVignette, LayerLeak, LayerLines"},
             {"--filter=-1", "not a whole number"},
         }) {
        EXPECT_FALSE(parse({flag, "--photo", file("a.png"), "-o", file("out.mp4")})) << flag;
        EXPECT_NE(error_.find(says), std::string::npos) << error_;
    }
    // The effect is tried with a video, for which a.png will do because its content is not read
    // here.
    std::optional<RenderOptions> options =
        parse({"--video", file("a.png"), "--effect", "warm", "-o", file("out.mp4")});
    ASSERT_TRUE(options) << error_;
    EXPECT_EQ(options->effect, 2);
}

TEST_F(OptionTable, TheLogLevelAndTheProgressFormAreChosen) {
    const struct {
        std::vector<std::string> flags;
        LogLevel level;
        bool engine_lines;
    } cases[] = {
        {{}, LogLevel::quiet, false},
        {{"--log"}, LogLevel::info, true},
        {{"--loglevel", "warning"}, LogLevel::warning, false},
        {{"--loglevel=debug", "--log"}, LogLevel::debug, true},
        {{"--loglevel", "error", "--log"}, LogLevel::info, true},
    };
    // --log asks for at least the info level: it lifts "error" to info but leaves the more
    // talkative debug alone. A level on its own never turns the engine's lines on.
    for (const auto& each : cases) {
        std::vector<std::string> args = each.flags;
        args.insert(args.end(), {"--photo", file("a.png"), "-o", file("out.mp4")});
        std::optional<RenderOptions> options = parse(args);
        ASSERT_TRUE(options) << error_;
        EXPECT_EQ(options->log_level, each.level);
        EXPECT_EQ(options->log, each.engine_lines);
        EXPECT_FALSE(options->progress_json);
    }
    EXPECT_TRUE(parse({"--progress", "json", "--photo", file("a.png"), "-o", file("out.mp4")})
                    ->progress_json);
    // An unknown level or progress form is refused with the accepted words in the error.
    EXPECT_FALSE(parse({"--loglevel", "loud", "--photo", file("a.png"), "-o", file("out.mp4")}));
    EXPECT_NE(error_.find("one of quiet, error, warning, info, debug"), std::string::npos);
    EXPECT_FALSE(parse({"--progress", "xml", "--photo", file("a.png"), "-o", file("out.mp4")}));
    EXPECT_NE(error_.find("text or json"), std::string::npos);
}

}  // namespace
}  // namespace tavo
