/*
 * Reads the '?' separated texts into typed requests. Each parser except the photo list splits the
 * text with split_fields, checks the field count before touching any field, converts the numbers,
 * and moves the strings into the result. The first thing that does not fit ends the parse through
 * fail, so a caller gets either a complete request or nothing plus one reason.
 */
#include "template/payload_forms.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tavo {

namespace {

// from_chars takes no leading '+'; the host may still write one.
std::string_view without_plus(std::string_view field) {
    // "+7" becomes "7". A lone "+", "+-3" and "++3" keep their sign, so from_chars refuses them;
    // stripping "+-3" would let it pass as -3.
    if (field.size() > 1 && field.front() == '+' && field[1] != '-' && field[1] != '+') {
        field.remove_prefix(1);
    }
    return field;
}

// T appears only in the return type, so callers have to name it. A null error pointer means the
// caller does not want the reason.
template <class T>
std::optional<T> fail(std::string* error, std::string message) {
    if (error) {
        *error = std::move(message);
    }
    return std::nullopt;
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

template <class Floating>
std::optional<Floating> parse_floating(std::string_view field) {
    field = without_plus(field);
    Floating value = 0;
    const char* end = field.data() + field.size();
    auto [stop, failure] = std::from_chars(field.data(), end, value, std::chars_format::general);
    // Stopping before the end refuses trailing text such as "12x" or "1,5". The finite check is
    // needed because from_chars also accepts "inf" and "nan". An empty field fails with an error
    // code.
    if (failure != std::errc() || stop != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string field_count_error(std::string_view form, const char* wanted, std::size_t got) {
    return std::string(form) + " takes " + wanted + " fields separated by '?', got " +
           std::to_string(got);
}

}  // namespace

std::vector<std::string> split_fields(std::string_view text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t mark = text.find('?', start);
        if (mark == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            return fields;
        }
        fields.emplace_back(text.substr(start, mark - start));
        // After a trailing mark start equals the text's length, which find and substr both accept,
        // so the last field comes out empty.
        start = mark + 1;
    }
}

// "3.5" is refused because reading stops at the '.', and a number too large for an int is refused
// through the error code.
std::optional<int> parse_whole_number(std::string_view field) {
    field = without_plus(field);
    int value = 0;
    const char* end = field.data() + field.size();
    auto [stop, failure] = std::from_chars(field.data(), end, value);
    if (failure != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parse_decimal_number(std::string_view field) {
    return parse_floating<double>(field);
}

PhotoList parse_photo_list(std::string_view text) {
    return {split_fields(text)};
}

std::optional<ParticleRequest> parse_particle_request(std::string_view text, std::string* error) {
    std::vector<std::string> fields = split_fields(text);
    if (fields.size() != 2 && fields.size() != 3) {
        return fail<ParticleRequest>(
            error, field_count_error("archive?object[?song]", "2 or 3", fields.size()));
    }
    // "a?b" leaves the song absent, while "a?b?" makes it present but empty, so callers can tell
    // the two apart.
    ParticleRequest request{std::move(fields[0]), std::move(fields[1]), std::nullopt};
    if (fields.size() == 3) {
        request.song = std::move(fields[2]);
    }
    return request;
}

std::optional<VideoEffectRequest> parse_video_effect_request(std::string_view text,
                                                             std::string* error) {
    std::vector<std::string> fields = split_fields(text);
    if (fields.size() != 2) {
        return fail<VideoEffectRequest>(error,
                                        field_count_error("archive?object", "2", fields.size()));
    }
    return VideoEffectRequest{std::move(fields[0]), std::move(fields[1])};
}

std::optional<SongRequest> parse_song_request(std::string_view text, std::string* error) {
    std::vector<std::string> fields = split_fields(text);
    // Two fields are refused: a start without an end is not a form of this payload.
    if (fields.size() != 1 && fields.size() != 3) {
        return fail<SongRequest>(error,
                                 field_count_error("song[?start?end]", "1 or 3", fields.size()));
    }
    SongRequest request;
    request.path = std::move(fields[0]);
    // A path alone keeps timed false and both times at 0, so timed is what separates "no trim
    // given" from a trim starting at 0.
    if (fields.size() == 1) {
        return request;
    }
    // Read as float, the type the times are kept in, so a value out of its range is refused.
    std::optional<float> start = parse_floating<float>(fields[1]);
    if (!start) {
        return fail<SongRequest>(error,
                                 "song start " + quoted(fields[1]) + " is not a number of seconds");
    }
    std::optional<float> end = parse_floating<float>(fields[2]);
    if (!end) {
        return fail<SongRequest>(error,
                                 "song end " + quoted(fields[2]) + " is not a number of seconds");
    }
    request.timed = true;
    request.start = *start;
    request.end = *end;
    // The texts are moved only now, because the error messages above still quote them.
    request.start_text = std::move(fields[1]);
    request.end_text = std::move(fields[2]);
    return request;
}

std::optional<SinglePhotoRequest> parse_single_photo_request(std::string_view text,
                                                             std::string* error) {
    std::vector<std::string> fields = split_fields(text);
    if (fields.size() != 2) {
        return fail<SinglePhotoRequest>(error,
                                        field_count_error("photo?number", "2", fields.size()));
    }
    // "p.jpg?+7" gives 7. The sign and range are left to the caller, so "-3" is accepted as well.
    std::optional<int> number = parse_whole_number(fields[1]);
    if (!number) {
        return fail<SinglePhotoRequest>(
            error, "photo number " + quoted(fields[1]) + " is not a whole number");
    }
    return SinglePhotoRequest{std::move(fields[0]), *number};
}

std::optional<VideoRequest> parse_video_request(std::string_view text, std::string* error) {
    std::vector<std::string> fields = split_fields(text);
    if (fields.size() != 3) {
        return fail<VideoRequest>(error, field_count_error("video?start?end", "3", fields.size()));
    }
    // Unlike song times these are read as double and count milliseconds, so "500.0" is half a
    // second.
    std::optional<double> start = parse_decimal_number(fields[1]);
    if (!start) {
        return fail<VideoRequest>(
            error, "video start " + quoted(fields[1]) + " is not a number of milliseconds");
    }
    std::optional<double> end = parse_decimal_number(fields[2]);
    if (!end) {
        return fail<VideoRequest>(
            error, "video end " + quoted(fields[2]) + " is not a number of milliseconds");
    }
    return VideoRequest{std::move(fields[0]), *start, *end, std::move(fields[1]),
                        std::move(fields[2])};
}

}  // namespace tavo
