#include "cli/library_log.hpp"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"

namespace tavo {

namespace {

// The level chosen on the command line: the libraries' handlers take no state of their own.
std::atomic<LogLevel> shown_level{LogLevel::quiet};

// A library's line into the engine's log (or, with none running, standard error) when its
// level is kept, and on standard error when it is shown and the log does not echo it.
void library_line(LogLevel level, const std::string& line) {
    const LogLevel shown = shown_level.load();
    if (level > std::max(shown, LogLevel::error)) {
        return;
    }
    Engine* engine = Engine::current();
    if (engine) {
        engine->log().write(line);
    }
    if (level <= shown && (!engine || !engine->log().echoes_to_stderr())) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

// FFmpeg's information (stream notes, the encoder's statistics) is chatter here; its debug
// and trace levels are not kept at all.
std::optional<LogLevel> ffmpeg_level(int level) {
    if (level <= AV_LOG_ERROR) {
        return LogLevel::error;
    }
    if (level <= AV_LOG_WARNING) {
        return LogLevel::warning;
    }
    return level <= AV_LOG_VERBOSE ? std::optional(LogLevel::debug) : std::nullopt;
}

// FFmpeg hands a line over in pieces; each thread gathers its own until the newline.
extern "C" void ffmpeg_line(void* object, int level, const char* format, va_list arguments) {
    // The readers lower FFmpeg's own level; the level chosen here decides.
    const std::optional<LogLevel> kept = ffmpeg_level(level);
    if (!kept || *kept > std::max(shown_level.load(), LogLevel::error)) {
        return;
    }
    thread_local std::string pending;
    thread_local int print_prefix = 1;
    char piece[1024];
    av_log_format_line2(object, level, format, arguments, piece, sizeof piece, &print_prefix);
    pending += piece;
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty()) {
            library_line(*kept, "FFmpeg: " + line);
        }
    }
}

extern "C" void sdl_line(void*, int, SDL_LogPriority priority, const char* message) {
    const LogLevel level = priority >= SDL_LOG_PRIORITY_ERROR  ? LogLevel::error
                           : priority >= SDL_LOG_PRIORITY_WARN ? LogLevel::warning
                           : priority >= SDL_LOG_PRIORITY_INFO ? LogLevel::info
                                                               : LogLevel::debug;
    library_line(level, std::string("SDL: ") + message);
}

}  // namespace

void route_library_log(LogLevel shown) {
    shown_level = shown;
    av_log_set_callback(ffmpeg_line);
    SDL_LogSetAllPriority(shown == LogLevel::debug     ? SDL_LOG_PRIORITY_DEBUG
                          : shown == LogLevel::info    ? SDL_LOG_PRIORITY_INFO
                          : shown == LogLevel::warning ? SDL_LOG_PRIORITY_WARN
                                                       : SDL_LOG_PRIORITY_ERROR);
    SDL_LogSetOutputFunction(sdl_line, nullptr);
}

}  // namespace tavo
