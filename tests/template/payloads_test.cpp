// Host payload records through the JSON rules: what a text reads as, what a record writes as.
#include "template/payloads.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tavo {
namespace {

// Reads a text as a record and writes the record back; the error text when it does not read.
struct Outcome {
    // Stays false when the parse gives no record, and text then holds the error instead of JSON.
    bool read = false;
    std::string text;  // written record, or the error
};

// One string serves both results: parse_record fills it with the error when it fails, and on
// success the written record replaces whatever was there. A failed case can therefore be printed
// without asking which kind of text it is.
template <class T>
Outcome reread(std::string_view text) {
    Outcome outcome;
    std::optional<T> record = parse_record<T>(text, &outcome.text);
    if (record) {
        outcome.read = true;
        outcome.text = write_record(*record);
    }
    return outcome;
}

// One row of the table. The pointers are borrowed, so they must refer to literals or to strings
// that outlive the table, as empty_user_data does.
struct ReadCase {
    const char* name;
    // Erases the record type, so rows for UserData, MultipleImagesData and the other records can
    // share one table.
    std::function<Outcome(std::string_view)> reread;
    const char* text;
    bool reads;
    const char* expected;  // the written record, or words the error must hold
};

// What a UserData with nothing set writes as. Tests compare it character by character, so key
// order and spelling count: a field that is added, renamed or moved in the record must change here
// too. It lives at namespace scope because table rows keep its c_str().
const std::string empty_user_data =
    R"({"imagesPath":[],"ParticleBundlePath":"","PrefabName":"","SongPath":"",)"
    R"("AudioStartTime":"","AudioEndTime":"","CurrentSize":"","VideoPath":"",)"
    R"("videoStartPosition":"","videoEndPosition":"","IsVideo":""})";

// Reading is lenient about keys and strict about values. A missing or unknown key, or one in the
// wrong case, still gives a record, while a value of the wrong type rejects the whole text.
// Writing gives the record's own field order whatever the input order was: the first case has
// IsVideo first in its input and last in its output.
TEST(PayloadJson, ReadsByTheRules) {
    const ReadCase cases[] = {
        {"user data without a song path keeps the template's song", reread<UserData>,
         R"({"IsVideo":"0","imagesPath":["/p/a.jpg"],"CurrentSize":"2",)"
         R"("ParticleBundlePath":"/t/beat","PrefabName":"Beat"})",
         true,
         R"({"imagesPath":["/p/a.jpg"],"ParticleBundlePath":"/t/beat","PrefabName":"Beat",)"
         R"("SongPath":"","AudioStartTime":"","AudioEndTime":"","CurrentSize":"2",)"
         R"("VideoPath":"","videoStartPosition":"","videoEndPosition":"","IsVideo":"0"})"},
        {"an empty object reads as all defaults", reread<UserData>, "{}", true,
         empty_user_data.c_str()},
        {"unknown keys are ignored", reread<UserData>,
         R"({"Extra":5,"imagesPath":[],"Nested":{"SongPath":"x"},"SongPath":"/s.mp3"})", true,
         R"({"imagesPath":[],"ParticleBundlePath":"","PrefabName":"","SongPath":"/s.mp3",)"
         R"("AudioStartTime":"","AudioEndTime":"","CurrentSize":"","VideoPath":"",)"
         R"("videoStartPosition":"","videoEndPosition":"","IsVideo":""})"},
        {"keys are spelled exactly", reread<UserData>, R"({"songpath":"/s.mp3","ISVIDEO":"1"})",
         true, empty_user_data.c_str()},
        {"paths keep their characters", reread<MultipleImagesData>,
         R"({"ImagesPath":["/p/\u00e9t\u00e9 1.jpg","/p/b?.png"],"TransitionID":"3"})", true,
         "{\"ImagesPath\":[\"/p/\xc3\xa9t\xc3\xa9 1.jpg\",\"/p/b?.png\"],\"TransitionID\":\"3\"}"},
        {"fast-transition photos", reread<FastTransitionImagesData>,
         R"({"FastTransitionImageBundlePrefabName":"Flip","ImagesPath":["a"]})", true,
         R"({"ImagesPath":["a"],"FastTransitionImageBundlePath":"",)"
         R"("FastTransitionImageBundlePrefabName":"Flip"})"},
        {"a nested record missing its keys takes its defaults", reread<EditableTextData>,
         R"({"_myTextData_particle":{"data":["Anna"]}})", true,
         R"({"_myTextData_particle":{"Bdate":"","Bmonth":"","data":["Anna"]},)"
         R"("_myTextData_Title":{"Bdate":"","Bmonth":"","data":[]}})"},

        {"text that is not JSON", reread<UserData>, R"({"imagesPath":["a")", false, "parse"},
        {"an empty text", reread<UserData>, "", false, "parse"},
        {"text after the object", reread<UserData>, R"({"SongPath":"a"} x)", false, "parse"},
        {"JSON that is not an object", reread<UserData>, R"(["a.jpg"])", false, "object"},
        {"a number where a text belongs", reread<UserData>, R"({"AudioStartTime":12.5})", false,
         "AudioStartTime"},
        {"null where a text belongs", reread<UserData>, R"({"SongPath":null})", false, "SongPath"},
        {"a text where a list belongs", reread<UserData>, R"({"imagesPath":"/p/a.jpg"})", false,
         "imagesPath"},
        {"a number inside a list of texts", reread<MultipleImagesData>, R"({"ImagesPath":["a",2]})",
         false, "ImagesPath"},
        {"a nested record that is not an object", reread<EditableTextData>,
         R"({"_myTextData_Title":["Anna"]})", false, "_myTextData_Title"},
        {"a bad value deep in a nested record", reread<EditableTextData>,
         R"({"_myTextData_particle":{"data":[true]}})", false, "_myTextData_particle"},
    };
    for (const ReadCase& test : cases) {
        SCOPED_TRACE(test.name);
        Outcome outcome = test.reread(test.text);
        // Ends the whole test at the first row whose outcome is the wrong way round, because
        // expected would then be compared with the wrong kind of text. The streamed text shows the
        // error or the unexpected record.
        ASSERT_EQ(outcome.read, test.reads) << outcome.text;
        if (test.reads) {
            EXPECT_EQ(outcome.text, test.expected);
        } else {
            // Errors are matched by a fragment, so their wording may change as long as the
            // fragment stays in the message.
            EXPECT_NE(outcome.text.find(test.expected), std::string::npos) << outcome.text;
        }
    }
}

// The message must lead from the outer field to the bad element. In ["a",7] the number is the
// second entry, and indexes count from zero, so the path holds [1].
TEST(PayloadJson, NestedFieldErrorsNameThePath) {
    std::string error;
    EXPECT_FALSE(
        parse_record<EditableTextData>(R"({"_myTextData_particle":{"data":["a",7]}})", &error));
    EXPECT_NE(error.find("_myTextData_particle"), std::string::npos) << error;
    EXPECT_NE(error.find("data"), std::string::npos) << error;
    EXPECT_NE(error.find("[1]"), std::string::npos) << error;
}

TEST(PayloadJson, EditableTextsRoundTrip) {
    EditableTextData texts;
    // The empty middle entry must survive the trip, since texts go to slots by position and
    // dropping it would move the last text into the wrong slot. The quotes check escaping.
    texts._myTextData_particle.data = {"Anna & Ben", "", "14 \"Feb\""};
    texts._myTextData_particle.Bdate = "14";
    texts._myTextData_Title.data = {"Title"};
    texts._myTextData_Title.Bmonth = "02";

    std::string error;
    std::optional<EditableTextData> back =
        parse_record<EditableTextData>(write_record(texts), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->_myTextData_particle.data, texts._myTextData_particle.data);
    EXPECT_EQ(back->_myTextData_particle.Bdate, "14");
    EXPECT_EQ(back->_myTextData_particle.Bmonth, "");
    EXPECT_EQ(back->_myTextData_Title.data, texts._myTextData_Title.data);
    EXPECT_EQ(back->_myTextData_Title.Bmonth, "02");
    // Comparing the two written forms also covers the fields not checked one by one, such as the
    // title's Bdate.
    EXPECT_EQ(write_record(*back), write_record(texts));
}

TEST(PayloadJson, TextThatIsNotUtf8StillWrites) {
    UserData user;
    // The byte e9 opens a three-byte UTF-8 sequence, and the dot after it cannot continue one, so
    // this path is not valid UTF-8.
    user.SongPath = "/music/caf\xe9.mp3";  // a Latin-1 file name from the device
    std::string written;
    // The assignment sits inside the macro so that a throwing write ends the test here and the
    // parse below has real text to work on.
    ASSERT_NO_THROW(written = write_record(user));
    std::optional<UserData> back = parse_record<UserData>(written);
    ASSERT_TRUE(back);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // It covers the part before the bad byte and leaves open what that byte turns into.
    EXPECT_EQ(back->SongPath.rfind("/music/caf", 0), 0u);
}

}  // namespace
}  // namespace tavo
