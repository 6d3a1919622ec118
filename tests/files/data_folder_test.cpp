/*
 * Checks how the program finds and prepares the folder for its data: which paths count as an
 * existing file, how a root is created or refused, and where the default root lies. The first
 * tests work on real files inside a temporary folder. The default root follows environment
 * variables, which belong to the whole process, so a scoped helper sets them for one case and
 * restores them before the next.
 */
#include "platform/files/data_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "tests/files/temporary_folder.hpp"

namespace tavo {
namespace {

using testing::TemporaryFolder;

TEST(FileExists, OnlyReachableRegularFilesCount) {
    TemporaryFolder folder;
    const auto file = folder.path() / "file.txt";
    std::ofstream(file) << "x";
    std::filesystem::create_directory(folder.path() / "sub");
    std::filesystem::create_symlink(file, folder.path() / "link");
    // The target is not created, so the link itself exists while nothing stands behind it.
    std::filesystem::create_symlink(folder.path() / "gone", folder.path() / "dangling");

    struct Case {
        std::filesystem::path path;
        bool exists;
    };
    const std::vector<Case> cases = {
        {file, true},
        {folder.path() / "link", true},
        {folder.path() / "dangling", false},
        {folder.path() / "sub", false},
        {folder.path() / "missing.txt", false},
        {file / "below a file", false},
        {"", false},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(file_exists(entry.path), entry.exists) << entry.path;
    }
}

TEST(DataFolder, CreatesMissingFoldersAndKeepsExistingOnes) {
    TemporaryFolder folder;
    // None of the three levels exists yet, so the constructor has to make them all.
    const auto root = folder.path() / "a" / "b" / "tavo";
    DataFolder created(root);
    EXPECT_TRUE(std::filesystem::is_directory(root));
    EXPECT_EQ(created.root(), root);
    EXPECT_EQ(created.preference_file().parent_path(), root);

    std::ofstream(root / "keep.txt") << "kept";
    DataFolder again(root);
    EXPECT_TRUE(file_exists(root / "keep.txt"));
}

TEST(DataFolder, RefusesPathsThatCannotBeAFolder) {
    TemporaryFolder folder;
    const auto file = folder.path() / "plain";
    std::ofstream(file) << "user data";
    struct Case {
        std::filesystem::path path;
        // Text that must occur somewhere in the error; for a path below a file it is the path
        // itself.
        std::string message;
    };
    const std::vector<Case> cases = {
        {file, "not a folder"},
        {file / "below", (file / "below").string()},
        {"", "no path given"},
    };
    for (const auto& entry : cases) {
        try {
            DataFolder refused(entry.path);
            ADD_FAILURE() << "accepted " << entry.path;
        } catch (const DataFolderError& error) {
            EXPECT_NE(std::string(error.what()).find(entry.message), std::string::npos)
                << error.what();
        }
    }
    EXPECT_TRUE(file_exists(file));  // the file in the way is left alone
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // Copied into a string, because the pointer from getenv may not survive the setenv below.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        // Null removes the variable, which differs from setting it to an empty text.
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Not copied, so the name must outlive this object; the literals used here do.
    const char* name_;
    // Holds nothing when the variable was not set, so that the destructor unsets it again.
    std::optional<std::string> old_;
};

TEST(DataFolder, DefaultRootFollowsTheDesktopConventions) {
    struct Case {
        const char* data_home;
        const char* home;
        std::filesystem::path expected;
    };
    // An empty XDG_DATA_HOME counts as unset: both fall back to .local/share below HOME, and
    // without HOME the root lies in the current folder.
    const std::vector<Case> cases = {
        {"/x/data", "/home/u", "/x/data/tavo"},
        {"", "/home/u", "/home/u/.local/share/tavo"},
        {nullptr, "/home/u", "/home/u/.local/share/tavo"},
        {nullptr, nullptr, std::filesystem::current_path() / "tavo-data"},
    };
    for (const auto& entry : cases) {
        ScopedVariable data_home("XDG_DATA_HOME", entry.data_home);
        ScopedVariable home("HOME", entry.home);
        EXPECT_EQ(DataFolder::default_root(), entry.expected);
    }
}

}  // namespace
}  // namespace tavo
