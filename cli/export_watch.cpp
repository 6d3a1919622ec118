/*
 * Follows exports from the outside and reports their progress and outcome. after_step drives it:
 * entering the export scene opens a report, each step there passes on the indicator, and the
 * return to the preview settles it as done or failed. The log sink and answered() only leave lines
 * and answers behind, under the mutex, for after_step to pick up.
 */
#include "cli/export_watch.hpp"

#include <algorithm>

#include "export/apply_export_setting.hpp"
#include "platform/core/scene.hpp"

namespace tavo {

namespace {

std::string active_scene_name(Engine& engine) {
    Scene* scene = engine.active_scene();
    return scene ? scene->name() : std::string();
}

// The export scene's own indicator (0 to 1), once it is shown: it is shown when the recording
// starts, for every kind of export.
std::optional<double> shown_progress() {
    ApplyExportSetting* exporter = ApplyExportSetting::instance.get();
    if (!exporter || !exporter->MainLoader || !exporter->MainLoader->active_self() ||
        !exporter->Loader) {
        return std::nullopt;
    }
    return exporter->Loader->fillAmount;
}

}  // namespace

// Searches from the newest line back. A line with a known prefix wins over a later general error,
// so "Failed to record video: disk full" gives "disk full" whatever follows it. Next comes the
// newest line mentioning an error, then simply the last line.
std::string export_failure_reason(const std::vector<std::string>& lines) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        for (const std::string prefix :
             {"Failed to record video: ", "Failed to start recording: "}) {
            if (line->starts_with(prefix)) {
                return line->substr(prefix.size());
            }
        }
    }
    auto reason = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) {
        return line.find("Error") != std::string::npos || line.find("failed") != std::string::npos;
    });
    if (reason != lines.rend()) {
        return *reason;
    }
    return lines.empty() ? std::string("no reason logged") : lines.back();
}

ExportWatch::ExportWatch(Engine& engine, DesktopHost& host, std::ostream& err, bool json,
                         std::string command)
    : engine_(engine), host_(host), err_(err), json_(json), command_(std::move(command)) {
    // Lines are kept only while a report is open, so they belong to the current export.
    log_sink_ = engine_.log().add_sink([this](const std::string& line) {
        std::lock_guard lock(mutex_);
        if (report_) {
            lines_.push_back(line);
        }
    });
}

ExportWatch::~ExportWatch() {
    // The sink captures `this`, so it must not outlive the object.
    engine_.log().remove_sink(log_sink_);
}

void ExportWatch::answered(const HostMessage& answer) {
    std::lock_guard lock(mutex_);
    if (answer.method == "addAudioSuccess") {
        stored_ = answer.text;
    } else if (answer.method == "addAudioFail") {
        refused_ = answer.text;
    }
}

void ExportWatch::begin() {
    std::lock_guard lock(mutex_);
    report_.emplace(err_, json_, command_);
    first_frame_ = engine_.time().frame_count;
    // Together with the resets below, this keeps an earlier export's calls and answers from
    // settling the new one.
    calls_before_ = host_.calls().size();
    stored_.reset();
    refused_.reset();
    lines_.clear();
}

void ExportWatch::end() {
    std::lock_guard lock(mutex_);
    report_.reset();
}

void ExportWatch::after_step() {
    const std::string scene = active_scene_name(engine_);
    // True only on the first step in the scene, so staying there does not restart the report.
    const bool entered = scene == "_ExportScene" && !in_export_scene_;
    in_export_scene_ = scene == "_ExportScene";
    if (entered) {
        begin();  // each export scene is one export
    }
    if (!report_) {
        return;
    }
    if (scene == "_ExportScene") {
        if (std::optional<double> fraction = shown_progress()) {
            report_->step(*fraction, engine_.time().frame_count - first_frame_);
        }
    }
    std::optional<std::string> stored, refused;
    std::string reason;
    {
        // Copies the answers and lets go of the lock before end(), which takes it again.
        std::lock_guard lock(mutex_);
        stored = stored_;
        refused = refused_;
        if (!stored) {
            reason = export_failure_reason(lines_);
        }
    }
    // A refusal closes the report in whatever scene is active.
    if (refused) {
        report_->error("the host could not store the video: " + *refused);
        end();
        return;
    }
    if (scene != "_PreviewScreen") {
        return;
    }
    if (!stored) {
        // Back in the preview without a video: the export failed.
        report_->error("the export failed, no video was made: " + reason);
        end();
        return;
    }
    // Back in the preview, the controller asks the host to show the video it stored.
    std::vector<HostCall> calls = host_.calls();
    // Looks only at calls made since begin(). Without a LoadVideo yet, the report stays open and
    // the next step looks again.
    for (std::size_t i = calls_before_; i < calls.size(); ++i) {
        if (calls[i].name == "LoadVideo") {
            report_->step(1, engine_.time().frame_count - first_frame_);
            report_->done(*stored);
            end();
            return;
        }
    }
}

}  // namespace tavo
