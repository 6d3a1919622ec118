#pragma once
// `tavo render`: user data from flags, the preview and the export driven through host
// messages, and the finished MP4 copied out of the gallery.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/output_file.hpp"
#include "platform/core/json.hpp"

namespace tavo {

struct RenderOptions {
    std::filesystem::path archive;  // the beat template's archive
    std::string prefab;             // empty: the archive's first template
    std::vector<std::filesystem::path> photos;
    std::filesystem::path song;  // empty: the template's own song
    std::optional<double> start, end;
    std::string size_code = "0";  // from --ratio
    std::string quality = "720";
    std::optional<int> filter, transition;
    std::vector<std::string> texts;
    std::optional<float> beat, simulation;
    std::optional<int> layer;
    std::string frame;  // "archive?name"
    bool no_watermark = false;
    bool log = false;  // diagnostic lines to standard error
    int api = 30;
    std::optional<std::uint32_t> seed;  // --seed: the random choices repeat
    std::filesystem::path data_folder;  // empty: a scratch folder, removed afterwards
    std::filesystem::path gallery;
    std::filesystem::path content;
    std::filesystem::path archives;  // the archives the scenes name
    std::filesystem::path output;
    Overwrite overwrite = Overwrite::refuse;  // -y always, -n never

    // The user's own video behind the template (--video) instead of photos: its trim in
    // milliseconds (none: the whole video), the scale mode "fit", "fill" or "stretch", the fit
    // box's zoom as the host's slider sends it, and the video effect of the catalogue.
    std::filesystem::path video;
    std::optional<double> video_start, video_end;
    std::string fit = "fit";
    std::optional<double> zoom;
    std::optional<int> effect;
};

// The flags of `tavo render` (the defaults filled in by the caller); nullopt and `error` on a
// bad flag, a bad value or a missing file.
std::optional<RenderOptions> parse_render_flags(const std::vector<std::string>& args,
                                                RenderOptions defaults, std::string& error);
// The user data a host would send for these options.
Json render_user_data(const RenderOptions& options, double song_seconds);

// Runs the road; progress and errors go to `err`. Exit codes: 0 written, 1 the road failed or
// a request could not be honoured (refused before rendering wherever that can be known).
int run_render(const RenderOptions& options, std::ostream& err);

}  // namespace tavo
