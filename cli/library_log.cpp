#include "cli/library_log.hpp"

#include <cstdarg>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/core/log.hpp"

namespace tavo {

namespace {

// FFmpeg hands a line over in pieces; each thread gathers its own until the newline.
extern "C" void library_line(void* object, int level, const char* format, va_list arguments) {
    if (level > av_log_get_level()) {
        return;
    }
    thread_local std::string pending;
    thread_local int print_prefix = 1;
    char piece[1024];
    av_log_format_line2(object, level, format, arguments, piece, sizeof piece, &print_prefix);
    pending += piece;
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty()) {
            log("FFmpeg: " + line);
        }
    }
}

}  // namespace

void route_library_log() {
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(library_line);
}

}  // namespace tavo
