/*
 * Turns a fraction of work done into elapsed and remaining time and writes it in one of three
 * forms: JSON lines, a bar redrawn in place, or a plain line per tenth. The constructor fixes the
 * form. step() remembers what it last reported, so frequent calls add few lines, and done() and
 * error() first end a bar still on the terminal's line.
 */
#include "cli/progress_report.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>

#include "platform/core/json.hpp"

namespace tavo {

namespace {

// Rounds to the nearest second and takes negative times as zero: 75.6 gives 76, shown as 1:16.
// Minutes do not roll over into hours, so 3600 reads 60:00.
std::string clock_text(double seconds) {
    int whole_seconds = static_cast<int>(std::max(0.0, seconds) + 0.5);
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d", whole_seconds / 60, whole_seconds % 60);
    return text;
}

double tenths(double seconds) {
    return std::round(seconds * 10) / 10;
}

}  // namespace

// The terminal test looks at standard error itself, whichever stream `err` is.
ProgressReport::ProgressReport(std::ostream& err, bool json, std::string command)
    : err_(err), json_(json), command_(std::move(command)), tty_(!json && isatty(STDERR_FILENO)) {}

void ProgressReport::step(double fraction, std::uint64_t frame) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // Assumes an even pace: 10 s spent at 0.25 leave 10 * 0.75 / 0.25 = 30 s. Near zero the
    // division would give wild values, so 0 stands in.
    double left = fraction > 0.01 ? elapsed * (1 - fraction) / fraction : 0;
    int percent = static_cast<int>(fraction * 100);
    if (json_) {
        if (percent != last_step_) {
            last_step_ = percent;
            err_ << Json{{"percent", percent},
                         {"elapsed_s", tenths(elapsed)},
                         {"left_s", tenths(left)},
                         {"frame", frame}}
                        .dump()
                 << std::endl;
        }
    } else if (tty_) {
        int filled = static_cast<int>(fraction * 30);
        err_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
             << std::string(static_cast<std::size_t>(30 - filled), ' ') << "] " << percent
             << "%  elapsed " << clock_text(elapsed) << "  left " << clock_text(left) << std::flush;
        shown_ = true;
    } else if (percent / 10 != last_step_) {
        last_step_ = percent / 10;
        err_ << command_ << ": " << percent << "% elapsed " << clock_text(elapsed) << " left "
             << clock_text(left) << '\n';
    }
}

void ProgressReport::done(const std::filesystem::path& path) {
    if (json_) {
        // A path need not be valid UTF-8, and dump() would throw on it by default; replacing the
        // bad bytes keeps the line.
        err_ << Json{{"done", std::filesystem::absolute(path).string()}}.dump(
                    -1, ' ', false, Json::error_handler_t::replace)
             << std::endl;
    } else if (shown_) {
        err_ << '\n';
        shown_ = false;
    }
}

void ProgressReport::error(const std::string& message) {
    if (json_) {
        err_ << Json{{"error", message}}.dump(-1, ' ', false, Json::error_handler_t::replace)
             << std::endl;
        return;
    }
    if (shown_) {
        err_ << '\n';
        shown_ = false;
    }
    std::istringstream lines(message);
    for (std::string line; std::getline(lines, line);) {
        err_ << command_ << ": " << line << '\n';
    }
}

}  // namespace tavo
