// Stale temporary files: a sweep removes what nobody holds and what has stood unchanged long
// enough, only under names it is told are its own, and nothing a live process holds.
#include "platform/files/stale_files.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "tests/files/temporary_folder.hpp"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;
using namespace std::chrono_literals;

bool ours(const std::string& name) {
    return name.starts_with(".ours-");
}

// Dates a path one hour back, far beyond the 60 s that the sweeps here ask for, so no test has to
// wait. On a folder it changes the folder's own time and not that of the files inside.
void make_old(const fs::path& path) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - 1h);
}

fs::path write_file(const fs::path& path, const char* text = "half a video") {
    std::ofstream(path) << text;
    return path;
}

TEST(StaleFiles, OnlyOwnNamesLeftUnchangedAndUnheldAreRemoved) {
    TemporaryFolder folder;
    const fs::path& at = folder.path();
    const fs::path stale = write_file(at / ".ours-stale.partial");
    const fs::path held = write_file(at / ".ours-held.partial");
    const fs::path fresh = write_file(at / ".ours-fresh.partial");
    const fs::path foreign = write_file(at / ".theirs.partial");
    const fs::path stale_folder = at / ".ours-scratch";
    fs::create_directories(stale_folder / "inside");
    write_file(stale_folder / "inside" / "recording.mp4");
    const fs::path target = write_file(at / "video.mp4");
    const fs::path link = at / ".ours-link";
    fs::create_symlink(target, link);
    // Dating comes after the last write, as a write would make a path new again. `last_write_time`
    // follows links, so passing `link` would date `target`, which is listed itself.
    // `recording.mp4` keeps its new time, yet its folder is expected to go: the folder's own time
    // decides.
    for (const fs::path& path : {stale, held, foreign, stale_folder, target}) {
        make_old(path);
    }
    const FileHold hold = FileHold::open(held, false);
    ASSERT_TRUE(hold.held());

    const std::vector<fs::path> removed = remove_stale_files(at, ours, 60s);
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(stale_folder)) << "a folder goes with what is in it";
    EXPECT_TRUE(fs::exists(held)) << "held by a live writer";
    EXPECT_TRUE(fs::exists(fresh)) << "changed within the minute";
    EXPECT_TRUE(fs::exists(foreign)) << "not one of its names";
    EXPECT_TRUE(fs::is_symlink(link)) << "a link is never followed";
    EXPECT_TRUE(fs::exists(target));
}

TEST(StaleFiles, AHoldStaysWithTheFileWhenItIsRenamedAndEndsWithIt) {
    TemporaryFolder folder;
    const fs::path before = write_file(folder.path() / "growing");
    FileHold hold = FileHold::open(before, false);
    const fs::path after = folder.path() / ".ours-finished.partial";
    // The hold was taken under a name the sweep passes over, and the new name is one it would
    // take. With the age set as well, the hold is all that keeps the file.
    fs::rename(before, after);
    make_old(after);
    EXPECT_TRUE(remove_stale_files(folder.path(), ours, 60s).empty());
    EXPECT_TRUE(fs::exists(after));

    hold.release();
    EXPECT_EQ(remove_stale_files(folder.path(), ours, 60s), std::vector<fs::path>{after});
}

TEST(StaleFiles, AFileMadeAndHeldAtOnceIsCreatedEmpty) {
    TemporaryFolder folder;
    const fs::path made = folder.path() / ".ours-new.partial";
    // `true` lets the hold make the file; with `false`, as for `missing` below, an absent file
    // gives an object that holds nothing.
    const FileHold hold = FileHold::open(made, true);
    ASSERT_TRUE(hold.held());
    EXPECT_TRUE(fs::is_regular_file(made));
    EXPECT_EQ(fs::file_size(made), 0u);
    EXPECT_FALSE(FileHold::open(folder.path() / "missing", false).held());
}

// The writer is another process: while it lives its file stays; killed (as kill -9 does, with
// no chance to clean up), its file is stale at the next sweep.
TEST(StaleFiles, AFileOfAKilledProcessIsRemovedAndOfALiveOneKept) {
    TemporaryFolder folder;
    const fs::path left = write_file(folder.path() / ".ours-recording.partial");
    // Carries one byte from the writer once it has tried for its hold. The parent's `read` blocks
    // until then, so the first sweep cannot run before the hold is taken.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const FileHold hold = FileHold::open(left, false);
        const char held = hold.held() ? 'y' : 'n';
        if (write(ready[1], &held, 1) != 1) {
            // `_exit` ends the forked copy without running destructors or exit handlers, so it
            // does not go on as a second test run or delete the parent's folder.
            _exit(1);
        }
        pause();
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(held, 'y');
    make_old(left);
    EXPECT_TRUE(remove_stale_files(folder.path(), ours, 60s).empty());
    EXPECT_TRUE(fs::exists(left));

    kill(writer, SIGKILL);
    int status = 0;
    // `kill` only sends the signal; waiting makes sure that the process is gone, and its hold with
    // it, before the second sweep.
    waitpid(writer, &status, 0);
    EXPECT_EQ(remove_stale_files(folder.path(), ours, 60s), std::vector<fs::path>{left});
}

}  // namespace
}  // namespace tavo
