#pragma once
// Where the build puts the bundled sample media the end-to-end tests feed the binary.
#include <filesystem>
#include <string>

#include "platform/core/json.hpp"

namespace tavo::testing {

inline const std::filesystem::path build_folder = TAVO_BINARY_DIR;
inline const std::filesystem::path samples_folder = build_folder / "content/samples";

// One of the bundled sample photos, photo_1.png and on.
inline std::string sample_photo(int n) {
    return (samples_folder / ("photo_" + std::to_string(n) + ".png")).string();
}

// The user data of a load as the host sends it: the sample beat template over the first sample
// photo and the first two seconds of the sample song, at size code `size`.
inline Json sample_beat_load(const std::string& size) {
    return {{"imagesPath", {sample_photo(1)}},
            {"ParticleBundlePath", (build_folder / "archives/beats.zip").string()},
            {"PrefabName", "NeonPulse"},
            {"SongPath", (samples_folder / "song.wav").string()},
            {"AudioStartTime", "0"},
            {"AudioEndTime", "2"},
            {"CurrentSize", size},
            {"IsVideo", "0"}};
}

}  // namespace tavo::testing
