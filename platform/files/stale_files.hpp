#pragma once
// Temporary files that outlive the process that made them (killed before it could remove
// them): every writer holds its temporary files while it needs them, and a later run removes
// those of its own names that nobody holds and that have not changed for a while.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavo {

// A shared lock on one open file (or folder) for as long as it lives. The lock belongs to the
// file, not to its name: a file renamed while held stays held. Holding never blocks and never
// fails loudly: a file that cannot be held is simply not protected from the sweep.
class FileHold {
  public:
    FileHold() = default;
    // Takes over `descriptor` (closed with the hold) and locks its file.
    explicit FileHold(int descriptor);
    // Opens the file or folder at `path`, creating an empty file when `create` and it is
    // missing, and locks it. held() is false when it cannot be opened.
    static FileHold open(const std::filesystem::path& path, bool create);
    FileHold(FileHold&& other) noexcept;
    FileHold& operator=(FileHold&& other) noexcept;
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;
    ~FileHold();

    bool held() const { return descriptor_ >= 0; }
    // The open descriptor, -1 when nothing is held.
    int descriptor() const { return descriptor_; }
    // Unlocks and closes.
    void release();

  private:
    int descriptor_ = -1;
};

// Removes the entries directly in `folder` whose names `ours` accepts, that belong to this
// user, have not changed for `unchanged_for` and that no process holds (FileHold); a folder
// goes with everything in it. Symbolic links are never followed. Returns what it removed.
std::vector<std::filesystem::path> remove_stale_files(
    const std::filesystem::path& folder, const std::function<bool(const std::string& name)>& ours,
    std::chrono::seconds unchanged_for);

}  // namespace tavo
