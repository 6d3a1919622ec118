#pragma once
// The app's persistent data folder and plain file checks.
#include <filesystem>
#include <stdexcept>

namespace tavo {

// True for an existing regular file (symbolic links followed); false for folders, missing or
// unreachable paths. Never throws.
bool file_exists(const std::filesystem::path& path);

class DataFolderError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The folder whose contents outlive the process: created (with its parents) when missing.
class DataFolder {
  public:
    // Throws DataFolderError naming the path and the reason when the folder cannot be made.
    explicit DataFolder(std::filesystem::path root);

    // $XDG_DATA_HOME/tavo, else $HOME/.local/share/tavo, else ./tavo-data.
    static std::filesystem::path default_root();

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path preference_file() const { return root_ / "preferences.sqlite3"; }

  private:
    std::filesystem::path root_;
};

}  // namespace tavo
