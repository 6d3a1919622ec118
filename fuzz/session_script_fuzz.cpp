// The host script of `tavo session`: any text either parses into steps or is refused with a
// ScriptError naming the line, never a crash or another exception.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/session_script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        tavo::SessionScript script = tavo::SessionScript::parse(text);
        for (const tavo::ScriptStep& step : script.steps) {
            if (step.line < 1) {
                __builtin_trap();  // lines count from 1
            }
        }
    } catch (const tavo::ScriptError& error) {
        if (error.line < 1) {
            __builtin_trap();
        }
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (tavo::strip_comment(line).size() > line.size()) {
            __builtin_trap();  // stripping never adds
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return 0;
}
