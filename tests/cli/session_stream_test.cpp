// `tavo session --stream` driven by a host program: a real child process on pipes that waits for
// each answer before it writes its next line.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <set>

#include "platform/core/json.hpp"
#include "tests/support/bundled_samples.hpp"
#include "tests/support/json_lines.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

// Holds a conversation with a running `tavo session --stream`, then checks how --strict ends a
// session. TavoProcess starts the executable on two pipes; a test writes a step, then calls
// read_until with a matcher such as is_call or is_get until the answer comes. Every line read is
// also kept, so a test can look over the whole session afterwards. A test closes the input before
// wait_exit, because the session goes on reading until its input ends. The strict test needs no
// conversation and runs script files through run_command.
const std::filesystem::path& build = testing::build_folder;

// `tavo` as a child with its standard input and output on pipes; standard error to a file.
class TavoProcess {
  public:
    // Starts the child. When a pipe or the fork fails, pid_ stays or becomes -1, which started()
    // reports.
    TavoProcess(std::vector<std::string> arguments, const std::filesystem::path& errors) {
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) {
            return;
        }
        std::string binary = (build / "tavo").string();
        pid_ = fork();
        if (pid_ == 0) {
            // In each pair, element 0 is the reading end and element 1 the writing end.
            dup2(to_child[0], STDIN_FILENO);
            dup2(from_child[1], STDOUT_FILENO);
            int error_file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(error_file, STDERR_FILENO);
            // The copies made by dup2 stay open. If the child kept to_child[1], its own input
            // would never end, since a writer would still exist.
            for (int descriptor : {to_child[0], to_child[1], from_child[0], from_child[1]}) {
                close(descriptor);
            }
            // argv points into `binary` and `arguments`, so the loop takes references: pointers
            // into copies would dangle before execv reads them. execv needs the null pointer at
            // the end.
            std::vector<char*> argv{binary.data()};
            for (std::string& argument : arguments) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and buffered output
            // that the fork copied from the test program.
            _exit(127);
        }
        // The parent gives up the child's ends. With from_child[1] still open here, read would
        // never report the end of output after the child exits.
        close(to_child[0]);
        close(from_child[1]);
        input_ = to_child[1];
        output_ = from_child[0];
    }
    // Kills and reaps a child that wait_exit has not collected. Once exit_code_ is set the pid has
    // been given back and may name another process, so it is left alone.
    ~TavoProcess() {
        close_input();
        if (output_ >= 0) {
            close(output_);
        }
        if (pid_ > 0 && !exit_code_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would close the same descriptors and kill the same child a second time.
    TavoProcess(const TavoProcess&) = delete;
    TavoProcess& operator=(const TavoProcess&) = delete;

    bool started() const { return pid_ > 0 && input_ >= 0; }

    void write_line(const Json& line) {
        std::string text = line.dump() + "\n";
        ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Sends text as it stands, so a test can write a line that is not JSON; the caller adds the
    // line break.
    void write_text(const std::string& text) {
        ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Ends the child's input. The -1 makes a second call do nothing, as when the destructor
    // follows a test that has already closed it.
    void close_input() {
        if (input_ >= 0) {
            close(input_);
            input_ = -1;
        }
    }

    // The next line of standard output, or nothing when none came within `seconds` (the input
    // is still open, so a session that waits for its end before answering shows here).
    std::optional<Json> read_line(double seconds) {
        // Fixed once, so output arriving in pieces does not extend the wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (true) {
            // One read can bring several lines, so the buffer is searched before polling. With
            // "a\nb\nc" buffered, two calls return a and b, and c waits for its line break.
            if (std::size_t end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                // With exceptions turned off, a line that is not JSON becomes a discarded value
                // that no matcher accepts.
                lines_.push_back(Json::parse(line, nullptr, false));
                return lines_.back();
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{output_, POLLIN, 0};
            // The check on `left` comes first because poll takes a negative timeout as waiting
            // without limit. poll gives 0 when time runs out and -1 on an error; both end in
            // nothing.
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char chunk[4096];
            ssize_t got = read(output_, chunk, sizeof chunk);
            // 0 means the child's output has ended, -1 that the read failed.
            if (got <= 0) {
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }
    // Reads until a line for which `wanted` holds; that line, or nothing.
    template <class F>
    std::optional<Json> read_until(F wanted, double seconds = 120) {
        // The limit applies to each line, not to the whole search. Lines passed over remain in
        // lines_ but are not offered to a later call.
        while (std::optional<Json> line = read_line(seconds)) {
            if (wanted(*line)) {
                return line;
            }
        }
        return std::nullopt;
    }
    // Blocks until the child ends, so close the input first. A child ended by a signal gives -1.
    // Storing the result keeps the destructor from killing or waiting again.
    int wait_exit() {
        int status = 0;
        waitpid(pid_, &status, 0);
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return *exit_code_;
    }
    const std::vector<Json>& lines() const { return lines_; }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
    std::vector<Json> lines_;
    std::optional<int> exit_code_;
};

// The matcher holds its own copy of the name, so it can outlive the argument. The contains test
// comes first because reading a missing key of a const Json is not allowed.
auto is_call(const std::string& name) {
    return [name](const Json& line) { return line.contains("call") && line["call"] == name; };
}
auto is_get(const std::string& path) {
    return [path](const Json& line) { return line.contains("get") && line["get"] == path; };
}
bool is_error(const Json& line) {
    return line.contains("error");
}

std::vector<std::string> stream_arguments(const TemporaryFolder& scratch,
                                          std::vector<std::string> more = {}) {
    std::vector<std::string> arguments{"session", "--stream",   "--fps",
                                       "30",      "--data-dir", (scratch.path() / "data").string()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    // The script argument comes last; "-" stands for standard input.
    arguments.push_back("-");
    return arguments;
}

TEST(SessionStream, AHostProgramLoadsReadsExportsAndIsAnsweredAsItGoes) {
    TemporaryFolder scratch;
    TavoProcess tavo(stream_arguments(scratch), scratch.path() / "errors.txt");
    ASSERT_TRUE(tavo.started());

    tavo.write_line({{"wait", {{"call", "LuanchApp"}, {"timeout", 10}}}});
    ASSERT_TRUE(tavo.read_until(is_call("LuanchApp")))
        << "LuanchApp is answered while the input is still open";

    Json data = testing::sample_beat_load("2");
    // The load is itself JSON, sent as a text inside the step, so it is encoded twice: once here
    // and once by write_line.
    tavo.write_line({{"send", {"TemplateLoader", "LoadWholeData", data.dump()}}});
    tavo.write_line(
        {{"wait",
          {{"until", "TemplateLoader.IsDataLoading"}, {"equals", false}, {"timeout", 30}}}});
    tavo.write_line({{"get", "ExportController.CurrentSize"}});
    std::optional<Json> size = tavo.read_until(is_get("ExportController.CurrentSize"));
    ASSERT_TRUE(size);
    // The same "2" that sample_beat_load was given, read back as a text.
    ASSERT_EQ((*size)["value"], "2") << "the load's size code is in the state record";

    // The host decides on what it read: a square work goes out at 360.
    tavo.write_line({{"send", {"SettingController", "checkAndroidVersion", "30"}}});
    tavo.write_line({{"send", {"SettingController", "OnSelectQuality", "360"}}});
    tavo.write_line({{"wait", {{"call", "LoadVideo"}, {"timeout", 60}}}});
    ASSERT_TRUE(tavo.read_until(is_call("LoadVideo")));

    tavo.write_line({{"get", "Scene.active"}});
    std::optional<Json> scene = tavo.read_until(is_get("Scene.active"));
    ASSERT_TRUE(scene);
    EXPECT_EQ((*scene)["value"], "_PreviewScreen");
    tavo.close_input();
    EXPECT_EQ(tavo.wait_exit(), 0) << testing::file_text(scratch.path() / "errors.txt");

    // Every call the host was asked is one `tavo messages` lists for host programs.
    testing::CommandResult listing =
        testing::run_command((build / "tavo").string() + " messages --json");
    const Json messages = Json::parse(listing.out, nullptr, false);
    ASSERT_TRUE(messages.is_object()) << listing.out;
    std::set<std::string> listed;
    for (const Json& call : messages["calls"]) {
        listed.insert(call["name"].get<std::string>());
    }
    int stored = 0;
    // lines() also holds what read_until passed over, so an error between two awaited answers is
    // caught here.
    for (const Json& line : tavo.lines()) {
        EXPECT_FALSE(is_error(line)) << line.dump();
        stored += is_call("WithAudiocreateVideo")(line);
        if (line.contains("call")) {
            EXPECT_TRUE(listed.count(line["call"].get<std::string>())) << line["call"];
        }
    }
    EXPECT_EQ(stored, 1) << "the export handed the host its video";
}

TEST(SessionStream, AnsweredFailuresLetTheSessionGoOn) {
    TemporaryFolder scratch;
    TavoProcess tavo(stream_arguments(scratch, {"--log"}), scratch.path() / "errors.txt");
    ASSERT_TRUE(tavo.started());
    const struct {
        std::vector<std::string> lines;
        const char* says;
    } cases[] = {
        {{"this is no JSON"}, "line 1: not a JSON object"},
        {{R"({"jump": 3})"}, "line 2: unknown step \"jump\""},
        {{R"({"get": "NoSuchType.field"})"}, "line 3: "},
        {{R"({"send": ["Nobody", "Hello", "x"]})", R"({"wait": {"frames": 1}})"},
         "unknown object 'Nobody'"},
        {{R"({"send": ["LaunchApp", "NoSuchMethod", ""]})", R"({"wait": {"frames": 1}})"},
         "NoSuchMethod to 'LaunchApp': no component takes it"},
        {{R"({"wait": {"call": "NeverCalled", "timeout": 0.1}})"},
         "line 8: no host call NeverCalled"},
        // Refused the system's way: the component logs why and goes on.
        {{R"({"wait": {"until": "Scene.active", "equals": "_PreviewScreen", "timeout": 10}})",
          R"({"send": ["LivePreviewCreator", "LoadFilterWithID", "99"]})",
          R"({"wait": {"frames": 1}})"},
         "LivePreviewCreator.LoadFilterWithID: Live Preview Error === no filter 99"},
    };
    for (const auto& failure : cases) {
        for (const std::string& line : failure.lines) {
            tavo.write_text(line + "\n");
        }
        // Each case takes exactly one error line. An extra error would be taken as the next case's
        // answer and fail its text check.
        std::optional<Json> answer = tavo.read_until(is_error, 30);
        ASSERT_TRUE(answer) << failure.says;
        EXPECT_NE((*answer)["error"].get<std::string>().find(failure.says), std::string::npos)
            << (*answer)["error"];
        EXPECT_TRUE((*answer)["frame"].is_number_integer());
    }
    // Each refused message is logged as well as answered.
    int logged = 0;
    for (const Json& line : tavo.lines()) {
        logged += line.contains("log") &&
                  line["log"].get<std::string>().find("Nobody") != std::string::npos;
    }
    EXPECT_EQ(logged, 1);
    // After all the failures, a plain question must still be answered.
    tavo.write_line({{"get", "Scene.active"}});
    EXPECT_TRUE(tavo.read_until(is_get("Scene.active"), 30));
    tavo.close_input();
    EXPECT_EQ(tavo.wait_exit(), 0);
}

TEST(SessionStream, StrictEndsAtTheFirstFailureWithExitCodeOne) {
    const struct {
        std::string script;
        const char* says;
    } cases[] = {
        {"this is no JSON\n{\"get\": \"Scene.active\"}\n", "not a JSON object"},
        {"{\"send\": [\"Nobody\", \"Hello\", \"\"]}\n{\"wait\": {\"frames\": 30}}\n"
         "{\"get\": \"Scene.active\"}\n",
         "unknown object 'Nobody'"},
        {"{\"wait\": {\"call\": \"NeverCalled\", \"timeout\": 0.1}}\n{\"get\": \"Scene.active\"}\n",
         "no host call NeverCalled"},
    };
    // Five runs in all: three scripts in two modes, less the bad line without --stream. Each gets
    // a new folder, so no run sees another's data.
    for (const auto& failure : cases) {
        for (const char* mode : {"--stream --strict", "--strict"}) {
            if (std::string(mode) == "--strict" && failure.script.starts_with("this")) {
                continue;  // a script with a bad line is refused whole, with exit code 2
            }
            TemporaryFolder scratch;
            std::filesystem::path script = scratch.path() / "script.txt";
            std::ofstream(script) << failure.script;
            testing::CommandResult run = testing::run_command(
                (build / "tavo").string() + " session " + mode + " --data-dir " +
                (scratch.path() / "data").string() + " " + script.string() + " 2>" +
                (scratch.path() / "errors.txt").string());
            std::string errors = testing::file_text(scratch.path() / "errors.txt");
            EXPECT_EQ(run.exit_code, 1) << mode << ": " << failure.script;
            EXPECT_NE(errors.find(failure.says), std::string::npos) << mode << ": " << errors;
            // Each script ends in a `get`, whose answer would appear here if the session had gone
            // on past the failure.
            for (const Json& line : testing::json_lines(run.out)) {
                EXPECT_FALSE(line.contains("get")) << mode << ": nothing runs after the failure";
            }
        }
    }
}

}  // namespace
}  // namespace tavo
