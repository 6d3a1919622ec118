#pragma once
// How far a render has come, for people (a bar on a terminal, a line each 10 % elsewhere) or
// for programs (--progress json: one JSON line a step, then {"done": PATH} or {"error": ...}).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

namespace tavo {

class ProgressReport {
  public:
    ProgressReport(std::ostream& err, bool json, std::string command);

    // `fraction` (0 to 1) of the video is made, `frame` frames of it recorded.
    void step(double fraction, std::uint64_t frame);
    // The video is at `path`.
    void done(const std::filesystem::path& path);
    // The render failed: the message, a line for each of its lines.
    void error(const std::string& message);

  private:
    std::ostream& err_;
    const bool json_;
    const std::string command_;
    const bool tty_;
    bool shown_ = false;  // a bar is on the terminal's line
    int last_step_ = -1;  // the last tenth (text) or percent (json) reported
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace tavo
