#include "cli/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tavo {

namespace {

std::string system_reason(int code) {
    return std::strerror(code);
}

// A new empty file beside `path`, hidden and named after it; empty and `error` set when none
// can be made. Made with the user's file mode (not mkstemp's 0600): it becomes the output.
std::filesystem::path temporary_beside(const std::filesystem::path& path, int& error) {
    const std::string stem =
        "." + path.filename().string() + ".partial-" + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = path.parent_path() / (stem + std::to_string(attempt));
        int descriptor = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            close(descriptor);
            return candidate;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    error = errno;
    return {};
}

// Renames without replacing an existing `to`; where the file system cannot, a hard link does
// the same. Returns 0 or the error number.
int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    if (link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    unlink(from.c_str());
    return 0;
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path path, Overwrite overwrite)
    : path_(std::filesystem::absolute(path)), overwrite_(overwrite) {}

std::string OutputFile::exists_problem() const {
    std::error_code ignored;
    std::filesystem::file_status status = std::filesystem::symlink_status(path_, ignored);
    if (!std::filesystem::exists(status)) {
        return {};
    }
    if (std::filesystem::is_directory(std::filesystem::status(path_, ignored))) {
        return path_.string() + " is a folder; give a file name for the video";
    }
    if (overwrite_ == Overwrite::never) {
        return path_.string() + " exists and -n never overwrites it";
    }
    if (overwrite_ == Overwrite::refuse) {
        return path_.string() + " exists; pass -y to overwrite it";
    }
    if (!std::filesystem::is_regular_file(status)) {
        return path_.string() + " is not a regular file; it is not replaced";
    }
    return {};
}

std::string OutputFile::problem() const {
    if (std::string exists = exists_problem(); !exists.empty()) {
        return exists;
    }
    int error = 0;
    std::filesystem::path trial = temporary_beside(path_, error);
    if (trial.empty()) {
        return "cannot write " + path_.string() + ": " + system_reason(error);
    }
    std::error_code ignored;
    std::filesystem::remove(trial, ignored);
    return {};
}

std::string OutputFile::place(const std::filesystem::path& made) const {
    if (std::string exists = exists_problem(); !exists.empty()) {
        return exists;  // it appeared while the video was made
    }
    int error = 0;
    std::filesystem::path partial = temporary_beside(path_, error);
    if (partial.empty()) {
        return "cannot write " + path_.string() + ": " + system_reason(error);
    }
    std::error_code copy_error;
    std::filesystem::copy_file(made, partial, std::filesystem::copy_options::overwrite_existing,
                               copy_error);
    if (!copy_error) {
        error = overwrite_ == Overwrite::always
                    ? (std::rename(partial.c_str(), path_.c_str()) == 0 ? 0 : errno)
                    : rename_without_replacing(partial, path_);
    }
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    if (copy_error) {
        return "cannot write " + path_.string() + ": " + copy_error.message();
    }
    if (error == EEXIST) {
        std::string exists = exists_problem();
        return exists.empty() ? path_.string() + " exists" : exists;
    }
    if (error != 0) {
        return "cannot write " + path_.string() + ": " + system_reason(error);
    }
    return {};
}

}  // namespace tavo
