/*
 * Tells the temporary files of exports by their names and removes from a folder those that have
 * gone stale, noting them when a log is given.
 */
#include "cli/stale_temporaries.hpp"

#include <string_view>

#include "export/replay_cam.hpp"
#include "platform/files/stale_files.hpp"

namespace tavo {

bool is_export_temporary(const std::string& name) {
    // One dot hides a name; a temporary file of a hidden one has two.
    std::string_view rest = name;
    int dots = 0;
    // Stops at two dots, so a third stays in rest and has to match the prefix like any other
    // character; a name with no dot is refused below.
    while (dots < 2 && rest.starts_with('.')) {
        rest.remove_prefix(1);
        ++dots;
    }
    return dots > 0 && rest.starts_with(ReplayCam::file_name_prefix) &&
           (rest.ends_with(".partial") || rest.ends_with(".song.m4a") ||
            rest.find(".template-song.") != std::string_view::npos);
}

void sweep_stale_temporaries(const std::filesystem::path& folder,
                             const std::function<bool(const std::string& name)>& ours, Log* log) {
    for (const std::filesystem::path& removed : remove_stale_files(folder, ours, stale_after)) {
        if (log) {
            log->write("Removed a stale temporary file: " + removed.string());
        }
    }
}

}  // namespace tavo
