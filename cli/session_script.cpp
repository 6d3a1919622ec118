/*
 * Turns the text of a script into checked steps, one line at a time. A line loses its comment, is
 * parsed as JSON, and its single key then chooses the step type that parse_step fills. Shapes and
 * ranges are checked on the way and reported as ScriptError with the line number.
 * parse_script_line keeps nothing between calls, so single lines can be fed to it as well as a
 * whole text.
 */
#include "cli/session_script.hpp"

#include <cmath>
#include <fstream>
#include <sstream>

namespace tavo {

// Two flags follow the line: inside a JSON string, and just after a backslash there. In {"get":
// "A#b"} # note the first '#' is inside a string and stays; the line is cut at the second. A
// string left open keeps the rest of the line.
std::string strip_comment(const std::string& line) {
    bool in_text = false;
    bool escaped = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (in_text) {
            // An escaped character is passed over whatever it is, so \" does not end the string,
            // while in \\" the quote does.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_text = false;
            }
        } else if (c == '"') {
            in_text = true;
        } else if (c == '#') {
            return line.substr(0, i);
        }
    }
    return line;
}

namespace {

// A missing key gives 10 seconds, the same as the defaults in the step structs; zero is refused,
// unlike in a seconds wait.
double read_timeout(const Json& wait, int line) {
    auto found = wait.find("timeout");
    if (found == wait.end()) {
        return 10;
    }
    if (!found->is_number() || !std::isfinite(found->get<double>()) || found->get<double>() <= 0) {
        throw ScriptError(line, "\"timeout\" must be a positive number of seconds");
    }
    return found->get<double>();
}

// Without this check a key that the chosen wait does not use, such as a timeout beside frames,
// would be ignored silently.
void only_keys(const Json& object, std::initializer_list<const char*> keys, int line,
               const char* what) {
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (const char* allowed : keys) {
            known = known || key == allowed;
        }
        if (!known) {
            throw ScriptError(line, std::string("unknown key \"") + key + "\" in " + what);
        }
    }
}

ScriptStep parse_step(const Json& json, int line) {
    if (!json.is_object() || json.size() != 1) {
        throw ScriptError(
            line,
            "a step is an object with one key: send, wait, get, screenshot, pointer or click");
    }
    const std::string kind = json.begin().key();
    const Json& value = json.begin().value();
    ScriptStep step;
    step.line = line;
    if (kind == "send") {
        if (!value.is_array() || value.size() < 2 || value.size() > 3) {
            throw ScriptError(line, "\"send\" takes [object, method, text]");
        }
        for (const Json& part : value) {
            if (!part.is_string()) {
                throw ScriptError(line, "\"send\" takes texts: [object, method, text]");
            }
        }
        step.action = SendStep{value[0].get<std::string>(), value[1].get<std::string>(),
                               value.size() == 3 ? value[2].get<std::string>() : std::string()};
    } else if (kind == "wait") {
        if (!value.is_object()) {
            throw ScriptError(line, "\"wait\" takes an object: frames, seconds, call or until");
        }
        // The first key found in this order fixes the kind: {"frames": 1, "seconds": 2} is taken
        // as a frames wait and then refused for its unknown key seconds.
        if (value.contains("frames")) {
            only_keys(value, {"frames"}, line, "a frames wait");
            const Json& frames = value["frames"];
            // The sign is tested on a signed number because -1 read as unsigned would become a
            // huge count. 2.0 is refused too: the JSON library holds it as a floating-point
            // number.
            if (!frames.is_number_integer() || frames.get<std::int64_t>() < 0) {
                throw ScriptError(line, "\"frames\" must be a whole number, 0 or more");
            }
            step.action = WaitFramesStep{frames.get<std::uint64_t>()};
        } else if (value.contains("seconds")) {
            only_keys(value, {"seconds"}, line, "a seconds wait");
            const Json& seconds = value["seconds"];
            if (!seconds.is_number() || !std::isfinite(seconds.get<double>()) ||
                seconds.get<double>() < 0) {
                throw ScriptError(line, "\"seconds\" must be a number, 0 or more");
            }
            step.action = WaitSecondsStep{seconds.get<double>()};
        } else if (value.contains("call")) {
            only_keys(value, {"call", "timeout"}, line, "a call wait");
            if (!value["call"].is_string()) {
                throw ScriptError(line, "\"call\" must be the name of a host call");
            }
            step.action = WaitCallStep{value["call"].get<std::string>(), read_timeout(value, line)};
        } else if (value.contains("until")) {
            only_keys(value, {"until", "equals", "timeout"}, line, "an until wait");
            // The value of equals may be any JSON value, null included, so only its presence is
            // checked.
            if (!value["until"].is_string() || !value.contains("equals")) {
                throw ScriptError(line, "an until wait takes {\"until\": path, \"equals\": value}");
            }
            step.action = WaitUntilStep{value["until"].get<std::string>(), value["equals"],
                                        read_timeout(value, line)};
        } else {
            throw ScriptError(line, "\"wait\" takes frames, seconds, call or until");
        }
    } else if (kind == "get") {
        // The type test has to come first: get on a value that is not a text throws the JSON
        // library's own error, without a line number.
        if (!value.is_string() || value.get<std::string>().empty()) {
            throw ScriptError(line, "\"get\" takes a path text");
        }
        step.action = GetStep{value.get<std::string>()};
    } else if (kind == "screenshot") {
        if (!value.is_string() || value.get<std::string>().empty()) {
            throw ScriptError(line, "\"screenshot\" takes a file name");
        }
        step.action = ScreenshotStep{value.get<std::string>()};
    } else if (kind == "pointer") {
        const char* form = "\"pointer\" takes [press|release|move, x, y] or [scroll, x, y, dx, dy]";
        if (!value.is_array() || value.size() < 3 || !value[0].is_string()) {
            throw ScriptError(line, form);
        }
        PointerStep pointer{value[0].get<std::string>()};
        const bool scroll = pointer.kind == "scroll";
        // The count includes the kind: [scroll, 10, 20, 0, -3] has 5 entries, [press, 10, 20] has
        // 3. The indexes into numbers below rely on it.
        if ((!scroll && pointer.kind != "press" && pointer.kind != "release" &&
             pointer.kind != "move") ||
            value.size() != (scroll ? 5u : 3u)) {
            throw ScriptError(line, form);
        }
        std::vector<float> numbers;
        for (std::size_t i = 1; i < value.size(); ++i) {
            if (!value[i].is_number() || !std::isfinite(value[i].get<double>())) {
                throw ScriptError(line, "\"pointer\" takes numbers after its kind");
            }
            numbers.push_back(value[i].get<float>());
        }
        pointer.x = numbers[0];
        pointer.y = numbers[1];
        if (scroll) {
            pointer.scroll_x = numbers[2];
            pointer.scroll_y = numbers[3];
        }
        step.action = pointer;
    } else if (kind == "click") {
        if (!value.is_string() || value.get<std::string>().empty()) {
            throw ScriptError(line, "\"click\" takes an object name");
        }
        step.action = ClickStep{value.get<std::string>()};
    } else {
        throw ScriptError(line, "unknown step \"" + kind + "\"");
    }
    return step;
}

}  // namespace

std::optional<ScriptStep> parse_script_line(const std::string& line, int number) {
    std::string code = strip_comment(line);
    // The \r counts as blank because getline leaves it on a line that ends in \r\n.
    if (code.find_first_not_of(" \t\r") == std::string::npos) {
        return std::nullopt;
    }
    // The last argument makes a syntax error come back as a discarded value, not an exception, so
    // it can be reported with the line number.
    Json json = Json::parse(code, nullptr, false);
    if (json.is_discarded()) {
        throw ScriptError(number, "not a JSON object: " + code);
    }
    return parse_step(json, number);
}

SessionScript SessionScript::parse(const std::string& text) {
    SessionScript script;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // The number also rises for blank and comment lines, so an error names the line as an editor
    // counts it.
    while (std::getline(lines, line)) {
        if (std::optional<ScriptStep> step = parse_script_line(line, ++number)) {
            script.steps.push_back(std::move(*step));
        }
    }
    return script;
}

SessionScript SessionScript::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read the script " + file.string());
    }
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

}  // namespace tavo
