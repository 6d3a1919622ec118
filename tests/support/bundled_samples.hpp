#pragma once
// Where the build puts the bundled sample media the end-to-end tests feed the binary.
#include <filesystem>
#include <string>

namespace tavo::testing {

inline const std::filesystem::path build_folder = TAVO_BINARY_DIR;
inline const std::filesystem::path samples_folder = build_folder / "content/samples";

// One of the bundled sample photos, photo_1.png and on.
inline std::string sample_photo(int n) {
    return (samples_folder / ("photo_" + std::to_string(n) + ".png")).string();
}

}  // namespace tavo::testing
