#pragma once
// A `tavo` command run in a child process that a test can signal while it works, and the
// videos and temporary files a run can leave in a folder.
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tavo::testing {

// `TAVO COMMAND FLAGS...` started in a child process, its standard error in `errors`.
inline pid_t start_tavo(const std::filesystem::path& tavo_binary, const std::string& command,
                        const std::vector<std::string>& flags,
                        const std::filesystem::path& errors) {
    const pid_t child = fork();
    if (child != 0) {
        return child;
    }
    const std::string tavo = tavo_binary.string();
    std::vector<const char*> argv{tavo.c_str(), command.c_str()};
    for (const std::string& flag : flags) {
        argv.push_back(flag.c_str());
    }
    argv.push_back(nullptr);
    if (!std::freopen(errors.c_str(), "w", stderr)) {
        _exit(126);
    }
    execv(tavo.c_str(), const_cast<char* const*>(argv.data()));
    _exit(127);
}

// Names in `folder` (and below it) of files under a final video name or a temporary name.
inline std::vector<std::string> videos_and_temporaries(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && (name.ends_with(".mp4") || name.ends_with(".m4a") ||
                                        name.find(".partial") != std::string::npos)) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

}  // namespace tavo::testing
