#include "platform/files/unique_name.hpp"

#include <system_error>

namespace tavo {

std::filesystem::path temporary_path_for(const std::filesystem::path& final_path) {
    return final_path.parent_path() / ("." + final_path.filename().string() + ".partial");
}

namespace {

bool taken(const std::vector<std::filesystem::path>& folders, const std::string& name) {
    for (const std::filesystem::path& folder : folders) {
        if (folder.empty()) {
            continue;
        }
        std::error_code ignored;
        if (std::filesystem::exists(folder / name, ignored) ||
            std::filesystem::exists(temporary_path_for(folder / name), ignored)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string unique_file_name(const std::vector<std::filesystem::path>& folders,
                             const std::string& name) {
    if (!taken(folders, name)) {
        return name;
    }
    std::filesystem::path plain(name);
    std::string stem = plain.stem().string();
    std::string extension = plain.extension().string();
    for (int n = 2;; ++n) {
        std::string candidate = stem + "-" + std::to_string(n) + extension;
        if (!taken(folders, candidate)) {
            return candidate;
        }
    }
}

}  // namespace tavo
