// Archives that must be refused: each fails at open or at template load with a message naming
// the entry and the field, and nothing of it is left in the scene or the library.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "tests/archive/archive_fixture.hpp"

namespace tavo::testing {
namespace {

using Entries = std::map<std::string, std::vector<std::byte>>;

// Manifest and zip faults show when the archive is opened. Faults inside a template show only when
// that template is loaded, so for those the open itself must succeed.
enum class FailsAt { open, load };

// One way to ruin the good sample. The spoil function edits a fresh copy of the entries, stage
// says which step must fail, and each text in message_holds must occur somewhere in the error, in
// any order.
struct BadCase {
    const char* name;
    std::function<void(Entries&)> spoil;
    FailsAt stage;
    std::vector<std::string> message_holds;  // the entry, the field, the reason
};

// Replaces the whole manifest, so a case lists just the section it is about while the sample's
// other files stay in the zip.
void manifest(Entries& entries, const std::string& text) {
    entries["archive.json"] = bytes_of(text);
}

// Replaces the template file and leaves the manifest alone, so the archive opens and "Pair" leads
// to the spoiled tree.
void tree(Entries& entries, const std::string& text) {
    entries["templates/pair.json"] = bytes_of(text);
}

// A PNG whose header claims a size; the reader must refuse it before decoding anything.
std::vector<std::byte> png_claiming(std::uint32_t width, std::uint32_t height) {
    // In a PNG the width is stored at byte 16 and the height at byte 20, highest byte first.
    std::vector<std::byte> bytes = png_picture(1, 1, 0, 0, 0, 1);
    for (int i = 0; i < 4; ++i) {
        // The cast keeps the lowest 8 bits after the shift. A width of 100000 is 0x000186A0, so
        // the four turns write 00, 01, 86 and A0.
        bytes[16 + i] = static_cast<std::byte>(width >> (24 - 8 * i));
        bytes[20 + i] = static_cast<std::byte>(height >> (24 - 8 * i));
    }
    return bytes;
}

// The table is built on the first call and kept for the whole run. Two cases are less plain than
// the rest. The zip bomb is 8 MiB of zeros, which packs down to almost nothing and is caught by
// its sizes. The long cycle has 1000 objects, so the nesting limit of 200 is reached before the
// walk gets back to its start, and the message speaks of depth instead of a cycle.
const std::vector<BadCase>& bad_cases() {
    static const std::vector<BadCase> cases = {
        {"EntryLeavingTheArchive",
         [](Entries& e) { e["pictures/../../evil.txt"] = bytes_of("x"); },
         FailsAt::open,
         {"entry 'pictures/../../evil.txt'", "'name'", "leaves the archive"}},
        {"AbsoluteEntryName",
         [](Entries& e) { e["/etc/evil"] = bytes_of("x"); },
         FailsAt::open,
         {"entry '/etc/evil'", "'name'", "absolute"}},
        {"ManifestFileLeavingTheArchive",
         [](Entries& e) {
             // The target exists as fonts/title.ttf, but the path climbs above the archive's root
             // first, and that alone must refuse it.
             manifest(e, R"({"format": 1, "fonts": {"F": {"file": "../fonts/title.ttf"}}})");
         },
         FailsAt::open,
         {"entry 'archive.json'", "'fonts.F.file'", "leaves the archive"}},
        {"ManifestNotJson",
         [](Entries& e) { manifest(e, "{\"format\": 1,"); },
         FailsAt::open,
         {"entry 'archive.json'", "not valid JSON"}},
        {"ManifestMissing",
         [](Entries& e) { e.erase("archive.json"); },
         FailsAt::open,
         {"entry 'archive.json'", "missing"}},
        {"FormatVersionUnknown",
         [](Entries& e) { manifest(e, R"({"format": 9})"); },
         FailsAt::open,
         {"entry 'archive.json'", "'format'", "version 9"}},
        {"ManifestNamesAMissingEntry",
         [](Entries& e) { e.erase("sounds/beat.wav"); },
         FailsAt::open,
         {"entry 'archive.json'", "'audio.Beat.file'", "no entry named 'sounds/beat.wav'"}},
        {"SpriteRectOutsideThePicture",
         [](Entries& e) {
             // The rect is x, y, width and height, so it reaches 2 + 4 = 6 in a picture only 4
             // wide and 4 high.
             manifest(e, R"({"format": 1, "sprites": {"S": {"file": "pictures/red.png",
                                                            "rect": [2, 2, 4, 4]}}})");
         },
         FailsAt::open,
         {"entry 'archive.json'", "'sprites.S.rect'", "inside the picture"}},
        {"ManifestEntryWithAnUnknownKey",
         [](Entries& e) {
             // Unknown keys are refused and not skipped, so a misspelt key is noticed at open.
             manifest(e, R"({"format": 1, "sprites": {"S": {"file": "pictures/red.png",
                                                            "size": 3}}})");
         },
         FailsAt::open,
         {"entry 'archive.json'", "'sprites.S.size'", "unknown key"}},
        {"ManifestEntryWithoutItsRequiredKey",
         [](Entries& e) { manifest(e, R"({"format": 1, "materials": {"M": {"colors": {}}}})"); },
         FailsAt::open,
         {"entry 'archive.json'", "'materials.M.shader'", "must name a shader kind"}},
        {"MaterialNamesATextureNotInTheArchive",
         [](Entries& e) {
             // The texture is looked up among the manifest's own textures, and this manifest has
             // none.
             manifest(e, R"({"format": 1, "materials": {"M": {"shader": "Unlit",
                                                              "texture": "Nope"}}})");
         },
         FailsAt::open,
         {"entry 'archive.json'", "'materials.M.texture'", "no texture named 'Nope'"}},
        {"ManifestColourOfTheWrongShape",
         [](Entries& e) {
             // Two numbers are too few for a colour, which takes at least red, green and blue; the
             // sample also gives a fourth for alpha.
             manifest(e, R"({"format": 1, "materials": {"M": {"shader": "Unlit",
                                                              "colors": {"_Color": [1, 0]}}}})");
         },
         FailsAt::open,
         {"entry 'archive.json'", "'materials.M.colors._Color'", "[r, g, b]"}},
        {"ManifestEntryNotAnObject",
         [](Entries& e) {
             // The file name stands where an object with a "file" key belongs. The short form is
             // not accepted.
             manifest(e, R"({"format": 1, "templates": {"T": "templates/pair.json"}})");
         },
         FailsAt::open,
         {"entry 'archive.json'", "'templates.T'", "must be a JSON object"}},
        {"ControllerNamesAMissingClip",
         [](Entries& e) {
             // A state names its clip, and the name must be among the manifest's clips, of which
             // there are none here.
             manifest(e, R"({"format": 1, "controllers": {"C": {"states": [
                              {"name": "A", "clip": "Gone"}]}}})");
         },
         FailsAt::open,
         {"entry 'archive.json'", "controllers.C", "'clip'", "'Gone'"}},
        {"ClipCurveWithBadKeys",
         [](Entries& e) {
             // Each key is a time followed by a value. Here the times go from 1 back to 0, and
             // they must increase.
             manifest(e, R"({"format": 1, "clips": {"K": {"curves": [
                              {"property": "position.x", "keys": [[1, 0], [0, 1]]}]}}})");
         },
         FailsAt::open,
         {"entry 'archive.json'", "clips.K", "'keys'", "increase"}},
        {"PictureOverTheSizeLimit",
         [](Entries& e) { e["pictures/red.png"] = png_claiming(100000, 4); },
         FailsAt::open,
         {"entry 'archive.json'", "'textures.Back.file'", "'pictures/red.png'", "100000x4",
          "over the limit"}},
        {"NotAPngAtAll",
         [](Entries& e) { e["pictures/red.png"] = bytes_of("GIF89a........"); },
         FailsAt::open,
         {"'textures.Back.file'", "'pictures/red.png'", "not a PNG"}},
        {"ZipBomb",
         [](Entries& e) { e["sounds/silence.raw"] = std::vector<std::byte>(8u << 20); },
         FailsAt::open,
         {"entry 'sounds/silence.raw'", "'size'", "zip bomb"}},
        {"UnknownComponentType",
         [](Entries& e) {
             // The tree is well formed and only the type name is unknown to the engine. Types are
             // looked up at load, so the open still succeeds.
             tree(e, R"({"objects": [{"name": "A", "components": [{"type": "Test.Nobody"}]}]})");
         },
         FailsAt::load,
         {"entry 'templates/pair.json'", "\"Test.Nobody\"", "unknown component type"}},
        {"FieldOfTheWrongType",
         [](Entries& e) {
             // The count field is an integer and gets text. The tree has a child as well, and the
             // test checks that neither object is left in the scene.
             tree(e, R"({"objects": [{"name": "A", "components": [{"type": "Test.Holder",
                         "fields": {"count": "many"}}], "children": [{"name": "B"}]}]})");
         },
         FailsAt::load,
         {"entry 'templates/pair.json'", "object 'A'", "field 'count'", "expected"}},
        {"ReferenceToAMissingId",
         [](Entries& e) {
             // The only id in this tree is 1, so nothing can answer to 99.
             tree(e, R"({"objects": [{"id": 1, "name": "A", "components": [{"type": "Test.Holder",
                         "fields": {"other": {"$ref": 99}}}]}]})");
         },
         FailsAt::load,
         {"entry 'templates/pair.json'", "field 'other'", "$ref 99"}},
        {"ReferenceToAMissingAsset",
         [](Entries& e) {
             // The sample's only sprite is Red. A missing asset must fail the load instead of
             // leaving the field empty.
             tree(e, R"({"objects": [{"name": "A", "components": [{"type": "Test.Holder",
                         "fields": {"sprite": {"$asset": "sprite/Blue"}}}]}]})");
         },
         FailsAt::load,
         {"entry 'templates/pair.json'", "field 'sprite'", "sprite/Blue"}},
        {"ReferenceToAnAssetOfAnotherKind",
         [](Entries& e) {
             // The asset exists, but the field holds a sprite and the key leads to a texture, so
             // finding the key is not enough.
             tree(e, R"({"objects": [{"name": "A", "components": [{"type": "Test.Holder",
                         "fields": {"sprite": {"$asset": "texture/Back"}}}]}]})");
         },
         FailsAt::load,
         {"entry 'templates/pair.json'", "field 'sprite'", "another kind"}},
        {"CycleOfParents",
         [](Entries& e) {
             // Following the parents goes from 1 to 3 to 2 and back to 1. Each object has a
             // parent, so there is no root to start from, and the message names the first entry.
             tree(e, R"({"objects": [{"id": 1, "name": "A", "parent": 3},
                                     {"id": 2, "name": "B", "parent": 1},
                                     {"id": 3, "name": "C", "parent": 2}]})");
         },
         FailsAt::load,
         {"entry 'templates/pair.json'", "'objects[0].parent'", "cycle of parents"}},
        {"CycleOfParentsAmongObjectsWithoutTextNames",
         [](Entries& e) {
             // The names are a number and a list, and the parents go from 1 to 2 and back. The
             // cycle must still be found and reported, so neither the search nor its message may
             // count on names being text.
             tree(e, R"({"objects": [{"id": 1, "name": 3, "parent": 2},
                                     {"id": 2, "name": [], "parent": 1}]})");
         },
         FailsAt::load,
         {"entry 'templates/pair.json'", "'objects[0].parent'", "cycle of parents"}},
        {"LongCycleOfParents",
         [](Entries& e) { tree(e, parent_chain(1000, 1000)); },
         FailsAt::load,
         {"entry 'templates/pair.json'", ".parent'", "nest deeper than 200"}},
        {"ObjectEntryThatIsNoObjectBesideParents",
         [](Entries& e) {
             // The first entry is a plain number beside two good objects. Code that sorts out
             // parents looks at each entry, so it must check that an entry is an object before
             // asking it for an id or a parent.
             tree(e, R"({"objects": [7, {"id": 1, "name": "A"}, {"name": "B", "parent": 1}]})");
         },
         FailsAt::load,
         {"entry 'templates/pair.json'", "must be a JSON object"}},
        {"ParentThatIsNotThere",
         [](Entries& e) { tree(e, R"({"objects": [{"id": 1, "name": "A", "parent": 5}]})"); },
         FailsAt::load,
         {"entry 'templates/pair.json'", "'objects[0].parent'", "id 5"}},
        {"TwoRootObjects",
         [](Entries& e) { tree(e, R"({"objects": [{"name": "A"}, {"name": "B"}]})"); },
         FailsAt::load,
         {"entry 'templates/pair.json'", "'objects'", "one root"}},
        {"TemplateNotJson",
         [](Entries& e) { tree(e, R"({"objects": [)"); },
         FailsAt::load,
         {"entry 'templates/pair.json'", "not valid JSON"}},
    };
    return cases;
}

// GoogleTest finds this function through the argument's namespace, so it must stay beside BadCase.
// With it, a failure shows the case name instead of a dump of raw bytes.
void PrintTo(const BadCase& bad, std::ostream* out) {
    *out << bad.name;
}

// Joins the archive fixture with the case parameter, so each case gets its own engine, scene and
// temporary folder.
class BadArchive : public ArchiveTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadArchive, FailsNamingTheEntryAndFieldAndLeavesNothing) {
    const BadCase& bad = GetParam();
    Entries entries = sample_entries();
    // The entries are a fresh copy for each case, so damage done by one cannot reach the next.
    bad.spoil(entries);
    std::filesystem::path path = write(entries);
    std::string message;
    ArchiveLibrary& archives = library();
    // A case that should fail at open never gets an archive, so the message is taken from the open
    // request itself.
    if (bad.stage == FailsAt::open) {
        ArchiveRequest opening = archives.open_async(path);
        finish(opening);
        EXPECT_EQ(opening.get(), nullptr);
        message = opening.error();
        EXPECT_FALSE(archives.is_open(path)) << "a failed open leaves the file free";
    } else {
        // If a load case fails too early, this direct open throws and the test fails here, so the
        // stage in the table is checked too.
        AssetArchive& archive = archives.open(path);
        TemplateRequest loading = archive.load_template_async("Pair");
        finish(loading);
        EXPECT_EQ(loading.get(), nullptr);
        message = loading.error();
        // The failed template must not be kept under its key, where a later lookup would take it
        // for a loaded one.
        EXPECT_EQ(archive.find_asset("template/Pair"), nullptr);
        EXPECT_THROW(archive.load_template("Pair"), std::runtime_error) << "the same at once";
    }
    for (const std::string& part : bad.message_holds) {
        EXPECT_NE(message.find(part), std::string::npos) << "'" << part << "' not in: " << message;
    }
    // The message also has to give the path of the zip, since an entry name alone does not tell
    // which archive is bad.
    EXPECT_NE(message.find(path.string()), std::string::npos) << message;
    // The load cases have to fail before anything is placed in the scene. The two names looked up
    // next are the roots of most spoiled trees and of the good sample.
    EXPECT_TRUE(scene().roots().empty()) << "nothing half-instantiated";
    EXPECT_EQ(engine.find_object("A"), nullptr);
    EXPECT_EQ(engine.find_object("Root"), nullptr);
}

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BadArchive, ::testing::ValuesIn(bad_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveTest, EntryNamesAreCheckedPartByPart) {
    struct Case {
        const char* name;
        bool safe;
    };
    // A name is split at "/" and each part is judged alone. "a..b/c" passes because its dots are
    // inside a longer part, while "a/.." has ".." as a whole part. "a//b" fails on its empty
    // middle part, and backslashes and drive letters are refused on every platform.
    for (const Case& each : std::initializer_list<Case>{{"a.png", true},
                                                        {"pictures/a.png", true},
                                                        {"a..b/c", true},
                                                        {"", false},
                                                        {"/a", false},
                                                        {"../a", false},
                                                        {"a/../b", false},
                                                        {"a/./b", false},
                                                        {"a//b", false},
                                                        {"a\\b", false},
                                                        {"C:/a", false},
                                                        {"a/..", false}}) {
        EXPECT_EQ(safe_entry_name(each.name), each.safe) << each.name;
    }
}

TEST_F(ArchiveTest, OverLimitsFromTheOptionsAreRefused) {
    struct Case {
        const char* name;
        std::function<void(ArchiveLimits&)> tighten;
        const char* message_holds;
    };
    // Each limit lies just far enough below the sample to be crossed: the sample has five entries
    // against 3, a manifest longer than 64 bytes, more than 600 bytes in all, and a picture of 4
    // by 4 against a side of 3. If the sample shrinks, these numbers must follow.
    const std::vector<Case> cases = {
        {"entries", [](ArchiveLimits& l) { l.max_entries = 3; }, "over the limit of 3"},
        {"entry size", [](ArchiveLimits& l) { l.max_entry_size = 64; }, "'size'"},
        {"total size", [](ArchiveLimits& l) { l.max_total_size = 600; }, "together exceed"},
        {"picture side", [](ArchiveLimits& l) { l.max_picture_side = 3; }, "over the limit of 3"},
    };
    std::filesystem::path path = write(sample_entries());
    for (const Case& each : cases) {
        // Limits start from their defaults for each case, so only the one under test can cause the
        // refusal.
        ArchiveLimits limits;
        each.tighten(limits);
        try {
            // Reads the file directly, without the library or its requests, so a limit that is
            // crossed arrives as an exception. The picture case shows that the size is checked
            // during reading, before any sprite is used.
            read_archive(path, limits);
            ADD_FAILURE() << each.name << ": read over the limit";
        } catch (const ArchiveError& failure) {
            EXPECT_NE(std::string(failure.what()).find(each.message_holds), std::string::npos)
                << each.name << ": " << failure.what();
        }
    }
}

TEST_F(ArchiveTest, NotAZipIsRefusedFromFileAndFromMemory) {
    std::filesystem::path path = folder.path() / "plain.zip";
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before it is read.
    std::ofstream(path) << "just text";
    EXPECT_THROW(read_archive(path), ArchiveError);
    // The text starts with the signature of a zip entry and continues with junk, so a reader that
    // looked only at the first four bytes would accept it. The space after \x04 matters: the b of
    // "but" is a hex digit and would otherwise be read as part of the escape.
    std::vector<std::byte> bytes = bytes_of("PK\x03\x04 but broken");
    EXPECT_THROW(read_archive(bytes, "memory"), ArchiveError);
}

}  // namespace
}  // namespace tavo::testing
