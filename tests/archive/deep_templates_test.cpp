// A template of a hundred thousand objects in one parent chain is refused for its depth on every
// road that reads templates, without first walking the whole chain from every object (the ctest
// timeout of this binary is what a quadratic walk overruns).
#include <gtest/gtest.h>

#include <fstream>

#include "tests/archive/archive_fixture.hpp"
#include "tests/support/run_command.hpp"

namespace tavo::testing {
namespace {

// Builds one archive whose template has an over-deep parent chain and checks that every reader
// used here turns it down with the same words. The first test opens it through the library and
// loads asynchronously; the second gives the same entries to the pack, inspect and render
// commands, as a folder or as a zip. Both take their input from deep_entries(), so they judge
// identical bytes. A refusal also has to be tidy: nothing may appear in the scene and no output
// file may remain.
constexpr int chain_length = 100000;
constexpr const char* refusal = "nest deeper than 200";

std::map<std::string, std::vector<std::byte>> deep_entries() {
    std::map<std::string, std::vector<std::byte>> entries;
    entries["archive.json"] =
        bytes_of(R"({"format": 1, "templates": {"Deep": {"file": "templates/deep.json"}}})");
    entries["templates/deep.json"] = bytes_of(parent_chain(chain_length));
    return entries;
}

TEST_F(ArchiveTest, TemplateLoadRefusesALongParentChain) {
    AssetArchive& archive = library().open(write(deep_entries()));
    TemplateRequest loading = archive.load_template_async("Deep");
    finish(loading);
    // A failed load ends as a null template plus an error text, and both are read only once
    // finish() has returned.
    EXPECT_EQ(loading.get(), nullptr);
    EXPECT_NE(loading.error().find("entry 'templates/deep.json'"), std::string::npos)
        << loading.error();
    EXPECT_NE(loading.error().find(refusal), std::string::npos) << loading.error();
    EXPECT_TRUE(scene().roots().empty());
}

TEST_F(ArchiveTest, PackInspectAndRenderRefuseALongParentChain) {
    std::filesystem::path in = folder.path() / "in";
    // Pack reads a folder, so each entry name becomes a relative path; 'templates/deep.json' needs
    // its directory made before the file can be opened.
    for (const auto& [name, bytes] : deep_entries()) {
        std::filesystem::create_directories((in / name).parent_path());
        std::ofstream(in / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::string zip = write(deep_entries()).string();
    std::filesystem::path photo = folder.path() / "photo.png";
    std::vector<std::byte> picture = png_picture(8, 8, 0.9, 0.5, 0.2, 1);
    std::ofstream(photo, std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.data()),
               static_cast<std::streamsize>(picture.size()));
    std::string tavo = std::string(TAVO_BINARY_DIR) + "/tavo ";
    for (const std::string& arguments :
         {"pack " + in.string() + " " + (folder.path() / "packed.zip").string(), "inspect " + zip,
          "inspect --render " + zip + " Deep " + (folder.path() / "deep.png").string(),
          "render --template " + zip + " --photo " + photo.string() + " --data-dir " +
              (folder.path() / "data").string() + " -o " + (folder.path() / "deep.mp4").string()}) {
        // The redirect merges standard error into run.out, so the refusal is found whichever
        // stream carries it.
        CommandResult run = run_command(tavo + arguments + " 2>&1");
        EXPECT_EQ(run.exit_code, 1) << arguments << "\n" << run.out;
        EXPECT_NE(run.out.find(refusal), std::string::npos) << arguments << "\n" << run.out;
    }
    // These are the output paths given to the commands above; plain inspect is given none.
    for (const char* left : {"packed.zip", "deep.png", "deep.mp4"}) {
        EXPECT_FALSE(std::filesystem::exists(folder.path() / left)) << left;
    }
}

}  // namespace
}  // namespace tavo::testing
