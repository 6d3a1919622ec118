// `tavo pack` and `tavo inspect` through the real executable.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "tests/archive/archive_fixture.hpp"
#include "tests/support/run_command.hpp"

namespace tavo::testing {
namespace {

// Runs the built tavo executable through a shell and judges it by its exit code, its printed text
// and the files it leaves behind. The pack tests write a folder from entries held in memory, pack
// it, and either inspect the result or look for the reason of the refusal. Exit code 0 means
// success, 1 means the content was refused, and 2 means the command line itself was wrong. Each
// case works in its own temporary folder, so leftovers of one cannot hide or cause a failure in
// another.
struct Outcome {
    int code = -1;
    std::string out;
};

// Standard error is folded into the output, so tests can search one string for results and error
// messages alike.
Outcome run(const std::string& arguments) {
    CommandResult result = run_command(std::string(TAVO_BINARY_DIR "/tavo ") + arguments + " 2>&1");
    return {result.exit_code, result.out};
}

// Entry names may contain folders, which are created on the way. Each stream closes at the end of
// its turn of the loop, so the files are complete before a command reads them.
void write_folder(const std::filesystem::path& folder,
                  const std::map<std::string, std::vector<std::byte>>& entries) {
    for (const auto& [name, bytes] : entries) {
        std::filesystem::path file = folder / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
}

// A folder with system-free content: Holder is a test type, so the sample uses only Animator.
std::map<std::string, std::vector<std::byte>> folder_entries() {
    // The listing test depends on these values: two objects, a 3x2 picture, a clip of 2 seconds
    // with an event at 1. The controller names no default state, yet inspect is expected to report
    // Spin, its only state, as the default.
    std::map<std::string, std::vector<std::byte>> entries;
    entries["archive.json"] = bytes_of(R"({"format": 1,
        "templates": {"Spinner": {"file": "templates/spinner.json"}},
        "sprites": {"Red": {"file": "pictures/red.png"}},
        "clips": {"Spin": {"length": 2, "loop": true, "curves": [{"property": "rotation.z",
                           "keys": [[0, 0], [2, 360]]}], "events": [{"time": 1, "method": "Half"}]}},
        "controllers": {"Main": {"states": [{"name": "Spin", "clip": "Spin"}]}}})");
    entries["templates/spinner.json"] = bytes_of(R"({"objects": [{"id": 1, "name": "Spinner",
        "components": [{"type": "Animator", "fields": {"controller": {"$asset": "controller/Main"}}}]},
        {"name": "Arm", "parent": 1}]})");
    entries["pictures/red.png"] = png_picture(3, 2, 1, 0, 0, 1);
    return entries;
}

TEST(PackCommand, PacksAFolderThatInspectThenLists) {
    TemporaryFolder folder;
    write_folder(folder.path() / "in", folder_entries());
    // The "out" folder does not exist yet, so pack has to create it.
    std::filesystem::path out = folder.path() / "out" / "spinner.zip";
    Outcome packed = run("pack " + (folder.path() / "in").string() + " " + out.string());
    ASSERT_EQ(packed.code, 0) << packed.out;
    ASSERT_TRUE(std::filesystem::exists(out));
    Outcome listed = run("inspect " + out.string());
    ASSERT_EQ(listed.code, 0) << listed.out;
    for (const char* line : {"Spinner: 2 objects; components Animator", "Red: pictures/red.png 3x2",
                             "Spin: length 2s loop; 1 curves; events Half@1",
                             "Main: states Spin(Spin); default Spin"}) {
        EXPECT_NE(listed.out.find(line), std::string::npos) << line << " not in:\n" << listed.out;
    }
}

TEST(PackCommand, RefusesABadFolderNamingTheEntryAndLeavesNoFile) {
    struct Case {
        const char* name;
        const char* entry;
        const char* text;
        const char* message_holds;
    };
    const std::vector<Case> cases = {
        {"bad field", "templates/spinner.json",
         R"({"objects": [{"name": "S", "components": [{"type": "Animator",
             "fields": {"controller": 5}}]}]})",
         "field 'controller'"},
        {"unknown type", "templates/spinner.json",
         R"({"objects": [{"name": "S", "components": [{"type": "Nobody"}]}]})",
         "unknown component type"},
        {"manifest", "archive.json", "[1, 2", "entry 'archive.json'"},
        {"picture", "pictures/red.png", "\x89PNG\r\n\x1a\n0000IHDR broken", "pictures/red.png"},
    };
    for (const Case& each : cases) {
        TemporaryFolder folder;
        auto entries = folder_entries();
        // Replaces one entry of an otherwise good folder, so the refusal can come only from that
        // entry. The entries are built afresh for each case, which keeps one case's damage out of
        // the next.
        entries[each.entry] = bytes_of(each.text);
        write_folder(folder.path() / "in", entries);
        std::filesystem::path out = folder.path() / "spinner.zip";
        Outcome packed = run("pack " + (folder.path() / "in").string() + " " + out.string());
        EXPECT_EQ(packed.code, 1) << each.name << ": " << packed.out;
        EXPECT_NE(packed.out.find(each.message_holds), std::string::npos)
            << each.name << ": " << packed.out;
        EXPECT_NE(packed.out.find(each.entry), std::string::npos)
            << each.name << ": " << packed.out;
        EXPECT_EQ(packed.out.find(".partial"), std::string::npos)
            << "messages name the folder, not the temporary file: " << packed.out;
        // The output path lies right beside "in", so a finished zip or a temporary file left there
        // would show up in this list.
        std::vector<std::string> left;
        for (const auto& item : std::filesystem::directory_iterator(folder.path())) {
            left.push_back(item.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{"in"}) << each.name;
    }
}

// Sizes are checked from the folder listing before any file is read: sparse files far over the
// limits are refused at once, within a memory bound that reading even one of them would break.
TEST(PackCommand, RefusesFilesOverTheSizeLimitsWithoutReadingThem) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit a bound on address space";
#endif
#endif
    struct Case {
        const char* name;
        std::vector<std::uintmax_t> sizes;  // of the sparse files beside the manifest
        const char* message_holds;
    };
    // The first case breaks the limit for a single file: 4 GiB against 134217728 bytes, which is
    // 128 MiB. In the second each file has 120 MiB and passes that check, so only the sum of nine,
    // 1080 MiB, can be refused.
    const std::vector<Case> cases = {
        {"one file", {4ull << 30}, "over the limit of 134217728"},
        {"together", std::vector<std::uintmax_t>(9, 120ull << 20), "together exceed"},
    };
    for (const Case& each : cases) {
        TemporaryFolder folder;
        std::filesystem::path in = folder.path() / "in";
        write_folder(in, folder_entries());
        for (std::size_t i = 0; i < each.sizes.size(); ++i) {
            std::filesystem::path file = in / "sounds" / ("big" + std::to_string(i) + ".raw");
            std::filesystem::create_directories(file.parent_path());
            // Creates an empty file and closes it at once, since resize_file needs an existing
            // file. The braces matter: with parentheses this line would declare a new stream
            // called file.
            std::ofstream{file};
            std::filesystem::resize_file(file, each.sizes[i]);
        }
        std::filesystem::path out = folder.path() / "big.zip";
        // The limit is counted in KiB, so it allows about 1.9 GiB of address space, less than the
        // 4 GiB file. It is set in a bash of its own, which exec then replaces with tavo, so the
        // limit holds for tavo and not for the test process.
        CommandResult packed =
            run_command("bash -c 'ulimit -v 2000000; exec " TAVO_BINARY_DIR "/tavo pack " +
                        in.string() + " " + out.string() + "' 2>&1");
        EXPECT_EQ(packed.exit_code, 1) << each.name << ": " << packed.out;
        EXPECT_NE(packed.out.find(each.message_holds), std::string::npos)
            << each.name << ": " << packed.out;
        // The shared prefix matches whichever of the numbered files the message names.
        EXPECT_NE(packed.out.find("sounds/big"), std::string::npos)
            << each.name << ": " << packed.out;
        EXPECT_FALSE(std::filesystem::exists(out)) << each.name;
    }
}

TEST(PackCommand, BadUseExitsWithTwo) {
    // Arguments are missing, the size has a zero width, or the seconds are not a number. Nothing
    // here creates a, b or c, so bad usage has to be reported ahead of any trouble with the files.
    for (const char* arguments :
         {"pack", "pack onlyone", "inspect", "inspect --render a b",
          "inspect --render a b c --size 0x5", "inspect --render a b c --seconds x"}) {
        EXPECT_EQ(run(arguments).code, 2) << arguments;
    }
    TemporaryFolder folder;
    // This command line is well formed and the folder merely lacks its manifest, so the code is 1
    // and not 2.
    Outcome empty =
        run("pack " + folder.path().string() + " " + (folder.path() / "x.zip").string());
    EXPECT_EQ(empty.code, 1) << empty.out;
    EXPECT_NE(empty.out.find("archive.json"), std::string::npos) << empty.out;
}

TEST(InspectCommand, RendersATemplateToPng) {
    TemporaryFolder folder;
    // This archive is not made by the test; it must already be in the build folder when the test
    // runs.
    std::string archive = std::string(TAVO_BINARY_DIR) + "/archives/sample.zip";
    std::filesystem::path png = folder.path() / "card.png";
    Outcome drawn = run("inspect --render " + archive + " Card " + png.string() +
                        " --size 40x60 --seconds 0.2");
    EXPECT_EQ(drawn.code, 0) << drawn.out;
    EXPECT_TRUE(std::filesystem::exists(png));
    Outcome missing = run("inspect --render " + archive + " NoSuchTemplate " +
                          (folder.path() / "x.png").string());
    // An unknown template is a content failure: the message names it and no picture may be
    // written.
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.out.find("NoSuchTemplate"), std::string::npos) << missing.out;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "x.png"));
}

}  // namespace
}  // namespace tavo::testing
