#pragma once
// Follows an export that a session's host started: while the export scene records, the
// progress its own indicator shows; then the video the host was asked to show, or why there is
// none. Reported through a ProgressReport.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/progress_report.hpp"
#include "host/desktop_host.hpp"
#include "platform/core/engine.hpp"

namespace tavo {

// Why an export failed, from the engine's log lines: the recorder's own line, else the last
// error, else the last line.
std::string export_failure_reason(const std::vector<std::string>& lines);

class ExportWatch {
  public:
    // Reports on `err` as `json` lines or as text for people; `command` names the text lines.
    ExportWatch(Engine& engine, DesktopHost& host, std::ostream& err, bool json,
                std::string command);
    ~ExportWatch();
    ExportWatch(const ExportWatch&) = delete;
    ExportWatch& operator=(const ExportWatch&) = delete;

    // The host's answer to a finished recording (from any thread).
    void answered(const HostMessage& answer);
    // After each engine step, on the main thread.
    void after_step();

  private:
    void begin();
    void end();

    Engine& engine_;
    DesktopHost& host_;
    std::ostream& err_;
    const bool json_;
    const std::string command_;
    int log_sink_ = -1;
    std::optional<ProgressReport> report_;  // while an export runs
    bool in_export_scene_ = false;
    std::uint64_t first_frame_ = 0;
    std::size_t calls_before_ = 0;
    std::mutex mutex_;  // guards what follows: answers and log lines come from other threads
    std::optional<std::string> stored_;   // the video the host stored
    std::optional<std::string> refused_;  // why the host could not
    std::vector<std::string> lines_;      // the engine's log since the export began
};

}  // namespace tavo
