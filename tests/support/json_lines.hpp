#pragma once
// Reading back what a `tavo` run wrote: standard output as JSON lines, and a whole text file.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/json.hpp"

namespace tavo::testing {

// One JSON value per line; a line that is not JSON becomes a discarded value.
inline std::vector<Json> json_lines(const std::string& text) {
    std::vector<Json> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        values.push_back(Json::parse(line, nullptr, false));
    }
    return values;
}

inline std::string file_text(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace tavo::testing
