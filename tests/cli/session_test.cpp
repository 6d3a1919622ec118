// `tavo session` through the real executable.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/core/json.hpp"
#include "tests/support/json_lines.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

// Everything a test may look at after one run of the executable. The exit code starts at -1, so a
// value that was never filled in cannot pass for the 0 of a successful run.
struct ToolRun {
    int exit_code = -1;
    std::vector<Json> lines;  // standard output, one JSON value per line
    // Standard error as plain text. The tests stream it into their assertions, so a run that fails
    // shows its own message in the test output.
    std::string errors;
};

// Runs the executable once: the script goes into a file in `scratch`, whose path becomes the last
// argument after `arguments`. Standard error is sent to a file of its own, so the captured output
// holds only the lines to be parsed as JSON. The command is shell text without quotes, so neither
// the scratch path nor an argument may hold a space that should be kept.
ToolRun run_tavo(const std::string& arguments, const TemporaryFolder& scratch,
                 const std::string& script) {
    std::filesystem::path script_file = scratch.path() / "script.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the executable opens it.
    std::ofstream(script_file) << script;
    std::filesystem::path errors = scratch.path() / "errors.txt";
    std::string command = std::string(TAVO_BINARY_DIR) + "/tavo " + arguments + " " +
                          script_file.string() + " 2>" + errors.string();
    ToolRun run;
    testing::CommandResult result = testing::run_command(command);
    run.exit_code = result.exit_code;
    run.lines = testing::json_lines(result.out);
    run.errors = testing::file_text(errors);
    return run;
}

// The data folder is a subfolder of the scratch folder, apart from script.txt and errors.txt. Two
// runs given the same scratch folder therefore share their data, which DataFolderIsKeptBetweenRuns
// relies on.
std::string session(const TemporaryFolder& data) {
    return "session --data-dir " + (data.path() / "data").string();
}

// The first output line that reports the host call `name`, or null when there is none. The pointer
// leads into `run.lines`, so `run` must outlive it. Lines of other kinds have no "call" key, and a
// constant JSON object must not be indexed by a key it lacks, so `contains` is asked first.
const Json* find_call(const ToolRun& run, const std::string& name) {
    for (const Json& line : run.lines) {
        if (line.contains("call") && line["call"] == name) {
            return &line;
        }
    }
    return nullptr;
}

TEST(Session, LaunchesIntoThePreviewAndAnswersTheScene) {
    TemporaryFolder scratch;
    ToolRun run = run_tavo(session(scratch), scratch,
                           "{\"wait\": {\"call\": \"LuanchApp\", \"timeout\": 5}}\n"
                           "{\"get\": \"Scene.active\"}\n");
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    // Two host calls and the answer to the get. The wait prints no line of its own.
    ASSERT_EQ(run.lines.size(), 3u);
    EXPECT_EQ(run.lines[0]["call"], "InitilizeAppData");
    EXPECT_EQ(run.lines[0]["args"].size(), 11u);
    EXPECT_EQ(run.lines[1]["call"], "LuanchApp");
    EXPECT_EQ(run.lines[1]["args"], Json::array());
    // The launch is measured from the first call, not from the start of the session: without a
    // stored waiting time it follows about one second later.
    double later = run.lines[1]["t"].get<double>() - run.lines[0]["t"].get<double>();
    EXPECT_NEAR(later, 1.0, 0.1);
    EXPECT_EQ(run.lines[2], (Json{{"get", "Scene.active"}, {"value", "_PreviewScreen"}}));
}

TEST(Session, DataFolderIsKeptBetweenRuns) {
    TemporaryFolder scratch;
    ToolRun first = run_tavo(session(scratch), scratch,
                             "{\"send\": [\"LaunchApp\", \"waitingLuanchTime\", \"2.5\"]}\n"
                             "{\"wait\": {\"frames\": 2}}\n"
                             "{\"get\": \"Prefs.waitingTime\"}\n");
    ASSERT_EQ(first.exit_code, 0) << first.errors;
    EXPECT_EQ(first.lines.back()["value"], 2.5);
    // The second run sends no waiting time. Its launch call can come at 2.5 s instead of the usual
    // one second only if the value was read back from the shared data folder.
    ToolRun second = run_tavo(session(scratch), scratch,
                              "{\"wait\": {\"call\": \"LuanchApp\", \"timeout\": 5}}\n");
    ASSERT_EQ(second.exit_code, 0) << second.errors;
    const Json* launched = find_call(second, "LuanchApp");
    ASSERT_TRUE(launched);
    EXPECT_NEAR((*launched)["t"].get<double>(), 2.5, 0.1);
}

TEST(Session, ReadsPathsIntoTheRunningSystem) {
    TemporaryFolder scratch;
    ToolRun run =
        run_tavo(session(scratch) + " --fps 30", scratch,
                 "{\"wait\": {\"until\": \"Scene.active\", \"equals\": \"_PreviewScreen\"}}\n"
                 "{\"wait\": {\"frames\": 1}}\n"
                 "{\"get\": \"ExportController.VideoQuality\"}\n"
                 "{\"get\": \"ShowToast.SDCardorDefalt\"}\n"
                 "{\"get\": \"ShowToast.totalThemeTime\"}\n"
                 "{\"get\": \"ExportController._myTextData_particle.data\"}\n"
                 "{\"get\": \"Object:ShowToast.active\"}\n"
                 "{\"get\": \"Object:ShowToast.ShowToast.isGotoPlayer\"}\n"
                 "{\"get\": \"Object:Nobody.active\"}\n"
                 "{\"get\": \"LaunchApp.APP_ID\"}\n"
                 "{\"get\": \"Time.timeScale\"}\n"
                 "{\"get\": \"Prefs.GoToMain\"}\n"
                 "{\"get\": \"Prefs.IsMissing\"}\n");
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    // Host calls are printed among the answers, so only the lines with a "get" are collected; they
    // keep the script's order. Eleven gets face eleven expected values: an object that does not
    // exist, such as Nobody, and an unset preference answer null instead of ending the session.
    std::vector<Json> values;
    for (const Json& line : run.lines) {
        if (line.contains("get")) {
            values.push_back(line["value"]);
        }
    }
    std::vector<Json> expected{720,     "0", 0, Json::array(), true, false, nullptr,
                               nullptr, 1.0, 0, nullptr};
    EXPECT_EQ(values, expected);
}

TEST(Session, LogLinesAndDroppedMessages) {
    TemporaryFolder scratch;
    ToolRun run = run_tavo(session(scratch) + " --log", scratch,
                           "{\"send\": [\"Nobody\", \"Hello\", \"x\"]}\n"
                           "{\"send\": [\"LaunchApp\", \"NoSuchMethod\", \"x\"]}\n"
                           "{\"wait\": {\"frames\": 2}}\n");
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    std::vector<std::string> logs;
    for (const Json& line : run.lines) {
        if (line.contains("log")) {
            EXPECT_TRUE(line.contains("frame"));
            logs.push_back(line["log"]);
        }
    }
    // Each undeliverable message leaves one log line, in the order sent, and the session still
    // ends with exit code 0.
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_NE(logs[0].find("unknown object 'Nobody'"), std::string::npos);
    EXPECT_NE(logs[1].find("NoSuchMethod"), std::string::npos);
}

TEST(Session, NonAsciiMessageTextIsLoggedAndTheSessionGoesOn) {
    // A parse error quoting the text can cut a character in half; the log line must still be
    // written as JSON and the next message delivered.
    for (const char* text : {"\xc3\xbc", "\xc3\xbc\xc3\xbc\xc3\xbc",
                             "{\"a\": \"\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x8c\x9e"}) {
        // A fresh folder for each text, so no run starts from data that an earlier one stored.
        TemporaryFolder scratch;
        ToolRun run =
            run_tavo(session(scratch) + " --log", scratch,
                     "{\"wait\": {\"until\": \"Scene.active\", \"equals\": \"_PreviewScreen\"}}\n" +
                         Json{{"send", {"SelectText", "EditText", text}}}.dump() +
                         "\n{\"send\": [\"Nobody\", \"Hello\", \"x\"]}\n"
                         "{\"wait\": {\"frames\": 2}}\n"
                         "{\"get\": \"Scene.active\"}\n");
        ASSERT_EQ(run.exit_code, 0) << text << run.errors;
        // The log may hold other lines as well, so the two messages are searched for over the
        // whole output and their order is not checked.
        bool refused = false, dropped = false;
        for (const Json& line : run.lines) {
            // A discarded value is what the JSON library yields for text it could not parse, so a
            // log line broken in the middle of a character would stop the test here.
            ASSERT_FALSE(line.is_discarded()) << text;
            if (line.contains("log")) {
                std::string log = line["log"];
                refused = refused || log.find("EditText failed") != std::string::npos;
                dropped = dropped || log.find("unknown object 'Nobody'") != std::string::npos;
            }
        }
        EXPECT_TRUE(refused) << text;
        EXPECT_TRUE(dropped) << text;
        // Checked before `back()`, which must not be called on an empty vector.
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.back(), (Json{{"get", "Scene.active"}, {"value", "_PreviewScreen"}}));
    }
}

// One run that must fail: `arguments` follow the usual session options, and `says` is a part of
// the expected error message, not the whole of it.
struct FailingRun {
    const char* arguments;
    const char* script;
    int exit_code;
    const char* says;
};

class SessionFails : public ::testing::TestWithParam<FailingRun> {};

TEST_P(SessionFails, WithAClearMessageAndExitCode) {
    TemporaryFolder scratch;
    ToolRun run =
        run_tavo(session(scratch) + " " + GetParam().arguments, scratch, GetParam().script);
    EXPECT_EQ(run.exit_code, GetParam().exit_code) << run.errors;
    EXPECT_NE(run.errors.find(GetParam().says), std::string::npos) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionFails,
    ::testing::Values(FailingRun{"", "{\"wait\": {\"frames\": 1}}\n{\"wait\": 5}\n", 2, "line 2"},
                      FailingRun{"", "{\"get\": \"Nothing.here\"}\n", 2, "line 1"},
                      FailingRun{"", "{\"wait\": {\"call\": \"Never\", \"timeout\": 0.5}}\n", 1,
                                 "no host call Never"},
                      FailingRun{"--fps 0", "", 2, "--fps"},
                      FailingRun{"--screen 720", "", 2, "--screen"},
                      FailingRun{"--seed 4294967296", "", 2, "--seed"},
                      FailingRun{"--bogus", "", 2, "unknown option"}));

TEST(Session, HelpSaysWhatEachCommandTakes) {
    for (const char* command : {"--help", "session --help", "demo --help"}) {
        std::string line = std::string(TAVO_BINARY_DIR) + "/tavo " + command + " > /dev/null";
        EXPECT_EQ(std::system(line.c_str()), 0) << command;
    }
    // An unknown command must fail. Only the exit status counts here, so its message is thrown
    // away.
    EXPECT_NE(std::system((std::string(TAVO_BINARY_DIR) + "/tavo frobnicate 2>/dev/null").c_str()),
              0);
}

}  // namespace
}  // namespace tavo
