#pragma once
// `tavo session`: the engine headless from the launch scene, driven by a host script.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "cli/library_log.hpp"
#include "cli/session_script.hpp"

namespace tavo {

struct SessionOptions {
    double frames_per_second = 60;
    int screen_width = 720;
    int screen_height = 1280;
    std::filesystem::path data_folder;
    std::filesystem::path gallery;  // empty: <data folder>/gallery
    std::filesystem::path content;
    std::filesystem::path archives;  // the archives scenes name
    bool log = false;
    std::optional<std::uint32_t> random_seed;  // --seed: the engine's random choices repeat
    std::string first_scene = "Launch";
    // --loglevel: the engine's lines go to standard error from info up (unless --log prints
    // them as JSON lines).
    LogLevel log_level = LogLevel::info;
    // --stream: each line is answered as it arrives; dropped or refused messages and bad lines
    // are answered as {"frame", "error"} lines.
    bool stream = false;
    // --strict: such a message, line or failed wait ends the session with exit code 1.
    bool strict = false;
    // --progress text|json: the progress of an export the session runs, on standard error;
    // empty: none.
    std::string progress;
};

// Runs the script; answers the exit code (0 done, 1 a wait timed out or the engine could not
// start). JSON lines go to `out`, messages to `err`.
int run_session(const SessionScript& script, const SessionOptions& options, std::ostream& out,
                std::ostream& err);

// Reads steps from `in` line by line and runs each as soon as it is read, for a host program
// that acts on the answers. A bad line or a failed step is answered and the session goes on,
// unless --strict. Answers 0 at the end of `in`, 1 when stopped or the engine could not start.
int run_session_stream(std::istream& in, const SessionOptions& options, std::ostream& out,
                       std::ostream& err);

}  // namespace tavo
