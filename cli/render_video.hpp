#pragma once
// What `tavo render --video` checks and sends beyond the photo road: the flags that belong to a
// video, the video itself (opened and measured as the player opens it), and the host messages of
// the chosen scale mode, zoom and video effect once the template shows over the video.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "cli/render_command.hpp"

namespace tavo {

// The video flags make sense together: they need --video, which needs a ratio the video
// background serves and no photos. Empty when all is well.
std::string video_flags_problem(const RenderOptions& options);
// Opens the video as the player does; its length in milliseconds into `duration_ms`, or why it
// cannot be played, naming the file.
std::string video_problem(const std::filesystem::path& video, std::int64_t& duration_ms);
// The trim fits the video: a start before its end; an end past it is cut to it, a missing one
// is the video's end. Empty when all is well.
std::string video_trim_problem(RenderOptions& options, std::int64_t duration_ms);

// After the template shows over the video: the messages a host sends for the mode, the zoom and
// the effect, through `send` (object, method, text). The effect's archive is copied into
// `data_folder`, as the host hands an effect its own file. Empty when all is well.
std::string send_video_choices(
    const RenderOptions& options, const std::filesystem::path& data_folder,
    const std::function<void(const std::string&, const std::string&, const std::string&)>& send);

// The chosen video effect is in place over the video (or none was chosen).
bool video_effect_shown(const RenderOptions& options);

}  // namespace tavo
