// Writing files so that a failure says what happened: a full disk named by its mount point,
// copies that check every write, renames that never replace a file.
#include "platform/files/file_writing.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <random>

#include "tests/files/temporary_folder.hpp"
#include "tests/support/small_disk.hpp"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using testing::SmallDisk;
using testing::TemporaryFolder;

// Reads the file to its end; a file that cannot be opened gives an empty string.
std::string read(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FileWriting, AFullDiskIsNamedByItsMountPointAndTheFileBeingWritten) {
    TemporaryFolder folder;
    SmallDisk disk(folder.path() / "small", 64 * 1024);
    // The small disk may not be available to this process, and then the test is skipped, not
    // failed.
    if (!disk.skip_reason().empty()) {
        GTEST_SKIP() << disk.skip_reason();
    }
    fs::create_directories(disk.path() / "videos");
    // The mount point is compared in its resolved form, free of symbolic links.
    const fs::path mount = fs::canonical(disk.path());
    EXPECT_EQ(mount_point_of(disk.path() / "videos" / "a.mp4"), mount);
    EXPECT_EQ(mount_point_of(disk.path() / "not" / "yet" / "a.mp4"), mount)
        << "a folder still to be made is on the mount of the nearest one there";
    EXPECT_EQ(mount_point_of("/a.mp4"), "/");

    const fs::path video = disk.path() / "videos" / "a.mp4";
    // A full disk gets its own wording with the mount point; another error, such as EACCES, names
    // the file and adds the system's text.
    EXPECT_EQ(write_error_message(ENOSPC, video),
              "no space left on " + mount.string() + " writing " + video.string());
    EXPECT_EQ(write_error_message(EACCES, video),
              "cannot write " + video.string() + ": Permission denied");
}

TEST(FileWriting, ACopyReportsTheErrorOfTheFileItBelongsTo) {
    TemporaryFolder folder;
    SmallDisk disk(folder.path() / "small", 64 * 1024);
    if (!disk.skip_reason().empty()) {
        GTEST_SKIP() << disk.skip_reason();
    }
    const fs::path big = folder.path() / "big.bin";
    {
        // The block closes the stream, which flushes the bytes before the file is copied.
        std::ofstream out(big, std::ios::binary);
        // A fixed seed gives the same bytes on each run.
        std::mt19937 random(3);
        // 256 KiB, four times the 64 KiB the disk is made with, so the copy must run out of space.
        for (int i = 0; i < 256 * 1024; ++i) {
            out.put(static_cast<char>(random()));
        }
    }
    std::ofstream(folder.path() / "small.txt") << "a few bytes";
    // Set by a failed copy to the side at fault: the target when the disk is full, the source when
    // it is missing.
    fs::path failed_on;

    EXPECT_EQ(copy_file_contents(folder.path() / "small.txt", disk.path() / "copy.txt", failed_on),
              0);
    EXPECT_EQ(read(disk.path() / "copy.txt"), "a few bytes");

    EXPECT_EQ(copy_file_contents(big, disk.path() / "big.bin", failed_on), ENOSPC);
    EXPECT_EQ(failed_on, disk.path() / "big.bin");

    EXPECT_EQ(copy_file_contents(folder.path() / "gone.bin", disk.path() / "gone.bin", failed_on),
              ENOENT);
    EXPECT_EQ(failed_on, folder.path() / "gone.bin");
    EXPECT_FALSE(fs::exists(disk.path() / "gone.bin")) << "nothing made for a missing source";
}

TEST(FileWriting, ARenameNeverReplacesAnExistingFile) {
    TemporaryFolder folder;
    std::ofstream(folder.path() / "new.mp4") << "new";
    std::ofstream(folder.path() / "earlier.mp4") << "earlier";
    EXPECT_EQ(rename_without_replacing(folder.path() / "new.mp4", folder.path() / "earlier.mp4"),
              EEXIST);
    EXPECT_EQ(read(folder.path() / "earlier.mp4"), "earlier");
    // The refused rename must have left new.mp4 in place, since the same source is now moved to a
    // free name.
    EXPECT_EQ(rename_without_replacing(folder.path() / "new.mp4", folder.path() / "free.mp4"), 0);
    EXPECT_EQ(read(folder.path() / "free.mp4"), "new");
    EXPECT_FALSE(fs::exists(folder.path() / "new.mp4"));
}

}  // namespace
}  // namespace tavo
