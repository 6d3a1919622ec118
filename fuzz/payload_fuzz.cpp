// Host payloads as the host may send them: every JSON record and every "?" form, which must
// either read or say why, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "template/payload_forms.hpp"
#include "template/payloads.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (auto user = tavo::parse_record<tavo::UserData>(text, &error)) {
        tavo::parse_record<tavo::UserData>(tavo::write_record(*user));
    }
    tavo::parse_record<tavo::MultipleImagesData>(text, &error);
    tavo::parse_record<tavo::FastTransitionImagesData>(text, &error);
    if (auto texts = tavo::parse_record<tavo::EditableTextData>(text, &error)) {
        tavo::write_record(*texts);
    }
    tavo::parse_photo_list(text);
    tavo::parse_particle_request(text, &error);
    tavo::parse_video_effect_request(text, &error);
    tavo::parse_song_request(text, &error);
    tavo::parse_single_photo_request(text, &error);
    tavo::parse_video_request(text, &error);
    return 0;
}
