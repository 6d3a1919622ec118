// `tavo preview` on the command line when it cannot show what it was asked: a message naming
// the reason and a non-zero exit code, before any window opens; without sound it runs silent.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/files/temporary_folder.hpp"
#include "tests/support/run_command.hpp"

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

}  // namespace
}  // namespace tavo
