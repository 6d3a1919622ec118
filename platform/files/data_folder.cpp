/*
 * Settles where persistent files live and makes sure that folder exists before a DataFolder can be
 * used. The constructor either leaves root_ naming a directory or throws. File system errors
 * arrive there through error codes, so it can word them itself.
 */
#include "platform/files/data_folder.hpp"

#include <cstdlib>
#include <system_error>

namespace tavo {

bool file_exists(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

DataFolder::DataFolder(std::filesystem::path root) : root_(std::move(root)) {
    if (root_.empty()) {
        throw DataFolderError("cannot use the data folder: no path given");
    }
    std::error_code error;
    if (std::filesystem::exists(root_, error) && !std::filesystem::is_directory(root_, error)) {
        throw DataFolderError("cannot use the data folder " + root_.string() +
                              ": it exists and is not a folder");
    }
    // An existing folder is no error here, so a second run passes.
    std::filesystem::create_directories(root_, error);
    if (error) {
        throw DataFolderError("cannot create the data folder " + root_.string() + ": " +
                              error.message());
    }
    if (!std::filesystem::is_directory(root_, error)) {
        throw DataFolderError("cannot use the data folder " + root_.string() +
                              ": it exists and is not a folder");
    }
}

std::filesystem::path DataFolder::default_root() {
    // An empty variable counts as unset: with XDG_DATA_HOME empty and HOME=/home/u the result is
    // /home/u/.local/share/tavo.
    if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home && *data_home) {
        return std::filesystem::path(data_home) / "tavo";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local" / "share" / "tavo";
    }
    return std::filesystem::current_path() / "tavo-data";
}

}  // namespace tavo
