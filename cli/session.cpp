#include "cli/session.hpp"

#include <cmath>
#include <iostream>
#include <mutex>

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

Json rounded_time(double seconds) {
    return std::round(seconds * 1e6) / 1e6;
}

class SessionRun {
  public:
    SessionRun(const SessionOptions& options, std::ostream& out, std::ostream& err)
        : options_(options), out_(out), err_(err) {}

    int run(const SessionScript& script);

  private:
    void print(const Json& line) {
        std::lock_guard lock(out_mutex_);
        // Texts from messages and logs may hold invalid UTF-8 (a cut character); it is replaced.
        out_ << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        out_.flush();
    }
    int step_error(const ScriptStep& step, const std::string& message) {
        err_ << "tavo session: line " << step.line << ": " << message << '\n';
        return 1;
    }
    bool run_until(double timeout, const std::function<bool()>& done);

    const SessionOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    std::mutex out_mutex_;
    Engine* engine_ = nullptr;
    DesktopHost* host_ = nullptr;
    std::size_t call_cursor_ = 0;
};

bool SessionRun::run_until(double timeout, const std::function<bool()>& done) {
    double deadline = engine_->time().unscaled_time + timeout;
    while (!done()) {
        if (engine_->time().unscaled_time + 1e-9 >= deadline) {
            return false;
        }
        engine_->step();
    }
    return true;
}

int SessionRun::run(const SessionScript& script) {
    RuntimeOptions runtime_options;
    runtime_options.frames_per_second = options_.frames_per_second;
    runtime_options.screen_width = options_.screen_width;
    runtime_options.screen_height = options_.screen_height;
    runtime_options.data_folder = options_.data_folder;
    runtime_options.gallery = options_.gallery;
    runtime_options.content = options_.content;
    runtime_options.archives = options_.archives;
    runtime_options.random_seed = options_.random_seed;
    std::unique_ptr<SystemRuntime> runtime;
    try {
        runtime = std::make_unique<SystemRuntime>(runtime_options);
    } catch (const std::exception& failure) {
        err_ << "tavo session: " << failure.what() << '\n';
        return 1;
    }
    Engine& engine = runtime->engine();
    engine_ = &engine;
    host_ = &runtime->host();
    engine.log().set_echo_to_stderr(!options_.log && shows_engine_lines(options_.log_level));
    if (options_.log) {
        engine.log().add_sink([this, &engine](const std::string& line) {
            print(Json{{"frame", engine.time().frame_count}, {"log", line}});
        });
    }
    runtime->sweep_stale_temporaries();
    host_->on_call = [this](const HostCall& call) {
        print(Json{{"frame", call.frame},
                   {"t", rounded_time(call.time)},
                   {"call", call.name},
                   {"args", call.args}});
    };
    SceneRenderer* renderer = &runtime->renderer();

    StatePaths paths(engine);
    for (const ScriptStep& step : script.steps) {
        const std::string* path = nullptr;
        if (const auto* get = std::get_if<GetStep>(&step.action)) {
            path = &get->path;
        } else if (const auto* until = std::get_if<WaitUntilStep>(&step.action)) {
            path = &until->path;
        }
        if (path) {
            if (std::string problem = paths.check(*path); !problem.empty()) {
                err_ << "tavo session: line " << step.line << ": " << problem << '\n';
                return 2;
            }
        }
    }

    if (!engine.load_scene(options_.first_scene)) {
        err_ << "tavo session: the launch scene cannot be loaded (see the log)\n";
        return 1;
    }
    for (const ScriptStep& step : script.steps) {
        if (const auto* send = std::get_if<SendStep>(&step.action)) {
            // Through the host, which remembers the song it chose (the trim it lays under a
            // silent recording).
            host_->send(engine, {send->object, send->method, send->text});
        } else if (const auto* frames = std::get_if<WaitFramesStep>(&step.action)) {
            engine.run_frames(frames->frames);
        } else if (const auto* seconds = std::get_if<WaitSecondsStep>(&step.action)) {
            auto count = static_cast<std::uint64_t>(
                std::ceil(seconds->seconds * options_.frames_per_second - 1e-9));
            engine.run_frames(count);
        } else if (const auto* call = std::get_if<WaitCallStep>(&step.action)) {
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
                return step_error(step, "no host call " + call->call + " within " +
                                            std::to_string(call->timeout) + " s");
            }
        } else if (const auto* until = std::get_if<WaitUntilStep>(&step.action)) {
            bool reached =
                run_until(until->timeout, [&] { return paths.read(until->path) == until->equals; });
            if (!reached) {
                return step_error(step, until->path + " did not become " + until->equals.dump() +
                                            " within " + std::to_string(until->timeout) + " s");
            }
        } else if (const auto* get = std::get_if<GetStep>(&step.action)) {
            print(Json{{"get", get->path}, {"value", paths.read(get->path)}});
        } else if (const auto* shot = std::get_if<ScreenshotStep>(&step.action)) {
            if (!renderer->write_screenshot(shot->file)) {
                return step_error(step, "cannot write the screenshot " + shot->file.string());
            }
        } else if (const auto* pointer = std::get_if<PointerStep>(&step.action)) {
            using Kind = PointerEvent::Kind;
            const Kind kind = pointer->kind == "press"     ? Kind::press
                              : pointer->kind == "release" ? Kind::release
                              : pointer->kind == "scroll"  ? Kind::scroll
                                                           : Kind::move;
            deliver_pointer_event(
                engine, {kind, pointer->x, pointer->y, pointer->scroll_x, pointer->scroll_y});
        } else if (const auto* click = std::get_if<ClickStep>(&step.action)) {
            std::optional<render::Vector2> centre;
            const GameObject* target = engine.find_object(click->object);
            for (const UIPlace& place :
                 renderer->screen_layout(engine.screen.width, engine.screen.height)) {
                if (target && place.object == target) {
                    centre = place.element_to_pixels.apply(place.local.width / 2,
                                                           place.local.height / 2);
                }
            }
            if (!centre) {
                return step_error(step, "no object " + click->object + " is drawn on the screen");
            }
            const auto x = static_cast<float>(centre->x), y = static_cast<float>(centre->y);
            deliver_pointer_event(engine, {PointerEvent::Kind::press, x, y});
            deliver_pointer_event(engine, {PointerEvent::Kind::release, x, y});
        }
    }
    return 0;
}

}  // namespace

int run_session(const SessionScript& script, const SessionOptions& options, std::ostream& out,
                std::ostream& err) {
    SessionRun run(options, out, err);
    return run.run(script);
}

}  // namespace tavo
