/*
 * Passes each line to stderr and the sinks under one mutex, which also guards the sink list and
 * the echo flag. The free function picks the current engine's log, or plain stderr without one.
 */
#include "platform/core/log.hpp"

#include <cstdio>

#include "platform/core/engine.hpp"

namespace tavo {

void Log::write(const std::string& line) {
    // The lock stays held while sinks run, so a sink must not log or add and remove sinks itself.
    std::lock_guard lock(mutex_);
    if (echo_) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    for (auto& [id, sink] : sinks_) {
        // A sink that fails loses this line; the writer and the other sinks go on.
        try {
            sink(line);
        } catch (...) {
            std::fprintf(stderr, "a log sink failed on: %s\n", line.c_str());
        }
    }
}

int Log::add_sink(Sink sink) {
    std::lock_guard lock(mutex_);
    sinks_.emplace_back(next_id_, std::move(sink));
    return next_id_++;
}

// Waits for a write in progress, so the sink is not called after this returns.
void Log::remove_sink(int id) {
    std::lock_guard lock(mutex_);
    std::erase_if(sinks_, [id](const auto& entry) { return entry.first == id; });
}

void Log::set_echo_to_stderr(bool echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

bool Log::echoes_to_stderr() {
    std::lock_guard lock(mutex_);
    return echo_;
}

void log(const std::string& line) {
    if (Engine* engine = Engine::current()) {
        engine->log().write(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

}  // namespace tavo
