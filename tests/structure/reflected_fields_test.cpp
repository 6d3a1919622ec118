// Scenes, templates, archives and host payloads address stored fields by name and in order:
// every reflected type keeps its fields and host methods exactly as the checked-in table lists
// them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/structure/reflected_listing.hpp"

namespace tavo {
namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ReflectedTypes, StoredFieldOrderOfEveryReflectedTypeIsUnchanged) {
    const std::string listing = structure::reflected_listing();
    // The current listing sits in the build folder, for a diff against the table.
    const std::string written = std::string(TAVO_BINARY_DIR) + "/reflected_fields.txt";
    std::ofstream(written) << listing;
    const std::string expected =
        read_text(std::string(TAVO_SOURCE_DIR) + "/tests/structure/reflected_fields.txt");
    ASSERT_FALSE(expected.empty()) << "the table tests/structure/reflected_fields.txt is missing";
    EXPECT_TRUE(listing == expected)
        << "the reflected types differ from tests/structure/reflected_fields.txt; compare "
        << written;
}

}  // namespace
}  // namespace tavo
