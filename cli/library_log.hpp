#pragma once
// One logger for the engine's own lines and FFmpeg's and SDL's (the x264 encoder's among them):
// the libraries' lines become lines of the running engine's diagnostic log, and a line reaches
// standard error when its level is within the chosen one.
namespace tavo {

// --loglevel: quiet shows no diagnostic line; error and warning the libraries' errors and
// warnings; info also the engine's own lines (--log); debug also the libraries' chatter.
enum class LogLevel { quiet, error, warning, info, debug };

// Installs the routing for the whole process (FFmpeg and SDL keep one handler each); called
// again when a command has read its --loglevel. Library errors always reach the engine's log,
// where the commands find the reasons they report.
void route_library_log(LogLevel shown = LogLevel::quiet);

// Whether the engine's own lines are echoed at that level.
inline bool shows_engine_lines(LogLevel level) {
    return level >= LogLevel::info;
}

}  // namespace tavo
