/*
 * Gives a test a directory of its own for the life of one object: the constructor makes it under a
 * random name, the destructor deletes it.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace tavo::testing {

class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("tavo-files-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
        // Set outright, so the umask does not decide who may read the folder.
        std::filesystem::permissions(
            path_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                       std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                       std::filesystem::perms::others_exec);
    }
    ~TemporaryFolder() {
        std::error_code error;
        // Owner rights are added back first, since a test may have taken them away and removal
        // needs them. Errors go to `error`, as a throwing destructor would end the program.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(path_, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace tavo::testing
