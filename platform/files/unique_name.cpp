/*
 * Picks file names not yet in use and claims one by creating its temporary file. The plain lookup
 * and the reservation walk the same numbered candidates and put them to the same test. The
 * reservation then creates the temporary file with O_EXCL, which settles a race between writers,
 * and looks for the final file once more. Path and descriptor travel together on a move, because
 * release() needs both to decide whether the temporary file is still its own.
 */
#include "platform/files/unique_name.hpp"

#include "platform/files/file_writing.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace tavo {

std::filesystem::path temporary_path_for(const std::filesystem::path& final_path) {
    // /a/photo.jpg gives /a/.photo.jpg.partial: staying in the same folder lets the later rename
    // replace a copy.
    return final_path.parent_path() / ("." + final_path.filename().string() + ".partial");
}

namespace {

bool taken(const std::vector<std::filesystem::path>& folders, const std::string& name) {
    for (const std::filesystem::path& folder : folders) {
        if (folder.empty()) {
            continue;
        }
        std::error_code ignored;
        // A path that cannot be examined counts as free here; the reservation meets the trouble
        // when it tries to create the file.
        if (std::filesystem::exists(folder / name, ignored) ||
            std::filesystem::exists(temporary_path_for(folder / name), ignored)) {
            return true;
        }
    }
    return false;
}

// `name`, then "<stem>-2<extension>", "<stem>-3<extension>"...
std::string candidate(const std::string& name, int n) {
    if (n < 2) {
        return name;
    }
    // Only the last extension is split off: archive.tar.gz with n = 2 becomes archive.tar-2.gz.
    std::filesystem::path plain(name);
    return plain.stem().string() + "-" + std::to_string(n) + plain.extension().string();
}

}  // namespace

std::string unique_file_name(const std::vector<std::filesystem::path>& folders,
                             const std::string& name) {
    for (int n = 1;; ++n) {
        if (!taken(folders, candidate(name, n))) {
            return candidate(name, n);
        }
    }
}

NameReservation::NameReservation(const std::vector<std::filesystem::path>& folders,
                                 const std::string& name) {
    const std::filesystem::path folder = folders.empty() ? std::filesystem::path() : folders[0];
    for (int n = 1;; ++n) {
        const std::string chosen = candidate(name, n);
        if (taken(folders, chosen)) {
            continue;
        }
        const std::filesystem::path final_path = folder / chosen;
        const std::filesystem::path temporary = temporary_path_for(final_path);
        const int descriptor =
            open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            if (errno == EEXIST) {
                continue;  // another writer chose it a moment ago
            }
            // Other failures, such as a missing folder, would meet the next numbers as well, so
            // trying on could loop forever.
            throw std::runtime_error(write_error_message(errno, final_path));
        }
        path_ = final_path;
        file_ = FileHold(descriptor);
        std::error_code ignored;
        if (!std::filesystem::exists(final_path, ignored)) {
            return;
        }
        // Its writer finished between the check and the reservation.
        release();
    }
}

NameReservation::NameReservation(NameReservation&& other) noexcept
    : path_(std::exchange(other.path_, {})), file_(std::move(other.file_)) {}

NameReservation& NameReservation::operator=(NameReservation&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::exchange(other.path_, {});
        file_ = std::move(other.file_);
    }
    return *this;
}

NameReservation::~NameReservation() {
    release();
}

void NameReservation::release() {
    if (path_.empty()) {
        return;
    }
    const std::filesystem::path temporary = temporary_path_for(path_);
    struct stat named {};
    struct stat made {};
    // The descriptor must still be open here. After a rename or removal by the writer the
    // temporary name no longer leads to this file, and a size above zero means data was written;
    // in those cases nothing is deleted.
    if (stat(temporary.c_str(), &named) == 0 && fstat(file_.descriptor(), &made) == 0 &&
        named.st_dev == made.st_dev && named.st_ino == made.st_ino && named.st_size == 0) {
        unlink(temporary.c_str());
    }
    file_.release();
    path_.clear();
}

}  // namespace tavo
