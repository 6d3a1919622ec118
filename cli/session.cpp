/*
 * Drives the engine through a list of steps, taken from a parsed script or read line by line from
 * a stream, and writes what happens as one JSON object per line. Both ways build the system, load
 * the first scene and hand each step to the same function; they differ in when state paths are
 * checked and in what a failed step does. Frames are stepped by the waiting steps, so sends,
 * clicks and reads between two waits fall on the same frame. Host calls, log lines and refused
 * messages arrive through handlers installed before the scene loads. Exit codes are 0 for a
 * finished session, 2 for a bad path in a script and 1 for other failures.
 */
#include "cli/session.hpp"

#include <cmath>
#include <iostream>
#include <mutex>

#include "cli/export_watch.hpp"
#include "cli/state_paths.hpp"
#include "cli/system_runtime.hpp"
#include "host/desktop_host.hpp"
#include "platform/bridge/java_bridge.hpp"
#include "platform/core/engine.hpp"
#include "platform/files/data_folder.hpp"
#include "platform/files/preference_store.hpp"
#include "platform/visuals/pointer_events.hpp"
#include "platform/visuals/scene_renderer.hpp"

namespace tavo {

namespace {

// Six decimals keep microseconds and hide floating-point tails: 1.23456789 becomes 1.234568.
Json rounded_time(double seconds) {
    return std::round(seconds * 1e6) / 1e6;
}

// One session, used once. The handlers set in start() capture `this`, so the object must stay
// where it is while the runtime lives, and the options and streams it refers to must outlive it.
class SessionRun {
  public:
    SessionRun(const SessionOptions& options, std::ostream& out, std::ostream& err)
        : options_(options), out_(out), err_(err) {}

    int run(const SessionScript& script);
    int stream(std::istream& in);

  private:
    // The lock keeps lines whole if handlers print from different threads, and the flush lets a
    // host at the other end of a pipe read each line at once.
    void print(const Json& line) {
        std::lock_guard lock(out_mutex_);
        // Texts from messages and logs may hold invalid UTF-8 (a cut character); it is replaced.
        out_ << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        out_.flush();
    }
    // The answer a streaming host reads for a line or a message that failed.
    void print_error(const std::string& message) {
        // Reads the frame count from the engine, so it may be called only once start() has set
        // `engine_`.
        print(Json{{"frame", engine_->time().frame_count}, {"error", message}});
    }
    // Builds the system; an exit code when that fails.
    std::optional<int> start();
    std::optional<int> load_first_scene();
    // Runs one step; empty when it was done, else why not.
    std::string run_step(const ScriptStep& step);
    bool run_until(double timeout, const std::function<bool()>& done);
    // One frame, and the export's progress when it is asked for.
    void step() {
        engine_->step();
        if (export_watch_) {
            export_watch_->after_step();
        }
    }
    // Ends early when a strict session is stopped.
    void run_frames(std::uint64_t count);
    // Under --strict a refused message ends the session.
    bool stopped() const { return options_.strict && message_refused_; }
    // Returns the exit code; the message is the first refusal, kept by the failure handler.
    int strict_stop() {
        err_ << "tavo session: stopped (--strict): " << refusal_ << '\n';
        return 1;
    }

    const SessionOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    // Declared before `runtime_`, so it is destroyed after it and can still be locked while the
    // runtime shuts down.
    std::mutex out_mutex_;
    std::unique_ptr<SystemRuntime> runtime_;
    std::optional<StatePaths> paths_;
    // This pointer and the next two borrow from `runtime_` and are null until start() succeeds.
    Engine* engine_ = nullptr;
    DesktopHost* host_ = nullptr;
    SceneRenderer* renderer_ = nullptr;
    std::unique_ptr<ExportWatch> export_watch_;  // --progress
    // Index of the first host call that no wait has consumed yet.
    std::size_t call_cursor_ = 0;
    // Stays true once set. Without --strict it is recorded but stops nothing.
    bool message_refused_ = false;
    std::string refusal_;
};

// The timeout counts engine time, not wall-clock time, so a slow machine gets the same number of
// frames. `done` is tested before the first step, so a condition that already holds costs no
// frame, even with a timeout of 0. A strict stop also returns true: the caller then reports no
// timeout, and the refusal is reported as the cause.
bool SessionRun::run_until(double timeout, const std::function<bool()>& done) {
    double deadline = engine_->time().unscaled_time + timeout;
    while (!done() && !stopped()) {
        // The small slack keeps summed frame times that land a hair below the deadline from buying
        // one more frame.
        if (engine_->time().unscaled_time + 1e-9 >= deadline) {
            return false;
        }
        step();
    }
    return true;
}

void SessionRun::run_frames(std::uint64_t count) {
    for (std::uint64_t i = 0; i < count && !stopped(); ++i) {
        step();
    }
}

std::optional<int> SessionRun::start() {
    RuntimeOptions runtime_options;
    runtime_options.frames_per_second = options_.frames_per_second;
    runtime_options.screen_width = options_.screen_width;
    runtime_options.screen_height = options_.screen_height;
    runtime_options.data_folder = options_.data_folder;
    runtime_options.gallery = options_.gallery;
    runtime_options.content = options_.content;
    runtime_options.archives = options_.archives;
    runtime_options.random_seed = options_.random_seed;
    // The constructor's exceptions become a message and exit code 1; nothing after this may run
    // without a runtime.
    try {
        runtime_ = std::make_unique<SystemRuntime>(runtime_options);
    } catch (const std::exception& failure) {
        err_ << "tavo session: " << failure.what() << '\n';
        return 1;
    }
    Engine& engine = runtime_->engine();
    engine_ = &engine;
    host_ = &runtime_->host();
    renderer_ = &runtime_->renderer();
    paths_.emplace(engine);
    // With --log the lines go out as JSON through the sink below, so the echo is turned off to
    // avoid showing them twice.
    engine.log().set_echo_to_stderr(!options_.log && shows_engine_lines(options_.log_level));
    if (options_.log) {
        engine.log().add_sink([this, &engine](const std::string& line) {
            print(Json{{"frame", engine.time().frame_count}, {"log", line}});
        });
    }
    // A streaming host hears of every message that went nowhere or was refused; a script hears
    // of them only when they end it.
    if (options_.stream || options_.strict) {
        engine.set_message_failure_handler([this](const HostMessage&, const std::string& line) {
            print_error(line);
            // Only the first refusal is kept for the closing message, since later ones may merely
            // follow from it; each is still printed.
            if (!message_refused_) {
                refusal_ = line;
            }
            message_refused_ = true;
        });
    }
    runtime_->sweep_stale_temporaries();
    host_->on_call = [this](const HostCall& call) {
        print(Json{{"frame", call.frame},
                   {"t", rounded_time(call.time)},
                   {"call", call.name},
                   {"args", call.args}});
    };
    if (!options_.progress.empty()) {
        // Progress goes to the error stream, which leaves the output stream to the session's JSON
        // lines.
        export_watch_ = std::make_unique<ExportWatch>(engine, *host_, err_,
                                                      options_.progress == "json", "tavo session");
        host_->on_answer = [this](const HostMessage& answer) {
            if (export_watch_) {
                export_watch_->answered(answer);
            }
        };
    }
    return std::nullopt;
}

// Kept apart from start() so that a script's paths can be checked between the two, before any
// scene is loaded.
std::optional<int> SessionRun::load_first_scene() {
    if (!engine_->load_scene(options_.first_scene)) {
        err_ << "tavo session: the launch scene cannot be loaded (see the log)\n";
        return 1;
    }
    return std::nullopt;
}

std::string SessionRun::run_step(const ScriptStep& step) {
    Engine& engine = *engine_;
    if (const auto* send = std::get_if<SendStep>(&step.action)) {
        // Through the host, which remembers the song it chose (the trim it lays under a
        // silent recording).
        host_->send(engine, {send->object, send->method, send->text});
    } else if (const auto* frames = std::get_if<WaitFramesStep>(&step.action)) {
        run_frames(frames->frames);
    } else if (const auto* seconds = std::get_if<WaitSecondsStep>(&step.action)) {
        // Rounded up to whole frames: at 30 frames per second 0.5 s is 15 frames, and 0.51 s is
        // 15.3, so 16. The subtraction keeps a product that lands a hair above 15 from becoming
        // 16.
        run_frames(static_cast<std::uint64_t>(
            std::ceil(seconds->seconds * options_.frames_per_second - 1e-9)));
    } else if (const auto* call = std::get_if<WaitCallStep>(&step.action)) {
        // The search starts at the cursor, so a call made before this step, but not yet consumed,
        // satisfies the wait at once. With calls A, B, A, a first wait for A moves the cursor to 1
        // and a second moves it to 3. The B in between is then passed over, and a later wait for B
        // needs a new call.
        bool seen = run_until(call->timeout, [&] {
            std::vector<HostCall> calls = host_->calls();
            for (std::size_t i = call_cursor_; i < calls.size(); ++i) {
                if (calls[i].name == call->call) {
                    call_cursor_ = i + 1;
                    return true;
                }
            }
            return false;
        });
        if (!seen) {
            return "no host call " + call->call + " within " + std::to_string(call->timeout) + " s";
        }
    } else if (const auto* until = std::get_if<WaitUntilStep>(&step.action)) {
        // The value must equal the expected JSON; it is read once before the first frame and again
        // after each one.
        bool reached =
            run_until(until->timeout, [&] { return paths_->read(until->path) == until->equals; });
        if (!reached) {
            return until->path + " did not become " + until->equals.dump() + " within " +
                   std::to_string(until->timeout) + " s";
        }
    } else if (const auto* get = std::get_if<GetStep>(&step.action)) {
        print(Json{{"get", get->path}, {"value", paths_->read(get->path)}});
    } else if (const auto* shot = std::get_if<ScreenshotStep>(&step.action)) {
        if (!renderer_->write_screenshot(shot->file)) {
            return "cannot write the screenshot " + shot->file.string();
        }
    } else if (const auto* pointer = std::get_if<PointerStep>(&step.action)) {
        using Kind = PointerEvent::Kind;
        // Any kind other than these three is taken as a move.
        const Kind kind = pointer->kind == "press"     ? Kind::press
                          : pointer->kind == "release" ? Kind::release
                          : pointer->kind == "scroll"  ? Kind::scroll
                                                       : Kind::move;
        deliver_pointer_event(engine,
                              {kind, pointer->x, pointer->y, pointer->scroll_x, pointer->scroll_y});
    } else if (const auto* click = std::get_if<ClickStep>(&step.action)) {
        std::optional<render::Vector2> centre;
        const GameObject* target = engine.find_object(click->object);
        // The layout lists what is drawn, so an object that exists but is not on the screen gives
        // no centre and the step fails. If the object has several places, the last one counts.
        for (const UIPlace& place :
             renderer_->screen_layout(engine.screen.width, engine.screen.height)) {
            if (target && place.object == target) {
                // Half the width and height is the centre in the element's own coordinates; for
                // 200 by 80 that is (100, 40), which the transform turns into screen pixels.
                centre =
                    place.element_to_pixels.apply(place.local.width / 2, place.local.height / 2);
            }
        }
        if (!centre) {
            return "no object " + click->object + " is drawn on the screen";
        }
        const auto x = static_cast<float>(centre->x), y = static_cast<float>(centre->y);
        // Press and release are delivered at the same point with no frame stepped between them.
        deliver_pointer_event(engine, {PointerEvent::Kind::press, x, y});
        deliver_pointer_event(engine, {PointerEvent::Kind::release, x, y});
    }
    return {};
}

// The path of a step that reads state, or null for other steps. The pointer leads into `step` and
// is good only as long as that step is.
const std::string* step_path(const ScriptStep& step) {
    if (const auto* get = std::get_if<GetStep>(&step.action)) {
        return &get->path;
    }
    if (const auto* until = std::get_if<WaitUntilStep>(&step.action)) {
        return &until->path;
    }
    return nullptr;
}

int SessionRun::run(const SessionScript& script) {
    if (std::optional<int> failed = start()) {
        return *failed;
    }
    // All paths are checked before the first step runs, so a mistake on the last line shows up at
    // once and not after a long session.
    for (const ScriptStep& step : script.steps) {
        if (const std::string* path = step_path(step)) {
            if (std::string problem = paths_->check(*path); !problem.empty()) {
                err_ << "tavo session: line " << step.line << ": " << problem << '\n';
                return 2;
            }
        }
    }
    if (std::optional<int> failed = load_first_scene()) {
        return *failed;
    }
    for (const ScriptStep& step : script.steps) {
        // The first failed step ends a script, and its line number goes into the message.
        if (std::string failure = run_step(step); !failure.empty()) {
            err_ << "tavo session: line " << step.line << ": " << failure << '\n';
            return 1;
        }
        // Tested after each step because a refusal comes through the handler and not through the
        // step's result.
        if (stopped()) {
            return strict_stop();
        }
    }
    return 0;
}

// Each line is run as soon as it is read, and no frame is stepped while the next one is awaited.
// The end of the input ends the session with 0, even if some lines were answered with errors.
int SessionRun::stream(std::istream& in) {
    if (std::optional<int> failed = start(); failed) {
        return *failed;
    }
    if (std::optional<int> failed = load_first_scene()) {
        return *failed;
    }
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        std::string failure;
        try {
            // A line that parses to no step is skipped but still counted, so the numbers match the
            // input.
            if (std::optional<ScriptStep> step = parse_script_line(text, number)) {
                const std::string* path = step_path(*step);
                std::string problem = path ? paths_->check(*path) : std::string();
                // Paths cannot be checked ahead here, so each is checked just before its step,
                // which is not run when the path is bad.
                failure = problem.empty() ? run_step(*step) : problem;
                if (!failure.empty()) {
                    failure = "line " + std::to_string(number) + ": " + failure;
                }
            }
        } catch (const ScriptError& bad_line) {
            // The parser's text is used as it is, without the line prefix added to the other
            // failures.
            failure = bad_line.what();
        }
        if (!failure.empty()) {
            // Answered, and the session goes on for the host to decide.
            print_error(failure);
            // In a stream, --strict ends the session on any failed line, not only on a refused
            // message.
            if (options_.strict) {
                err_ << "tavo session: stopped (--strict): " << failure << '\n';
                return 1;
            }
        }
        if (stopped()) {
            return strict_stop();
        }
    }
    return 0;
}

}  // namespace

int run_session(const SessionScript& script, const SessionOptions& options, std::ostream& out,
                std::ostream& err) {
    // The run lives on the stack for this one call, so the runtime and its handlers are gone
    // before the caller's streams can be.
    SessionRun run(options, out, err);
    return run.run(script);
}

int run_session_stream(std::istream& in, const SessionOptions& options, std::ostream& out,
                       std::ostream& err) {
    SessionRun run(options, out, err);
    return run.stream(in);
}

}  // namespace tavo
