#pragma once
// File names that never replace an earlier file.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/stale_files.hpp"

namespace tavo {

// `name` when no file of that name exists in any of `folders`, else the first free
// "<stem>-N<extension>" from N = 2. A name counts as taken when the file, or a file still being
// written under its temporary name ("." + name + ".partial"), exists.
std::string unique_file_name(const std::vector<std::filesystem::path>& folders,
                             const std::string& name);

// The temporary name a file is written under before it is renamed to `final_path`.
std::filesystem::path temporary_path_for(const std::filesystem::path& final_path);

// A name held for one writer, in this process or any other: its temporary file is created
// exclusively when the name is chosen, so two writers choosing at the same moment get two
// names. The writer writes into that temporary file and renames it to the final name. The file
// is held (FileHold) as long as the name is, so no sweep of stale files takes it meanwhile.
class NameReservation {
  public:
    NameReservation() = default;
    // Holds the first name free in all of `folders` (as unique_file_name counts it) whose
    // temporary file could be created in the first of them. Throws std::runtime_error saying
    // why when no file can be made there (a full disk as write_error_message tells it).
    NameReservation(const std::vector<std::filesystem::path>& folders, const std::string& name);
    NameReservation(NameReservation&& other) noexcept;
    NameReservation& operator=(NameReservation&& other) noexcept;
    NameReservation(const NameReservation&) = delete;
    NameReservation& operator=(const NameReservation&) = delete;
    // Releases the name.
    ~NameReservation();

    // The final path; empty when nothing is held.
    const std::filesystem::path& path() const { return path_; }
    std::string file_name() const { return path_.filename().string(); }
    // Removes the temporary file when it is still the empty one made here (not renamed into
    // place, not removed by its writer, not since reserved by another). Call it only once the
    // writer is done with it.
    void release();

  private:
    std::filesystem::path path_;
    // Kept open on the temporary file: while it is open no other file can have its identity,
    // so release() knows the file for its own.
    FileHold file_;
};

}  // namespace tavo
