#pragma once
// A host script for `tavo session`: one JSON object per line, `#` starts a comment.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/json.hpp"

namespace tavo {

// A script line that cannot be run; `line` is 1-based.
class ScriptError : public std::runtime_error {
  public:
    ScriptError(int line, const std::string& message)
        : std::runtime_error("line " + std::to_string(line) + ": " + message), line(line) {}
    int line;
};

struct SendStep {
    std::string object, method, text;
};
struct WaitFramesStep {
    std::uint64_t frames = 0;
};
struct WaitSecondsStep {
    double seconds = 0;
};
struct WaitCallStep {
    std::string call;
    double timeout = 10;
};
struct WaitUntilStep {
    std::string path;
    Json equals;
    double timeout = 10;
};
struct GetStep {
    std::string path;
};
struct ScreenshotStep {
    std::filesystem::path file;
};
// A pointer event in frame pixels, as a window delivers it.
struct PointerStep {
    std::string kind;  // press, release, move or scroll
    float x = 0, y = 0, scroll_x = 0, scroll_y = 0;
};
// A press and release at the centre of a named object as it is drawn on the screen.
struct ClickStep {
    std::string object;
};

struct ScriptStep {
    int line = 0;
    std::variant<SendStep, WaitFramesStep, WaitSecondsStep, WaitCallStep, WaitUntilStep, GetStep,
                 ScreenshotStep, PointerStep, ClickStep>
        action;
};

class SessionScript {
  public:
    // Throws ScriptError for the first bad line.
    static SessionScript parse(const std::string& text);
    static SessionScript load(const std::filesystem::path& file);
    std::vector<ScriptStep> steps;
};

// One line of a script: nothing for a blank or comment line; throws ScriptError for a bad one.
std::optional<ScriptStep> parse_script_line(const std::string& line, int number);

// The line without a trailing comment (a '#' outside JSON strings).
std::string strip_comment(const std::string& line);

}  // namespace tavo
