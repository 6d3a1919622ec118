#pragma once
// Host payload records: the JSON texts the host sends with its messages and gets back. Keys are
// the field names below, exactly as spelled, written in declaration order. Read them with
// parse_record<T>(text, &error) and write them with write_record(record) (platform/core/
// reflection.hpp): a missing key keeps the default, an unknown key is ignored, text that is not
// a JSON object fails, and so does a value of the wrong JSON type (a number or null where a text
// is expected, a text where a list is expected).
#include <string>
#include <string_view>
#include <vector>

#include "app/text_data.hpp"
#include "platform/core/reflection.hpp"

namespace tavo {

// What to build: photos or a video, the template archive and object, the song and its trim.
struct UserData {
    static constexpr std::string_view type_name = "Tavo.UserData";

    std::vector<std::string> imagesPath;  // one path: single photo; more: multi-photo transition
    std::string ParticleBundlePath;       // template archive file
    std::string PrefabName;               // object template inside it
    std::string SongPath;                 // empty: keep the template's own song
    std::string AudioStartTime;           // seconds, decimal text
    std::string AudioEndTime;
    std::string CurrentSize;  // size code "0".."3"
    std::string VideoPath;
    std::string videoStartPosition;  // milliseconds, decimal text
    std::string videoEndPosition;
    std::string IsVideo;  // "1": the user's video is the background

    static void describe(Describer<UserData>& describer);
};

struct MultipleImagesData {
    static constexpr std::string_view type_name = "Tavo.MultipleImagesData";

    std::vector<std::string> ImagesPath;  // display order
    std::string TransitionID;             // decimal index into the transition catalogue

    static void describe(Describer<MultipleImagesData>& describer);
};

struct FastTransitionImagesData {
    static constexpr std::string_view type_name = "Tavo.FastTransitionImagesData";

    std::vector<std::string> ImagesPath;
    std::string FastTransitionImageBundlePath;
    std::string FastTransitionImageBundlePrefabName;

    static void describe(Describer<FastTransitionImagesData>& describer);
};

struct EditableTextData {
    static constexpr std::string_view type_name = "Tavo.EditableTextData";

    TextData _myTextData_particle;  // the template's slots
    TextData _myTextData_Title;     // title texts

    static void describe(Describer<EditableTextData>& describer);
};

}  // namespace tavo
