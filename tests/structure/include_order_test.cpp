// The folders include one way only: platform/ and host/ nothing of the system; each system
// folder only itself and the folders below it, in the order
// app < template < audiosync < {videobackground, fasttransition, slideshow} < preview < export,
// with cli/ above all. The three middle folders never include each other.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Rank of each folder; a folder may include those of a lower rank. `host` and `platform` share
// the floor: host/ may include platform/, and only cli/ may include host/.
const std::map<std::string, int> folder_rank = {
    {"platform", 0},       {"host", 0},      {"app", 1},
    {"template", 2},       {"audiosync", 3}, {"videobackground", 4},
    {"fasttransition", 4}, {"slideshow", 4}, {"preview", 5},
    {"export", 6},         {"cli", 7},
};

// The order of the checks matters: the special cases for the two floor folders come before the
// rank comparison, which alone would get `host` wrong. Both names must be keys of `folder_rank` if
// they reach the last line, since `at` throws on an unknown one.
bool may_include(const std::string& from, const std::string& to) {
    if (from == to || to == "platform") {
        return true;
    }
    if (from == "platform" || from == "host") {
        return false;
    }
    // `host` has rank 0, so by rank alone every folder from app up could include it.
    if (to == "host") {
        return from == "cli";
    }
    // Strictly lower, so folders of equal rank stay apart: fasttransition to slideshow is 4 < 4
    // and refused, preview to slideshow is 4 < 5 and allowed.
    return folder_rank.at(to) < folder_rank.at(from);
}

// Every include of a ranked folder that runs against the order, as "file -> included".
std::vector<std::string> upward_includes(const fs::path& root) {
    // Group 1 is the folder up to the first slash, group 2 the rest of the path. Includes in angle
    // brackets, quoted names without a folder and lines commented out with slashes do not match.
    static const std::regex include_line(R"(^\s*#\s*include\s*"([a-z_]+)/([^"]+)\")");
    std::vector<std::string> found;
    for (const auto& [folder, rank] : folder_rank) {
        // The trees made by the cases below hold a single folder, and iterating over a missing one
        // would throw.
        if (!fs::is_directory(root / folder)) {
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) {
                continue;
            }
            std::ifstream in(entry.path());
            std::string line;
            std::smatch match;
            while (std::getline(in, line)) {
                // The lookup in `folder_rank` comes before `may_include`, so an include of an
                // unranked folder such as tests/ is passed over instead of making `at` throw.
                if (std::regex_search(line, match, include_line) &&
                    folder_rank.contains(match[1].str()) && !may_include(folder, match[1].str())) {
                    // The path is taken relative to `root`, so the text does not depend on where
                    // the tree lies and a case can compare it whole.
                    found.push_back(fs::relative(entry.path(), root).string() + " -> " +
                                    match[1].str() + "/" + match[2].str());
                }
            }
        }
    }
    return found;
}

std::string listed(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "  " + line + "\n";
    }
    return text;
}

TEST(IncludeOrder, NoFolderOfTheTreeIncludesAFolderAboveIt) {
    std::vector<std::string> found = upward_includes(TAVO_SOURCE_DIR);
    EXPECT_TRUE(found.empty()) << "includes against the folder order:\n" << listed(found);
}

// `file` is relative to the made tree and has to start with a ranked folder, or the scan never
// opens it; `included` is the text between the quotes.
struct IncludeCase {
    const char* file;
    const char* included;
    bool allowed;
};

class IncludeOrderCase : public ::testing::TestWithParam<IncludeCase> {};

TEST_P(IncludeOrderCase, IsReportedExactlyWhenItRunsUpward) {
    const IncludeCase& each = GetParam();
    // A tree of its own: the cases run side by side.
    const fs::path root =
        fs::path(testing::TempDir()) / ("include_order_" + std::to_string(::getpid()));
    // A failed ASSERT below leaves the test before the last cleanup, and a later process may get
    // the same id; leftover files would add findings of their own.
    fs::remove_all(root);
    fs::create_directories((root / each.file).parent_path());
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // scan reads it. The indent and the trailing comment check that the pattern tolerates both.
    std::ofstream(root / each.file)
        << "#pragma once\n#include <vector>\n  #include \"" << each.included << "\"  // why\n";
    std::vector<std::string> found = upward_includes(root);
    if (each.allowed) {
        EXPECT_TRUE(found.empty()) << listed(found);
    } else {
        // ASSERT rather than EXPECT, as `found[0]` must not be read from an empty list.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0], std::string(each.file) + " -> " + each.included);
    }
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, IncludeOrderCase,
    ::testing::Values(IncludeCase{"template/loader.cpp", "preview/setting_controller.hpp", false},
                      IncludeCase{"template/loader.cpp", "audiosync/select_music.hpp", false},
                      IncludeCase{"app/state.hpp", "template/payloads.hpp", false},
                      IncludeCase{"audiosync/music.cpp", "preview/seekbar_manager.hpp", false},
                      IncludeCase{"fasttransition/a.cpp", "slideshow/b.hpp", false},
                      IncludeCase{"export/a.cpp", "cli/session.hpp", false},
                      IncludeCase{"platform/core/engine.cpp", "app/named_peer.hpp", false},
                      IncludeCase{"host/desktop_host.cpp", "app/android_host.hpp", false},
                      IncludeCase{"preview/a.cpp", "host/desktop_host.hpp", false},
                      IncludeCase{"audiosync/music.cpp", "template/loader_peers.hpp", true},
                      IncludeCase{"preview/a.cpp", "slideshow/b.hpp", true},
                      IncludeCase{"export/a.cpp", "fasttransition/b.hpp", true},
                      IncludeCase{"host/desktop_host.cpp", "platform/core/log.hpp", true},
                      IncludeCase{"cli/session.cpp", "host/desktop_host.hpp", true},
                      IncludeCase{"template/a.cpp", "template/b.hpp", true},
                      IncludeCase{"app/a.cpp", "tests/support/x.hpp", true}),
    [](const ::testing::TestParamInfo<IncludeCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here and needs each name to be
        // unique, so file and include both go in: the first case becomes
        // Refused_template_loader_cpp_preview_setting_controller_hpp.
        std::string name = std::string(info.param.allowed ? "Allowed_" : "Refused_") +
                           info.param.file + "_" + info.param.included;
        for (char& each : name) {
            if (!std::isalnum(static_cast<unsigned char>(each))) {
                each = '_';
            }
        }
        return name;
    });

}  // namespace
}  // namespace tavo
