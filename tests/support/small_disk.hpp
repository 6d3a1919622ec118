#pragma once
// A small disk for a test that fills one: a tmpfs of a few kilobytes mounted on a folder and
// unmounted with everything on it. Mounting needs root; without it skip_reason() says why.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace tavo::testing {

class SmallDisk {
  public:
    SmallDisk(const std::filesystem::path& at, std::size_t bytes) : path_(at) {
        std::filesystem::create_directories(path_);
        const std::string size = "size=" + std::to_string(bytes);
        if (mount("tavo-small-disk", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) ==
            0) {
            mounted_ = true;
        } else {
            skip_reason_ = "a full disk needs a small tmpfs, and mounting one failed (" +
                           std::string(std::strerror(errno)) + "); run the tests as root";
        }
    }
    ~SmallDisk() {
        if (mounted_) {
            umount2(path_.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty when the disk is mounted.
    const std::string& skip_reason() const { return skip_reason_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string skip_reason_;
};

}  // namespace tavo::testing
