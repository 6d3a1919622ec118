// The "?" forms: how texts split into fields and what each form accepts.
#include "template/payload_forms.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tavo {
namespace {

TEST(PayloadForms, SplitKeepsEveryField) {
    const struct {
        const char* text;
        std::vector<std::string> fields;
    } cases[] = {
        {"", {""}},
        {"a.jpg", {"a.jpg"}},
        {"a.jpg?b.jpg", {"a.jpg", "b.jpg"}},
        {"?", {"", ""}},
        {"a??b", {"a", "", "b"}},
        {"a?", {"a", ""}},
        {"?a", {"", "a"}},
        {"/p/x y.jpg?/p/\xc3\xa9.png", {"/p/x y.jpg", "/p/\xc3\xa9.png"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(split_fields(test.text), test.fields);
    }
}

TEST(PayloadForms, PhotoListCountsEmptyFields) {
    EXPECT_FALSE(parse_photo_list("/p/a.jpg").several());
    EXPECT_EQ(parse_photo_list("/p/a.jpg?/p/b.jpg").paths,
              (std::vector<std::string>{"/p/a.jpg", "/p/b.jpg"}));
    // The trailing mark adds a second, empty path, and that already makes the list count as
    // several photos.
    EXPECT_TRUE(parse_photo_list("/p/a.jpg?").several());
}

// Each parser's result, shown as "field|field|..." so one table covers every form; a failure
// shows as "error: " and its message.
template <class T>
std::string shown(std::optional<T> (*parse)(std::string_view, std::string*),
                  std::function<std::string(const T&)> show, std::string_view text) {
    // Read only when the parser returns nothing, so a message accompanying a successful result
    // would go unseen.
    std::string error;
    std::optional<T> result = parse(text, &error);
    return result ? show(*result) : "error: " + error;
}

// T is spelled out in the call because the compiler can't deduce it from a lambda that still has
// to become a std::function.
std::string particle(std::string_view text) {
    return shown<ParticleRequest>(
        parse_particle_request,
        [](const ParticleRequest& r) {
            // A missing song and an empty one are different results: two fields leave the optional
            // unset, while a trailing "?" sets it to an empty text.
            return r.archive + "|" + r.object + "|" + (r.song ? "song=" + *r.song : "no song");
        },
        text);
}

std::string video_effect(std::string_view text) {
    return shown<VideoEffectRequest>(
        parse_video_effect_request,
        [](const VideoEffectRequest& r) { return r.archive + "|" + r.object; }, text);
}

std::string song(std::string_view text) {
    return shown<SongRequest>(
        parse_song_request,
        [](const SongRequest& r) {
            // Start and end are left out for an untimed song, since a path on its own gives them
            // no value to check.
            if (!r.timed) {
                return r.path + "|untimed";
            }
            // Shows each time twice, as the parsed number and as the text it came from.
            // std::to_string prints six decimals, so "12.5" appears as 12.500000 and then as 12.5,
            // and a parser that rewrote the original text would be caught.
            return r.path + "|" + std::to_string(r.start) + "|" + std::to_string(r.end) + "|" +
                   r.start_text + "|" + r.end_text;
        },
        text);
}

std::string single_photo(std::string_view text) {
    return shown<SinglePhotoRequest>(
        parse_single_photo_request,
        [](const SinglePhotoRequest& r) { return r.path + "|" + std::to_string(r.number); }, text);
}

// Unlike a song, a video has no untimed form: its start and end are required, so there is no flag
// to look at.
std::string video(std::string_view text) {
    return shown<VideoRequest>(
        parse_video_request,
        [](const VideoRequest& r) {
            return r.path + "|" + std::to_string(r.start) + "|" + std::to_string(r.end) + "|" +
                   r.start_text + "|" + r.end_text;
        },
        text);
}

// The field count is checked as well as the content: "/s/a.mp3?0?" has its three fields and fails
// on the empty end, not on the count. A number must use up its whole field, which rules out
// "12.5s", " 1" and "12,5". It must also fit its type: 1e60 is beyond a float's maximum of about
// 3.4e38, and 99999999999 is beyond an int's 2147483647 where int has 32 bits.
TEST(PayloadForms, EachFormChecksItsFieldsAndNumbers) {
    const struct {
        const char* name;
        std::function<std::string(std::string_view)> parse;
        const char* text;
        const char* expected;  // the result, or "error: " and words the message must hold
    } cases[] = {
        {"template with no song", particle, "/t/beat?Beat", "/t/beat|Beat|no song"},
        {"template with a song", particle, "/t/beat?Beat?/s/a.mp3", "/t/beat|Beat|song=/s/a.mp3"},
        {"an empty third field is an empty song", particle, "/t/beat?Beat?", "/t/beat|Beat|song="},
        {"an empty first field still counts", particle, "?Beat", "|Beat|no song"},
        {"template with one field", particle, "/t/beat", "error: 2 or 3 fields"},
        {"template with four fields", particle, "a?b?c?d", "error: got 4"},

        {"video effect", video_effect, "/e/glow?Glow", "/e/glow|Glow"},
        {"video effect with one field", video_effect, "/e/glow", "error: 2 fields"},
        {"video effect with a song", video_effect, "/e/glow?Glow?/s.mp3", "error: got 3"},

        {"song alone", song, "/s/a.mp3", "/s/a.mp3|untimed"},
        {"song with a trim", song, "/s/a.mp3?12.5?30", "/s/a.mp3|12.500000|30.000000|12.5|30"},
        {"song times with signs and exponents", song, "/s/a.mp3?+0.5?1e1",
         "/s/a.mp3|0.500000|10.000000|+0.5|1e1"},
        {"song with only a start", song, "/s/a.mp3?12.5", "error: 1 or 3 fields"},
        {"song start that is not a number", song, "/s/a.mp3?abc?30", "error: \"abc\""},
        {"song end with a comma fraction", song, "/s/a.mp3?0?12,5", "error: \"12,5\""},
        {"song start with trailing letters", song, "/s/a.mp3?12.5s?30", "error: \"12.5s\""},
        {"song start with a space", song, "/s/a.mp3? 1?30", "error: \" 1\""},
        {"song end left empty", song, "/s/a.mp3?0?", "error: song end"},
        {"song time not finite", song, "/s/a.mp3?nan?30", "error: \"nan\""},
        {"song time beyond a float", song, "/s/a.mp3?0?1e60", "error: \"1e60\""},

        {"photo and number", single_photo, "/p/a.jpg?0", "/p/a.jpg|0"},
        {"photo with a negative number", single_photo, "/p/a.jpg?-3", "/p/a.jpg|-3"},
        {"photo number with a fraction", single_photo, "/p/a.jpg?1.5", "error: \"1.5\""},
        {"photo number missing", single_photo, "/p/a.jpg?", "error: \"\""},
        {"photo number beyond an int", single_photo, "/p/a.jpg?99999999999",
         "error: \"99999999999\""},
        {"photo number with a doubled sign", single_photo, "/p/a.jpg?+-1", "error: \"+-1\""},
        {"photo without a number", single_photo, "/p/a.jpg", "error: 2 fields"},

        {"video with a trim", video, "/v/a.mp4?500.0?2500.0",
         "/v/a.mp4|500.000000|2500.000000|500.0|2500.0"},
        {"video times as whole numbers", video, "/v/a.mp4?0?90000",
         "/v/a.mp4|0.000000|90000.000000|0|90000"},
        {"video without times", video, "/v/a.mp4", "error: 3 fields"},
        {"video end that is not a number", video, "/v/a.mp4?500?end", "error: video end"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::string result = test.parse(test.text);
        std::string expected = test.expected;
        // rfind with position 0 can match only at the start, so it serves as a prefix test.
        if (expected.rfind("error: ", 0) == 0) {
            // Stops here if the parser accepted the text, because searching a successful result
            // for the error words would only add a confusing second failure.
            ASSERT_EQ(result.rfind("error: ", 0), 0u) << result;
            // Skips the seven characters of "error: " and looks for the rest anywhere in the
            // message, so "got 4" matches whatever the wording around it. Successful results are
            // compared in full.
            EXPECT_NE(result.find(expected.substr(7)), std::string::npos) << result;
        } else {
            EXPECT_EQ(result, expected);
        }
    }
}

}  // namespace
}  // namespace tavo
