// Reading host scripts: every bad line is refused with its number.
#include <gtest/gtest.h>

#include "cli/session_script.hpp"

namespace tavo {
namespace {

// Checks SessionScript::parse on text held in memory: which step each JSON line becomes, and with
// which message and line number a bad line is refused. The first two tests read accepted scripts
// and take each action out with std::get, which throws when the step is of another kind. The bad
// lines share one parameterised test, fed by a general list and a list for pointers and clicks.
TEST(SessionScript, ReadsEveryStepKindAndSkipsComments) {
    SessionScript script = SessionScript::parse(
        "# a comment\n"
        "\n"
        "{\"send\": [\"LaunchApp\", \"waitingLuanchTime\", \"2.5\"]}  # trailing\n"
        "{\"send\": [\"LaunchApp\", \"LaunchNow1\"]}\n"
        "{\"wait\": {\"frames\": 3}}\n"
        "{\"wait\": {\"seconds\": 0.5}}\n"
        "{\"wait\": {\"call\": \"LuanchApp\", \"timeout\": 5}}\n"
        "{\"wait\": {\"until\": \"Scene.active\", \"equals\": \"_PreviewScreen\"}}\n"
        "{\"get\": \"Prefs.GoToMain\"}\n"
        "{\"screenshot\": \"a#b.png\"}\n");
    ASSERT_EQ(script.steps.size(), 8u);
    EXPECT_EQ(script.steps[0].line, 3);
    EXPECT_EQ(std::get<SendStep>(script.steps[0].action).text, "2.5");
    // A send with its third text left out carries an empty one.
    EXPECT_EQ(std::get<SendStep>(script.steps[1].action).text, "");
    EXPECT_EQ(std::get<WaitFramesStep>(script.steps[2].action).frames, 3u);
    EXPECT_EQ(std::get<WaitCallStep>(script.steps[4].action).timeout, 5);
    // The script line names no timeout, so this is the default.
    EXPECT_EQ(std::get<WaitUntilStep>(script.steps[5].action).timeout, 10);
    // A # inside a quoted text belongs to the text; the one after the first send's object starts a
    // comment.
    EXPECT_EQ(std::get<ScreenshotStep>(script.steps[7].action).file, "a#b.png");
}

TEST(SessionScript, ReadsPointerEventsAndClicks) {
    SessionScript script = SessionScript::parse(
        "{\"pointer\": [\"press\", 10, 20.5]}\n"
        "{\"pointer\": [\"scroll\", 1, 2, 0, -3]}\n"
        "{\"click\": \"LayerButton\"}\n");
    ASSERT_EQ(script.steps.size(), 3u);
    const auto& press = std::get<PointerStep>(script.steps[0].action);
    EXPECT_EQ(press.kind, "press");
    EXPECT_EQ(press.y, 20.5f);
    // The numbers after "scroll" are x, y, dx and dy, so -3 is the fourth.
    EXPECT_EQ(std::get<PointerStep>(script.steps[1].action).scroll_y, -3);
    EXPECT_EQ(std::get<ClickStep>(script.steps[2].action).object, "LayerButton");
}

// `says` is only a piece of the expected message, so the words around it may change without
// failing the test.
struct BadLine {
    const char* text;
    const char* says;
};

class SessionScriptBadLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(SessionScriptBadLine, StopsWithTheLineNumber) {
    std::string script =
        "{\"wait\": {\"frames\": 1}}\n# fine so far\n" + std::string(GetParam().text);
    try {
        SessionScript::parse(script);
        FAIL() << "accepted: " << GetParam().text;
    } catch (const ScriptError& error) {
        EXPECT_EQ(error.line, 3);
        EXPECT_NE(std::string(error.what()).find(GetParam().says), std::string::npos)
            << error.what();
    }
}

// The limits differ by key: frames may be 0 but not negative, while a timeout must be above 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, SessionScriptBadLine,
    ::testing::Values(BadLine{"{\"send\": [\"A\", \"B\"", "not a JSON object"},
                      BadLine{"[1, 2]", "a step is an object"},
                      BadLine{"{\"send\": [\"A\", \"B\"], \"get\": \"x\"}", "a step is an object"},
                      BadLine{"{\"jump\": 3}", "unknown step"},
                      BadLine{"{\"send\": [\"A\", 2, \"x\"]}", "takes texts"},
                      BadLine{"{\"send\": [\"A\"]}", "[object, method, text]"},
                      BadLine{"{\"wait\": {\"frames\": -1}}", "0 or more"},
                      BadLine{"{\"wait\": {\"frames\": 2, \"seconds\": 1}}", "unknown key"},
                      BadLine{"{\"wait\": {\"call\": \"X\", \"timeout\": 0}}", "positive"},
                      BadLine{"{\"wait\": {\"until\": \"Scene.active\"}}", "equals"},
                      BadLine{"{\"wait\": {}}", "frames, seconds, call or until"},
                      BadLine{"{\"get\": 3}", "path"}));

// A second list for the same suite needs its own prefix. The "move" entry shows that a number
// written as text is refused, not converted.
INSTANTIATE_TEST_SUITE_P(
    PointerLines, SessionScriptBadLine,
    ::testing::Values(BadLine{"{\"pointer\": [\"tap\", 1, 2]}", "takes [press|release|move"},
                      BadLine{"{\"pointer\": [\"press\", 1]}", "takes [press|release|move"},
                      BadLine{"{\"pointer\": [\"scroll\", 1, 2]}", "[scroll, x, y, dx, dy]"},
                      BadLine{"{\"pointer\": [\"move\", \"1\", 2]}", "numbers"},
                      BadLine{"{\"pointer\": {\"press\": [1, 2]}}", "takes [press"},
                      BadLine{"{\"click\": \"\"}", "object name"}));

}  // namespace
}  // namespace tavo
