/*
 * Guards temporary files with advisory flock locks and sweeps away those left without a holder. A
 * FileHold keeps a descriptor open with a shared lock on it, so several holders can coexist, while
 * the sweep asks for an exclusive lock that any one of them denies. The sweep first lists the
 * accepted names, then filters them by type, owner and age, and last locks and rechecks an entry
 * before removing it. What it cannot examine or lock stays in place.
 */
#include "platform/files/stale_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <utility>

namespace tavo {

FileHold::FileHold(int descriptor) : descriptor_(descriptor) {
    if (descriptor_ >= 0) {
        // A sweep holding its own exclusive lock is removing a stale file: no reason to wait.
        flock(descriptor_, LOCK_SH | LOCK_NB);
    }
}

FileHold FileHold::open(const std::filesystem::path& path, bool create) {
    // Read access is enough for flock and also works on folders; O_NONBLOCK keeps a named pipe at
    // this path from stalling the open.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0);
    return FileHold(::open(path.c_str(), flags, 0666));
}

FileHold::FileHold(FileHold&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

FileHold& FileHold::operator=(FileHold&& other) noexcept {
    // Without this check, moving a hold onto itself would close its own file.
    if (this != &other) {
        release();
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

FileHold::~FileHold() {
    release();
}

void FileHold::release() {
    if (descriptor_ >= 0) {
        close(descriptor_);  // the lock goes with the last descriptor of the open file
        descriptor_ = -1;
    }
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `entry` was removed: it is still the file that was looked at, and nobody holds it.
bool remove_unheld(const std::filesystem::path& entry, const struct stat& seen) {
    const bool folder = S_ISDIR(seen.st_mode);
    const int descriptor = ::open(
        entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (folder ? O_DIRECTORY : 0));
    if (descriptor < 0) {
        return false;
    }
    struct stat opened {};
    struct stat now {};
    bool removed = false;
    // The lock comes before the comparison, so the name is checked while no holder is left. Both
    // the opened file and the one now under the name must match the earlier look; an entry
    // replaced meanwhile is kept.
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0 && fstat(descriptor, &opened) == 0 &&
        lstat(entry.c_str(), &now) == 0 && same_file(opened, seen) && same_file(now, seen)) {
        std::error_code failed;
        if (folder) {
            // A folder that could be deleted only in part sets the error and is not reported as
            // removed.
            removed = std::filesystem::remove_all(entry, failed) > 0 && !failed;
        } else {
            removed = unlink(entry.c_str()) == 0;
        }
    }
    close(descriptor);
    return removed;
}

}  // namespace

std::vector<std::filesystem::path> remove_stale_files(
    const std::filesystem::path& folder, const std::function<bool(const std::string& name)>& ours,
    std::chrono::seconds unchanged_for) {
    // Looked at after the listing, so that removing does not disturb it.
    std::vector<std::filesystem::path> named;
    std::error_code failed;
    for (std::filesystem::directory_iterator entries(folder, failed), end;
         !failed && entries != end; entries.increment(failed)) {
        if (ours(entries->path().filename().string())) {
            named.push_back(entries->path());
        }
    }
    std::vector<std::filesystem::path> removed;
    const auto now = std::chrono::system_clock::now();
    for (const std::filesystem::path& entry : named) {
        struct stat seen {};
        if (lstat(entry.c_str(), &seen) != 0 ||
            (!S_ISREG(seen.st_mode) && !S_ISDIR(seen.st_mode)) || seen.st_uid != geteuid()) {
            continue;
        }
        const auto changed = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(seen.st_mtim.tv_sec) +
                std::chrono::nanoseconds(seen.st_mtim.tv_nsec)));
        // With a limit of 3600 seconds, an entry changed 600 seconds ago stays. A time in the
        // future gives a negative age and stays too.
        if (now - changed < unchanged_for) {
            continue;
        }
        if (remove_unheld(entry, seen)) {
            removed.push_back(entry);
        }
    }
    return removed;
}

}  // namespace tavo
