#pragma once
// The renderer reports bad input through a callback that its user passes in.
#include <functional>
#include <string>

namespace tavo::render {

using LogCallback = std::function<void(const std::string&)>;

inline void log_line(const LogCallback& log, const std::string& message) {
    if (log) {
        log(message);
    }
}

}  // namespace tavo::render
