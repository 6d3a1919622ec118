// `tavo preview` on the command line when it cannot show what it was asked: a message naming
// the reason and a non-zero exit code, before any window opens; without sound it runs silent.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/files/temporary_folder.hpp"
#include "tests/support/child_run.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/virtual_display.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

const std::filesystem::path build = TAVO_BINARY_DIR;
const std::filesystem::path samples = build / "content/samples";

class PreviewCommand : public ::testing::Test {
  protected:
    PreviewCommand() { std::ofstream(scratch_.path() / "text.png") << "not a picture"; }
    // Runs `ENV tavo preview FLAGS`; standard error kept in errors_.
    int preview(const std::string& environment, const std::string& flags) {
        const std::filesystem::path errors = scratch_.path() / "errors.txt";
        int code =
            testing::run_command(environment + " " + (build / "tavo").string() +
                                 " preview --data-dir " + (scratch_.path() / "data").string() +
                                 " " + flags + " 2>" + errors.string() + " >/dev/null")
                .exit_code;
        std::ifstream in(errors);
        errors_ = {std::istreambuf_iterator<char>(in), {}};
        return code;
    }
    std::string in_scratch(const std::string& name) const {
        return (scratch_.path() / name).string();
    }
    TemporaryFolder scratch_;
    std::string errors_;
};

TEST_F(PreviewCommand, WhatCannotBeShownIsRefusedWithItsReason) {
    const std::string photo = "--photo " + (samples / "photo_1.png").string();
    const std::string headless = " --headless --seconds 1";
    // A display that SDL's off-screen driver stands in for: no window can be seen there.
    const std::string offscreen = "DISPLAY=:1 SDL_VIDEODRIVER=offscreen";
    const std::string no_display = "env -u DISPLAY -u WAYLAND_DISPLAY";
    struct Case {
        std::string environment, flags;
        int code;
        std::string says;
    };
    for (const Case& each : std::vector<Case>{
             {"", photo + " -o " + in_scratch("out.mp4"), 2, "goes to the gallery"},
             {"", photo + " --headless", 2, "--headless needs --seconds"},
             {"", photo + " --seconds -1", 2, "--seconds takes a positive number"},
             {"", photo + " --window 10x10", 2, "--window 10x10: takes WIDTHxHEIGHT, each 64 to 8192"},
             {"", "--photo " + in_scratch("missing.png") + headless, 2, "no such file"},
             {"", "--photo " + in_scratch("text.png") + headless, 1, "cannot decode picture"},
             {"", photo + " --filter 99" + headless, 1, "--filter 99"},
             {no_display, photo, 2, "no display for the preview window"},
             {offscreen, photo, 2, "offscreen video driver shows nothing"},
             // Bad input is named before the window is tried.
             {offscreen, "--photo " + in_scratch("text.png"), 1, "cannot decode picture"},
         }) {
        SCOPED_TRACE(each.environment + " " + each.flags);
        EXPECT_EQ(preview(each.environment, each.flags), each.code) << errors_;
        EXPECT_NE(errors_.find(each.says), std::string::npos) << errors_;
        EXPECT_FALSE(std::filesystem::exists(scratch_.path() / "data" / "gallery") &&
                     !std::filesystem::is_empty(scratch_.path() / "data" / "gallery"));
    }
}

TEST_F(PreviewCommand, WithoutAnAudioDeviceItRunsSilentAndSaysSoOnce) {
    const std::string photo = "--photo " + (samples / "photo_1.png").string();
    ASSERT_EQ(preview("SDL_AUDIODRIVER=no-such-driver", photo + " --headless --seconds 0.5"), 0)
        << errors_;
    std::size_t first = errors_.find("running silent");
    ASSERT_NE(first, std::string::npos) << errors_;
    EXPECT_EQ(errors_.find("running silent", first + 1), std::string::npos) << errors_;
}

// Whether a recording is being written in `folder` (its partial file); false once `child`
// ended or after a minute.
bool recording_in(pid_t child, const std::filesystem::path& folder) {
    for (int i = 0; i < 3000; ++i) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            if (entry.path().filename().string().find(".partial") != std::string::npos) {
                return true;
            }
        }
        if (waitpid(child, nullptr, WNOHANG) == child) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// SIGINT and SIGTERM in the middle of an export from the window, as from a terminal or a
// session's end: the recording and the gallery's video go, one line says so, the exit is 1.
TEST_F(PreviewCommand, AnExportStoppedBySigintOrSigtermLeavesNothingAndSaysSoInOneLine) {
    testing::VirtualDisplay display;
    if (!display.problem().empty()) {
        GTEST_SKIP() << display.problem();
    }
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        const std::filesystem::path root = scratch_.path() / std::to_string(signal);
        std::filesystem::create_directories(root / "data");
        const std::filesystem::path errors = root / "errors.txt";
        const pid_t child = testing::start_tavo(
            build / "tavo", "preview",
            {"--photo", (samples / "photo_1.png").string(), "--start", "0", "--end", "6",
             "--quality", "360", "--press", "E", "--seconds", "60", "--data-dir",
             (root / "data").string(), "--gallery", (root / "gallery").string()},
            errors);
        ASSERT_GT(child, 0);
        ASSERT_TRUE(recording_in(child, root / "data")) << "no export started";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::ifstream said(errors);
        std::vector<std::string> lines;
        for (std::string line; std::getline(said, line);) {
            if (line.starts_with("tavo preview: ")) {
                lines.push_back(line);
            }
        }
        EXPECT_EQ(lines,
                  std::vector<std::string>{"tavo preview: interrupted; nothing was written"});
        EXPECT_EQ(testing::videos_and_temporaries(root), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace tavo
