#pragma once
// The records of a fast transition: the host's description of one, and what the export scene
// hands the exporter to rebuild it.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.hpp"
#include "platform/core/reflection.hpp"

namespace tavo {

// The host's description, read from JSON with the field names as keys.
struct transitionData {
    static constexpr std::string_view type_name = "Tavo.FastTransition.transitionData";

    std::vector<std::string> Images;   // full paths, in display order
    std::string TransitionPath;        // the transition's archive
    std::string TransitionPrefabName;  // its object template
    std::string Size = "0";            // "0" 9:16, "1" 4:5, "2" 1:1
    std::string SoundData;             // "path" or "path?start?end", seconds

    static void describe(Describer<transitionData>& describer);
};

// What a fast-transition export needs, handed over to the fast-transition exporter.
struct transitionDataExport {
    std::vector<Ref<Object>> Images;
    Ref<Object> TransitionBundle;
    std::string TransitionPrefabName;
    std::string Size;
    Ref<Object> AudioClip;
    float AudioStartTime = 0;
    float AudioEndTime = 0;
    float TotalVideoLength = 0;
};

}  // namespace tavo
