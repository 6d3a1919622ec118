// Names reserved for writers: two writers never get the same name, however close together they
// choose, and a reservation takes away only what it made.
#include "platform/files/unique_name.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <thread>

#include "tests/files/temporary_folder.hpp"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

const std::string name = "Tavo Music-231226-011500.mp4";

// Sorted because `directory_iterator` gives entries in no set order, so that callers can compare
// whole lists.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(NameReservation, EachHeldNameIsTakenForTheNextAndTheFirstKeepsThePlainName) {
    TemporaryFolder folder;
    const fs::path gallery = folder.path() / "gallery";
    fs::create_directories(gallery);
    std::ofstream(gallery / "Tavo Music-231226-011500-2.mp4") << "earlier";
    // A name has to be free in both folders, and the file goes to the first one listed. `first`
    // gets the plain name; `second` finds that held and -2 in the gallery, so it gets -3; `third`
    // gets -4.
    NameReservation first({folder.path(), gallery}, name);
    NameReservation second({folder.path(), gallery}, name);
    NameReservation third({folder.path(), gallery}, name);
    EXPECT_EQ(first.path(), folder.path() / name);
    EXPECT_EQ(second.file_name(), "Tavo Music-231226-011500-3.mp4") << "-2 is in the gallery";
    EXPECT_EQ(third.file_name(), "Tavo Music-231226-011500-4.mp4");
    EXPECT_TRUE(fs::exists(temporary_path_for(second.path())));
}

TEST(NameReservation, ThreadsChoosingAtOnceGetDistinctNames) {
    TemporaryFolder folder;
    constexpr int writers = 16;
    // Made empty at full size beforehand, so each thread assigns to its own element and the vector
    // never grows under them; no lock is needed.
    std::vector<NameReservation> held(writers);
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i) {
        threads.emplace_back([&, i] { held[i] = NameReservation({folder.path()}, name); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<fs::path> paths;
    for (const NameReservation& each : held) {
        paths.insert(each.path());
    }
    // Sixteen writers need the plain name and the suffixes -2 to -16, so the highest number equals
    // the count of writers.
    EXPECT_EQ(paths.size(), static_cast<std::size_t>(writers));
    EXPECT_TRUE(paths.count(folder.path() / name));
    EXPECT_TRUE(paths.count(folder.path() / "Tavo Music-231226-011500-16.mp4"));
}

TEST(NameReservation, ReleaseRemovesOnlyTheUntouchedFileItMade) {
    TemporaryFolder folder;
    // Untouched: removed, and the name is free again.
    { NameReservation held({folder.path()}, name); }
    EXPECT_TRUE(names_in(folder.path()).empty());

    // Written and renamed into place by its writer: the video stays.
    {
        NameReservation held({folder.path()}, name);
        std::ofstream(temporary_path_for(held.path())) << "video";
        // The rename takes the temporary file away, so when the block ends `held` finds nothing of
        // its own to remove.
        fs::rename(temporary_path_for(held.path()), held.path());
    }
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{name});

    // Given up by its writer and since reserved by another: the other's reservation stays.
    NameReservation other;
    {
        NameReservation held({folder.path()}, "clip.mp4");
        // Removing the temporary file frees the name while `held` still lives, so `other` gets the
        // same path. When `held` ends, a file does stand at its temporary path, but another
        // reservation made it, and the path alone cannot tell the two apart.
        fs::remove(temporary_path_for(held.path()));
        other = NameReservation({folder.path()}, "clip.mp4");
        EXPECT_EQ(other.path(), held.path());
    }
    EXPECT_TRUE(fs::exists(temporary_path_for(other.path())));
}

TEST(NameReservation, AFolderThatCannotBeWrittenIsNamedInTheError) {
    TemporaryFolder folder;
    const fs::path missing = folder.path() / "missing";
    try {
        NameReservation held({missing}, name);
        FAIL() << "reserved " << held.path();
    } catch (const std::runtime_error& failure) {
        // The message gives the final path the writer asked for, not the temporary one, followed
        // by the system's text for a missing folder.
        EXPECT_EQ(std::string(failure.what()),
                  "cannot write " + (missing / name).string() + ": No such file or directory");
    }
}

}  // namespace
}  // namespace tavo
