// FFmpeg's and SDL's lines through the one logger: into the running engine's log when their
// level is kept at the chosen one, errors always (the commands find their reasons there).
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>

extern "C" {
#include <libavutil/log.h>
}

#include "cli/library_log.hpp"
#include "platform/core/engine.hpp"

namespace tavo {
namespace {

TEST(LibraryLog, KeepsTheLibrariesLinesByTheChosenLevel) {
    const struct {
        LogLevel level;
        std::vector<std::string> kept;
    } cases[] = {
        {LogLevel::quiet, {"FFmpeg: broken", "SDL: no device"}},
        {LogLevel::error, {"FFmpeg: broken", "SDL: no device"}},
        {LogLevel::warning,
         {"FFmpeg: broken", "FFmpeg: odd timestamps", "SDL: no device", "SDL: slow driver"}},
        {LogLevel::debug,
         {"FFmpeg: broken", "FFmpeg: odd timestamps", "FFmpeg: stream notes", "SDL: mode list",
          "SDL: no device", "SDL: slow driver"}},
    };
    for (const auto& each : cases) {
        Engine engine(Engine::Options{});
        engine.log().set_echo_to_stderr(false);
        std::vector<std::string> lines;
        engine.log().add_sink([&lines](const std::string& line) { lines.push_back(line); });
        route_library_log(each.level);
        av_log(nullptr, AV_LOG_ERROR, "broken\n");
        av_log(nullptr, AV_LOG_WARNING, "odd ");  // a line handed over in pieces
        av_log(nullptr, AV_LOG_WARNING, "timestamps\n");
        av_log(nullptr, AV_LOG_INFO, "stream notes\n");
        av_log(nullptr, AV_LOG_DEBUG, "every packet\n");
        SDL_LogError(SDL_LOG_CATEGORY_AUDIO, "no device");
        SDL_LogWarn(SDL_LOG_CATEGORY_VIDEO, "slow driver");
        SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "mode list");
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, each.kept) << static_cast<int>(each.level);
    }
    route_library_log();
}

}  // namespace
}  // namespace tavo
