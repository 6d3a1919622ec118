#pragma once
// The "?" forms of host payloads: a text split at every '?' into fields, where an empty field
// still counts. Each parser checks the number of fields of its form and the numbers in it, and
// returns nothing (with the reason in `error`) when the text does not fit. Paths are taken as
// received. Numbers are read the same way whatever the process locale: an optional sign, decimal
// digits and, for decimal numbers, a '.' fraction and an exponent; no spaces, no ',' fraction.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

std::vector<std::string> split_fields(std::string_view text);

// A whole field that is a whole number fitting an int, e.g. "0", "-3", "+7".
std::optional<int> parse_whole_number(std::string_view field);
// A whole field that is a finite decimal number, e.g. "12.5", "-0.25", "1e3", "30".
std::optional<double> parse_decimal_number(std::string_view field);

// path?path?... (ChangeImages): one field is a single photo, more are a multi-photo transition.
struct PhotoList {
    std::vector<std::string> paths;
    bool several() const { return paths.size() > 1; }
};
// Never fails: an empty text is one empty path.
PhotoList parse_photo_list(std::string_view text);

// archive?object[?song] (LoadParticle).
struct ParticleRequest {
    std::string archive;
    std::string object;
    std::optional<std::string> song;  // present (possibly empty) with three fields
};
std::optional<ParticleRequest> parse_particle_request(std::string_view text,
                                                      std::string* error = nullptr);

// archive?object (LoadVideoEffect).
struct VideoEffectRequest {
    std::string archive;
    std::string object;
};
std::optional<VideoEffectRequest> parse_video_effect_request(std::string_view text,
                                                             std::string* error = nullptr);

// song or song?start?end, times in seconds. The times are also kept as received, for the user
// data that records them.
struct SongRequest {
    std::string path;
    bool timed = false;  // start and end were given
    float start = 0;
    float end = 0;
    std::string start_text;
    std::string end_text;
};
std::optional<SongRequest> parse_song_request(std::string_view text, std::string* error = nullptr);

// photo?number (LoadSinglePhotoWithBundle): the number must be a whole number.
struct SinglePhotoRequest {
    std::string path;
    int number = 0;
};
std::optional<SinglePhotoRequest> parse_single_photo_request(std::string_view text,
                                                             std::string* error = nullptr);

// video?start?end, times in milliseconds ("500.0" is fine), also kept as received.
struct VideoRequest {
    std::string path;
    double start = 0;
    double end = 0;
    std::string start_text;
    std::string end_text;
};
std::optional<VideoRequest> parse_video_request(std::string_view text,
                                                std::string* error = nullptr);

}  // namespace tavo
