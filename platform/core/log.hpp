#pragma once
// The diagnostic log: whole lines, written by the system with its own prefixes, echoed to
// stderr and handed to any number of sinks (tests and sessions capture it that way).
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tavo {

class Log {
  public:
    using Sink = std::function<void(const std::string& line)>;

    void write(const std::string& line);
    int add_sink(Sink sink);
    void remove_sink(int id);
    void set_echo_to_stderr(bool echo);
    bool echoes_to_stderr();

  private:
    std::mutex mutex_;
    std::vector<std::pair<int, Sink>> sinks_;
    int next_id_ = 1;
    bool echo_ = true;
};

// Writes to the running engine's log, or to stderr when no engine runs.
void log(const std::string& line);

}  // namespace tavo
