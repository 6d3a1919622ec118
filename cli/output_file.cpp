/*
 * Decides whether a finished video may go to its path, and puts it there without exposing a
 * half-written file. The same existence rules run in the early check and again at placing time,
 * because the folder can change in between. Both also make a temporary file beside the target: the
 * early check deletes it at once, while placing fills it and renames it over the final name. Each
 * step reports failure as text, and empty text means success.
 */
#include "cli/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/files/file_writing.hpp"
#include "platform/files/stale_files.hpp"

namespace tavo {

namespace {

constexpr std::string_view partial_mark = ".partial-";

// A new empty file beside `path`, hidden and named after it, held by `hold` (no sweep of stale
// files takes it); empty and `error` set when none can be made. Made with the user's file mode
// (not mkstemp's 0600): it becomes the output.
std::filesystem::path temporary_beside(const std::filesystem::path& path, FileHold& hold,
                                       int& error) {
    // For out.mp4 and process 412 the first candidate is ".out.mp4.partial-412-0", then "-1", up
    // to "-99".
    const std::string stem =
        "." + path.filename().string() + std::string(partial_mark) + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = path.parent_path() / (stem + std::to_string(attempt));
        // O_EXCL makes the existence test and the creation one step, so a file already there is
        // never opened or truncated.
        int descriptor = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            hold = FileHold(descriptor);
            return candidate;
        }
        // Only a taken name is worth another number; another error, such as a missing folder, ends
        // the loop with errno intact for the caller.
        if (errno != EEXIST) {
            break;
        }
    }
    error = errno;
    return {};
}

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool OutputFile::is_temporary_name(const std::string& name) {
    // ".OUT.partial-PID-N"
    const std::size_t mark = name.rfind(partial_mark);
    // A mark below 2 leaves no output name between the leading dot and the mark, as in
    // "..partial-4-0".
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) {
        return false;
    }
    const std::string_view numbers = std::string_view(name).substr(mark + partial_mark.size());
    const std::size_t dash = numbers.find('-');
    // "412-0" splits at its first dash into 412 and 0; a second dash, as in "4-1-0", fails the
    // digit test.
    return dash != std::string_view::npos && all_digits(numbers.substr(0, dash)) &&
           all_digits(numbers.substr(dash + 1));
}

OutputFile::OutputFile(std::filesystem::path path, Overwrite overwrite)
    : path_(std::filesystem::absolute(path)), overwrite_(overwrite) {}

std::string OutputFile::exists_problem() const {
    std::error_code ignored;
    // The link itself is examined, so a dangling link counts as existing; the folder test below
    // follows links.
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
    // Reached only with -y: a link, device or pipe is left alone, even a link to a regular file.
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
    FileHold hold;
    std::filesystem::path trial = temporary_beside(path_, hold, error);
    if (trial.empty()) {
        return write_error_message(error, path_);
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
    FileHold hold;
    std::filesystem::path partial = temporary_beside(path_, hold, error);
    if (partial.empty()) {
        return write_error_message(error, path_);
    }
    std::filesystem::path failed_on;
    const int copy_error = copy_file_contents(made, partial, failed_on);
    // Without -y the rename itself must refuse an existing target, since a file could appear after
    // the check above.
    if (copy_error == 0) {
        error = overwrite_ == Overwrite::always
                    ? (std::rename(partial.c_str(), path_.c_str()) == 0 ? 0 : errno)
                    : rename_without_replacing(partial, path_);
    }
    std::error_code ignored;
    // After a successful plain rename this name is already gone; after a failure this clears the
    // leftover copy.
    std::filesystem::remove(partial, ignored);
    // A failure on the source gets a plain message, so that the output's folder is not blamed for
    // it.
    if (copy_error != 0 && failed_on == made) {
        return "cannot write " + path_.string() + ": " + std::strerror(copy_error);
    }
    if (copy_error != 0) {
        return write_error_message(copy_error, path_);
    }
    if (error == EEXIST) {
        // Asked again for the usual wording; the file may have vanished since, hence the fallback
        // text.
        std::string exists = exists_problem();
        return exists.empty() ? path_.string() + " exists" : exists;
    }
    if (error != 0) {
        return write_error_message(error, path_);
    }
    return {};
}

}  // namespace tavo
