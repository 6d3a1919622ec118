#pragma once
// Writing files so that a failure says what happened: the error of the very write that failed,
// a full disk named by the mount point the user knows, and renames that never replace a file.
#include <filesystem>
#include <string>

namespace tavo {

// The mount point holding `file`'s folder ("/" at worst), as `df` shows it.
std::filesystem::path mount_point_of(const std::filesystem::path& file);

// "no space left on DEVICE writing FILE", DEVICE being the mount point of FILE's folder.
std::string no_space_message(const std::filesystem::path& file);

// Why `file` could not be written: the no-space message for ENOSPC, else
// "cannot write FILE: <the system's reason>".
std::string write_error_message(int error, const std::filesystem::path& file);

// Renames without replacing an existing `to` (a hard link and unlink where the file system has
// no such rename). Returns 0 or the error number (EEXIST when `to` exists).
int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the bytes of `from` into `to` (created, or emptied when it exists), checking every
// write and the close. Returns 0, or the error number; `failed_on` then names the file the
// error belongs to.
int copy_file_contents(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::filesystem::path& failed_on);

}  // namespace tavo
