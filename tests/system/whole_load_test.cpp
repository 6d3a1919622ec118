// Whole loads: the song, then the photos in a filter or multi-photo template, then the beat
// template in the variant of the size; the user's changes of photos, filter and transition;
// and loads that go wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "app/export_controller.hpp"
#include "app/show_toast.hpp"
#include "audiosync/select_music.hpp"
#include "platform/archive/archive_format.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/visuals/camera.hpp"
#include "platform/visuals/ui_components.hpp"
#include "preview/live_preview_creator.hpp"
#include "preview/setting_controller.hpp"
#include "template/filter_data.hpp"
#include "template/multiple_image_manager.hpp"
#include "template/particle_bundle_load.hpp"
#include "template/template_loader.hpp"
#include "template/template_records.hpp"
#include "tests/image/picture_fixture.hpp"
#include "tests/support/system_harness.hpp"
#include "tests/support/zip_text.hpp"

namespace tavo {
namespace {

using testing::SystemHarness;
using testing::TemporaryFolder;

using testing::bytes_of;

// The sample song and photos are read from the build folder, so the tests need that content to
// have been built there first. The path is constant and shared by all tests here; files that a
// test writes itself go into its temporary folder instead.
const std::filesystem::path samples = std::filesystem::path(TAVO_BINARY_DIR) / "content/samples";

// A beat template named `name`: three variants and a camera.
std::filesystem::path beat_archive(const std::filesystem::path& folder, const std::string& name) {
    std::vector<ZipEntryData> entries;
    // The manifest maps the template name to the file that describes it. The name is spliced
    // between raw string pieces without escaping, so it must hold no quotes or backslashes.
    entries.push_back({"archive.json", bytes_of(R"({"format": 1, "templates": {")" + name +
                                                R"(": {"file": "beat.json"}}})")});
    // Each "$ref" points at the "id" of an object or component in the same file: 2, 3 and 4 are
    // the variant objects and 5 is the Camera component, not the "Eye" object that carries it. The
    // variants start inactive, so a variant found active later was switched on by the load.
    entries.push_back({"beat.json", bytes_of(R"({"objects": [{"id": 1, "name": ")" + name +
                                             R"(", "components": [
        {"type": "ParticleData", "fields": {
          "_720X1280": {"$ref": 2}, "_720X900": {"$ref": 3}, "_720X720": {"$ref": 4},
          "_Cameras": [{"$ref": 5}]}}],
      "children": [
        {"id": 2, "name": "Portrait", "active": false},
        {"id": 3, "name": "InstaPortrait", "active": false},
        {"id": 4, "name": "Square", "active": false},
        {"name": "Eye", "position": [0, 0, -10], "components": [{"id": 5, "type": "Camera"}]}]}]})")});
    std::filesystem::path path = folder / (name + ".zip");
    write_zip(path, entries);
    return path;
}

// Photo templates: filters "F0", "F1" (two slots in 9:16, one in 1:1) and transitions "T0",
// "T1" (four photo groups in 9:16, with the switches Image0..Image4).
std::filesystem::path photo_archive(const std::filesystem::path& folder) {
    // The portrait list holds one Image (11) and one RawImage (12), so both kinds of slot are
    // present. Components 11 and 31 sit directly on the variant objects, which slot_sprite relies
    // on. InstaPortrait has neither a list nor an Image.
    const std::string filter = R"({"objects": [{"name": "Filter", "components": [
        {"type": "FilterData", "fields": {
          "Portrait": {"$ref": 1}, "InstaPortrait": {"$ref": 2}, "Square": {"$ref": 3},
          "_ImageLists_Portrait": [{"_Images": [{"$ref": 11}, {"$ref": 12}]}],
          "_ImageLists_Square": [{"_Images": [{"$ref": 31}]}]}}],
        "children": [
          {"id": 1, "name": "Portrait", "active": false, "components": [{"id": 11, "type": "Image"}, {"id": 12, "type": "RawImage"}]},
          {"id": 2, "name": "InstaPortrait", "active": false},
          {"id": 3, "name": "Square", "active": false, "components": [{"id": 31, "type": "Image"}]}]}]})";
    // Only the portrait variant has photo groups: four of them with one Image each, on the
    // children P0 to P3. Tests that look into the slots of a transition therefore have to load in
    // size "0".
    const std::string transition = R"({"objects": [{"name": "Transition", "components": [
        {"type": "MultipleImageManager", "fields": {
          "PortraitObject": {"$ref": 1}, "InstaPortraitObject": {"$ref": 2}, "SquareObject": {"$ref": 3},
          "_AnimatorPortrait": {"$ref": 10},
          "_ImageDataPortrait": [{"_Image": [{"$ref": 11}]}, {"_Image": [{"$ref": 12}]},
                                 {"_Image": [{"$ref": 13}]}, {"_Image": [{"$ref": 14}]}]}}],
        "children": [
          {"id": 1, "name": "Portrait", "active": false, "components": [
            {"id": 10, "type": "Animator", "fields": {"controller": {"$asset": "controller/Slides"}}}],
            "children": [
              {"name": "P0", "components": [{"id": 11, "type": "Image"}]},
              {"name": "P1", "components": [{"id": 12, "type": "Image"}]},
              {"name": "P2", "components": [{"id": 13, "type": "Image"}]},
              {"name": "P3", "components": [{"id": 14, "type": "Image"}]}]},
          {"id": 2, "name": "InstaPortrait", "active": false},
          {"id": 3, "name": "Square", "active": false}]}]})";
    std::vector<ZipEntryData> entries;
    // Both filters share one description file, and so do both transitions. They are separate
    // templates with equal layouts, so after a change the same slot paths can be checked. The
    // controller has a single state with an empty clip, which means no curve moves anything while
    // the test looks on.
    entries.push_back({"archive.json", bytes_of(R"({"format": 1,
        "templates": {"F0": {"file": "filter.json"}, "F1": {"file": "filter.json"},
                      "T0": {"file": "transition.json"}, "T1": {"file": "transition.json"}},
        "clips": {"Still": {"length": 1, "curves": []}},
        "controllers": {"Slides": {"states": [{"name": "Image0", "clip": "Still"}],
          "parameters": {"Image0": false, "Image1": false, "Image2": false, "Image3": false, "Image4": false}}}})")});
    entries.push_back({"filter.json", bytes_of(filter)});
    entries.push_back({"transition.json", bytes_of(transition)});
    std::filesystem::path path = folder / "photos.zip";
    write_zip(path, entries);
    return path;
}

// Every test gets a fresh temporary folder and engine with the preview scene loaded, two filters,
// two transitions and the beat template "Beat". Tests drive it with messages sent to named
// objects, then step frames until the result can be seen through the static instances.
class WholeLoad : public ::testing::Test {
  protected:
    // The order counts: the scene is loaded and stepped before the catalogue's instance is looked
    // up, and the photo archive is opened before its templates are entered in the lists.
    WholeLoad() : system_(data_.path()) {
        system_.engine().load_scene("_PreviewScreen");
        system_.engine().run_frames(2);
        AssetArchive& photos =
            ArchiveLibrary::of(system_.engine()).open(photo_archive(data_.path()));
        LivePreviewCreator* catalogue = LivePreviewCreator::instance.get();
        // Without a scene nothing below can work. The engine's log is copied into the test
        // failures first, since the exception alone would not tell why the load failed.
        if (!system_.engine().active_scene()) {
            for (const std::string& line : system_.log()) {
                ADD_FAILURE() << line;
            }
            throw std::runtime_error("the preview scene did not load");
        }
        // If no LivePreviewCreator has registered itself after the first two frames, one is added
        // here, so the lists below have an owner in either case.
        if (!catalogue) {
            catalogue = system_.engine()
                            .active_scene()
                            ->create_object("LivePreviewCreator")
                            .add_component<LivePreviewCreator>();
        }
        // The position in these lists is the number by which tests pick an entry:
        // ChangeImageTemplate(1) and LoadFilterWithID "1" mean "One", which is F1.
        // ChangeTemplate(1) picks T1 in the same way.
        catalogue->FilterList = {{"Zero", &photos.load_template("F0"), false},
                                 {"One", &photos.load_template("F1"), false}};
        catalogue->TransitionList = {{"Zero", &photos.load_template("T0"), false},
                                     {"One", &photos.load_template("T1"), false}};
        beat_ = beat_archive(data_.path(), "Beat");
    }

    // Builds the JSON text that LoadWholeData takes. Apart from the list of photo paths, every
    // value is text, numbers included. An empty archive stands for the fixture's own beat archive,
    // and an empty song also empties both times; otherwise the span is "0" to "30".
    std::string user_data(const std::vector<std::string>& photos, const std::string& size = "0",
                          const std::string& song = (samples / "song.wav").string(),
                          const std::string& archive = "", const std::string& prefab = "Beat") {
        Json data = {{"imagesPath", photos},
                     {"ParticleBundlePath", archive.empty() ? beat_.string() : archive},
                     {"PrefabName", prefab},
                     {"SongPath", song},
                     {"AudioStartTime", song.empty() ? "" : "0"},
                     {"AudioEndTime", song.empty() ? "" : "30"},
                     {"CurrentSize", size},
                     {"IsVideo", "0"}};
        return data.dump();
    }
    // These accessors read the current object anew on each call, and the pointer is null while
    // there is none. A test that compares across a change keeps a Ref instead, which turns false
    // once its object has been destroyed.
    GameObject* shown() { return SettingController::instance->_CurrentParticle.get(); }
    GameObject* filter() { return TemplateLoader::instance->CurrentSingleImageTemplate.get(); }
    GameObject* transition() {
        return TemplateLoader::instance->CurrentMultipleImageTemplate.get();
    }
    bool loading_panel() { return SettingController::instance->_MyLoadingPanel->active_self(); }
    // Waits for the beat template, which comes last in a whole load, so the song and photos have
    // had their turn by then. The result must be asserted, because the wait can also end at its
    // limit with nothing shown.
    bool run_until_shown() {
        return system_.run_until([&] { return shown() != nullptr; }, 900);
    }
    // Reads the Image on the variant object itself, so it fits the filters' "Portrait" and
    // "Square" only. InstaPortrait has no Image there, and the second portrait slot, a RawImage,
    // is not looked at.
    Sprite* slot_sprite(GameObject& root, const std::string& variant) {
        return root.find_child(variant)->get_component<Image>()->sprite.get();
    }

    // The folder is declared before the engine because members are built in this order and
    // destroyed in reverse: the engine needs the path when it is built, and it is gone before the
    // folder is.
    TemporaryFolder data_;
    SystemHarness system_;
    std::filesystem::path beat_;
    std::string photo_ = (samples / "photo_1.png").string();
    std::string photo2_ = (samples / "photo_2.png").string();
};

TEST_F(WholeLoad, OnePhotoSongFirstThenTheFilterThenTheTemplateInItsVariant) {
    system_.send("TemplateLoader", "LoadWholeData", user_data({photo_}, "2"));
    // -1 means "not seen yet". The frames are stepped by hand rather than with run_until because
    // the test needs the first frame of each of the three events, not just the end of the load.
    int song_frame = -1, filter_frame = -1, template_frame = -1;
    for (int frame = 0; frame < 900 && template_frame < 0; ++frame) {
        system_.engine().step();
        if (song_frame < 0 && SelectMusic::instance->isSoundLoaded) {
            song_frame = frame;
        }
        if (filter_frame < 0 && filter() && ExportController::instance->_UserImage) {
            filter_frame = frame;
        }
        if (template_frame < 0 && shown()) {
            template_frame = frame;
        }
    }
    // These three checks together also prove that every event took place. Had the filter never
    // come, its frame would still be -1 and the song's frame, at least 0, could not be less; the
    // same holds for the template after the filter.
    ASSERT_GE(song_frame, 0);
    EXPECT_LT(song_frame, filter_frame);
    EXPECT_LT(filter_frame, template_frame);

    GameObject& photo_template = *filter();
    EXPECT_TRUE(photo_template.find_child("Square")->active_self());
    EXPECT_FALSE(photo_template.find_child("Portrait")->active_self());
    // The state keeps the photo as a plain Object, so the cast also checks its type. The slot is
    // then compared by pointer: it must hold this very sprite, not another one with the same
    // picture.
    Sprite* photo = dynamic_cast<Sprite*>(ExportController::instance->_UserImage.get());
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(slot_sprite(photo_template, "Square"), photo);
    EXPECT_EQ(slot_sprite(photo_template, "Portrait"), nullptr) << "other sizes keep theirs";
    EXPECT_FLOAT_EQ(photo->sprite.pivot.x, 0.5f);
    EXPECT_EQ(SettingController::instance->_CurrentTheme.get(), &photo_template);

    EXPECT_TRUE(shown()->find_child("Square")->active_self());
    EXPECT_FALSE(shown()->find_child("Portrait")->active_self());
    EXPECT_FALSE(loading_panel());
    EXPECT_FALSE(TemplateLoader::instance->IsDataLoading);
    EXPECT_EQ(ShowToast::instance->SDCardorDefalt, "1");
    EXPECT_TRUE(SelectMusic::instance->_AudioSource->isPlaying());
}

TEST_F(WholeLoad, EmptySongPathKeepsTheTemplatesSongAndSizeThreeSwitchesNoVariant) {
    // Set to the opposite value first, so that the "0" expected below can only come from the load
    // and not from a starting value.
    ShowToast::instance->SDCardorDefalt = "1";
    system_.send("TemplateLoader", "LoadWholeData", user_data({photo_}, "3", ""));
    ASSERT_TRUE(run_until_shown());
    EXPECT_EQ(ShowToast::instance->SDCardorDefalt, "0");
    EXPECT_TRUE(ExportController::instance->AudioPath.empty());
    // All variants start inactive in both archives. Finding all of them still inactive shows that
    // size "3" switched none on, in the beat template as well as in the filter.
    for (const char* variant : {"Portrait", "InstaPortrait", "Square"}) {
        EXPECT_FALSE(shown()->find_child(variant)->active_self()) << variant;
        EXPECT_FALSE(filter()->find_child(variant)->active_self()) << variant;
    }
    EXPECT_EQ(shown()->find_child("Eye")->get_component<Camera>()->targetTexture.get(), nullptr)
        << "cameras keep their own targets at 16:9";
}

// Without a song chosen on the device the template's own song plays, whole, and follows a
// template switch; a template without a song has the scene's default one; a chosen song stays
// through a switch.
TEST_F(WholeLoad, WithoutAChosenSongTheTemplatesOwnSongPlaysWhole) {
    const std::string beats =
        (std::filesystem::path(TAVO_BINARY_DIR) / "archives/beats.zip").string();
    SelectMusic& music = *SelectMusic::instance;
    ExportController& state = *ExportController::instance;
    AudioSource& player = *music._AudioSource;
    // Waiting for the clip's name alone would end too early: the clip must also be playing and the
    // loading panel gone. The null check comes first because the player may have no clip between
    // two songs.
    auto playing = [&](const std::string& name) {
        return system_.run_until(
            [&] {
                return player.clip && player.clip->name() == name && player.isPlaying() &&
                       !loading_panel();
            },
            900);
    };
    // A chosen and trimmed song first, so that nothing of it may linger.
    const std::string song = (samples / "song.wav").string();
    system_.send("TemplateLoader", "LoadWholeData", user_data({photo_}, "0", song));
    ASSERT_TRUE(run_until_shown());
    // The message is the path, the start and the end joined by "?". Here the span is 2 to 6,
    // values that differ from those expected in every step below, so anything left over from it
    // would show.
    system_.send("SelectMusic", "GetSelectedMusicPath", song + "?2?6");
    ASSERT_TRUE(
        system_.run_until([&] { return state.startTime == 2 && music.isSoundLoaded; }, 300));

    // A trim sent without a song of its own trims the template's song.
    Json trimmed = Json::parse(user_data({photo_}, "0", "", beats, "GoldenDust"));
    // With an empty song user_data leaves both times empty, so they are written in afterwards. 4
    // and 12.5 lie inside GoldenDust's 28.8 seconds.
    trimmed["AudioStartTime"] = "4";
    trimmed["AudioEndTime"] = "12.5";
    // The steps build on one another and must stay in this order. The last one sends no times at
    // all: its 4 and 12.5 are what the trimmed load before it left behind, now applied to the
    // default song of 30 seconds.
    const struct {
        const char* step;
        std::string message, text;
        const char* song;
        float start, end, length;
    } steps[] = {
        {"whole load", "LoadWholeData", user_data({photo_}, "1", "", beats, "NeonPulse"),
         "NeonPulse", 0, 30.97f, 30.97f},
        {"switch", "LoadParticle", beats + "?GoldenDust", "GoldenDust", 0, 28.8f, 28.8f},
        {"a trimmed whole load", "LoadWholeData", trimmed.dump(), "GoldenDust", 4, 12.5f, 28.8f},
        {"a template without a song keeps the trim", "LoadParticle", beat_.string() + "?Beat",
         "SampleSong", 4, 12.5f, 30},
    };
    for (const auto& each : steps) {
        SCOPED_TRACE(each.step);
        system_.send("TemplateLoader", each.message, each.text);
        ASSERT_TRUE(playing(each.song)) << (player.clip ? player.clip->name() : "no clip");
        // The start is compared exactly, which works because 0 and 4 have exact float values. Ends
        // and lengths get a tolerance of 0.05, as the table gives them rounded, such as 30.97.
        ASSERT_TRUE(system_.run_until([&] { return state.startTime == each.start; }, 300));
        EXPECT_NEAR(state.endTime, each.end, 0.05);
        EXPECT_NEAR(state.TotalVideoLength, each.length, 0.05);
        EXPECT_GE(player.time(), each.start) << "the preview plays the span";
        EXPECT_EQ(state._CurrentAudioClip.get(), player.clip.get()) << "the export plays it too";
        EXPECT_EQ(ShowToast::instance->SDCardorDefalt, "0");
        EXPECT_TRUE(state.AudioPath.empty());
    }
    EXPECT_EQ(player.clip.get(), music._myClipDefault.get());

    // A song chosen on the device is not replaced by the next template's.
    system_.send("SelectMusic", "GetSelectedMusicPath", song);
    ASSERT_TRUE(
        system_.run_until([&] { return state.AudioPath == song && music.isSoundLoaded; }, 300));
    // The clip is kept by reference, so the check after the switch is for the same object. A
    // reloaded clip of the same name would not pass.
    Ref<AudioClip> chosen = player.clip;
    system_.send("TemplateLoader", "LoadParticle", beats + "?NeonPulse");
    ASSERT_TRUE(system_.run_until([&] { return shown() && !loading_panel(); }, 900));
    // A few more frames after the panel has gone, so that a song change arriving slightly late
    // would still be caught.
    system_.engine().run_frames(3);
    EXPECT_EQ(player.clip.get(), chosen.get());
    EXPECT_EQ(ShowToast::instance->SDCardorDefalt, "1");
    EXPECT_FALSE(system_.logged("Error In Load Sound"));
}

TEST_F(WholeLoad, SeveralPhotosGoIntoTheTransitionRepeatedToSix) {
    system_.send("TemplateLoader", "LoadWholeData", user_data({photo_, photo2_}));
    ASSERT_TRUE(run_until_shown());
    // Bound as a reference to the controller's own list, which is filled by the time the template
    // is shown. Two photos give the order 0, 1, 0, 1, 0, 1: entry 5, for example, must be the same
    // object as entry 5 % 2 = 1.
    const std::vector<Ref<Object>>& photos = ExportController::instance->_UserImages;
    ASSERT_EQ(photos.size(), 6u);
    EXPECT_NE(photos[0].get(), photos[1].get());
    for (std::size_t i = 2; i < 6; ++i) {
        EXPECT_EQ(photos[i].get(), photos[i % 2].get());
    }
    EXPECT_TRUE(ExportController::instance->_IsMultiTransaction);
    EXPECT_EQ(filter(), nullptr);
    GameObject& shown_transition = *transition();
    auto* manager = shown_transition.get_component<MultipleImageManager>();
    EXPECT_TRUE(manager->DataReceived);
    EXPECT_EQ(manager->_imageManager._TotalImages, 6);
    // The clip's length is shared out evenly among the six photos, repeats included. A clip of 30
    // seconds would give each of them 5.
    EXPECT_NEAR(manager->_imageManager.distance, SelectMusic::instance->_ClipLength / 6, 1e-4);
    GameObject& portrait = *shown_transition.find_child("Portrait");
    EXPECT_TRUE(portrait.active_self());
    // The template has four groups for six photos, so only the first four entries can be found in
    // slots here.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(
            portrait.find_child("P" + std::to_string(i))->get_component<Image>()->sprite.get(),
            photos[static_cast<std::size_t>(i)].get());
    }
}

TEST_F(WholeLoad, SevenPhotosAreNotFilledUp) {
    // The same path seven times: equal paths are still counted as separate photos. Seven is just
    // above the six to which shorter lists are filled, so it also shows that a longer list is not
    // cut.
    std::vector<std::string> seven(7, photo_);
    system_.send("TemplateLoader", "LoadWholeData", user_data(seven));
    ASSERT_TRUE(run_until_shown());
    EXPECT_EQ(ExportController::instance->_UserImages.size(), 7u);
    EXPECT_EQ(transition()->get_component<MultipleImageManager>()->_imageManager._TotalImages, 7);
}

TEST_F(WholeLoad, ALaterLoadCancelsAnEarlierOneStillRunning) {
    std::filesystem::path other = beat_archive(data_.path(), "Other");
    system_.send("TemplateLoader", "LoadWholeData", user_data({photo_}));
    // Three frames let the first load get under way without finishing. The second load names
    // another archive and template, so it is plain which of the two ends up in the scene.
    system_.engine().run_frames(3);
    system_.send(
        "TemplateLoader", "LoadWholeData",
        user_data({photo_}, "0", (samples / "song.wav").string(), other.string(), "Other"));
    ASSERT_TRUE(run_until_shown());
    // Goes on well past the second load's end. If the first load were still running, its template
    // would turn up in this time, as an object named "Beat" or as a second child of
    // ParticleParent.
    system_.engine().run_frames(120);
    EXPECT_EQ(shown()->name(), "Other");
    EXPECT_EQ(system_.engine().active_scene()->find("Beat"), nullptr);
    EXPECT_EQ(TemplateLoader::instance->ParticleParent->children().size(), 1u);
}

TEST_F(WholeLoad, BadLoadsStopCleanlyAndTheNextLoadWorks) {
    struct Case {
        const char* what;
        std::string data;
        const char* logged;
    };
    const std::string missing_archive = (data_.path() / "none.zip").string();
    // Each case waits for a different message. The log is not cleared between cases, so a text
    // shared by two of them would be found at once in the second.
    const Case cases[] = {
        {"invalid user data", "{not json", "TemplateLoader.LoadWholeData failed: user data"},
        {"missing archive",
         user_data({photo_}, "0", (samples / "song.wav").string(), missing_archive),
         "Error Load Asset Bundle"},
        {"template the archive lacks",
         user_data({photo_}, "0", (samples / "song.wav").string(), "", "Nobody"),
         "Error Load Particle"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        system_.send("TemplateLoader", "LoadWholeData", each.data);
        ASSERT_TRUE(system_.run_until([&] { return system_.logged(each.logged); }, 900));
        system_.engine().run_frames(60);
        // From the second case on, a template from the good load before was on show. Null here
        // means that a failed load also leaves no earlier template standing, and the 60 frames
        // make sure none follows late.
        EXPECT_EQ(shown(), nullptr);
        system_.send("TemplateLoader", "LoadWholeData", user_data({photo_}));
        ASSERT_TRUE(run_until_shown());
        EXPECT_TRUE(filter());
    }
    EXPECT_TRUE(loading_panel() == false);
}

TEST_F(WholeLoad, AMissingOrCorruptPhotoOrSongIsLoggedAndTheLoadGoesOn) {
    // Both files start with the signature of their format, so it takes more than a look at the
    // first bytes to find them broken. The streams are temporaries and close at the end of each
    // statement, so the files are complete before the loop. No file is written for "gone".
    std::ofstream(data_.path() / "corrupt.png") << "\x89PNG\r\n\x1a\n not really a picture";
    std::ofstream(data_.path() / "corrupt.wav") << "RIFF....WAVE nothing more";
    for (const char* name : {"gone", "corrupt"}) {
        SCOPED_TRACE(name);
        Ref<GameObject> before = shown();
        // The lines are counted because the log keeps those of the first pass: a plain search
        // would succeed in the second pass even without a new error. The count must rise by
        // exactly one per load.
        auto song_errors = [&] {
            return std::count_if(system_.log().begin(), system_.log().end(), [](const auto& line) {
                return line.find("Error In Load Sound") != std::string::npos;
            });
        };
        const auto song_errors_before = song_errors();
        system_.send("TemplateLoader", "LoadWholeData",
                     user_data({(data_.path() / (std::string(name) + ".png")).string()}, "0",
                               (data_.path() / (std::string(name) + ".wav")).string()));
        // In the second pass the template of the first may still be up when the wait begins, so a
        // different object is required. In the first pass `before` is null and any template will
        // do.
        ASSERT_TRUE(system_.run_until(
            [&] { return shown() && shown() != before.get() && !loading_panel(); }, 900));
        EXPECT_EQ(song_errors(), song_errors_before + 1);
        // The path is given without ".png", so this looks for the beginning of the message and
        // leaves the reason that follows it open.
        EXPECT_TRUE(system_.logged("Error Load Image === " + (data_.path() / name).string()));
        EXPECT_EQ(slot_sprite(*filter(), "Portrait"), nullptr) << "the slot keeps its picture";
    }
}

TEST_F(WholeLoad, ATruncatedHeicIsLoggedAndLeftOutAndAWholeOneIsPlaced) {
    // The test pictures are encoded on the spot, which needs an HEVC encoder. Where there is none,
    // the helper returns the reason as text and the test is skipped instead of failing.
    if (const std::string missing = test::heif_encoder_missing(test::HeifCodec::hevc);
        !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const test::Picture picture =
        test::quadrants(256, 192, {220, 30, 30}, {30, 200, 40}, {30, 40, 210}, {250, 250, 250});
    const auto bytes = test::encode_heif(picture, test::HeifCodec::hevc, {.orientation = 6});
    const std::string whole = (data_.path() / "phone.heic").string();
    const std::string cut = (data_.path() / "cut.heic").string();
    test::write_file(whole, bytes);
    // Keeps the first six tenths of the file, for example 600 of 1000 bytes. The multiplication
    // has to come first, since 6 / 10 in whole numbers is 0 and would leave an empty file.
    test::write_file(cut, {bytes.begin(), bytes.begin() + bytes.size() * 6 / 10});

    system_.send("TemplateLoader", "LoadWholeData", user_data({cut}));
    ASSERT_TRUE(system_.run_until([&] { return shown() && !loading_panel(); }, 900));
    EXPECT_TRUE(system_.logged("Error Load Image === " + cut + ": cannot decode picture '" + cut +
                               "': the file is truncated"));
    EXPECT_EQ(slot_sprite(*filter(), "Portrait"), nullptr) << "the slot keeps its picture";

    // The whole picture is loaded over the result of the cut one, so this part also shows that the
    // failed photo does not hinder the next load.
    Ref<GameObject> before = shown();
    system_.send("TemplateLoader", "LoadWholeData", user_data({whole}));
    ASSERT_TRUE(system_.run_until(
        [&] { return shown() && shown() != before.get() && !loading_panel(); }, 900));
    Sprite* photo = dynamic_cast<Sprite*>(ExportController::instance->_UserImage.get());
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(slot_sprite(*filter(), "Portrait"), photo);
}

TEST_F(WholeLoad, ChangesOfPhotosFilterAndTransition) {
    system_.send("TemplateLoader", "LoadWholeData", user_data({photo_}, "2"));
    ASSERT_TRUE(run_until_shown());
    Ref<Object> first_photo = ExportController::instance->_UserImage;

    // Another filter gets the photo already read.
    Ref<GameObject> first_filter = filter();
    // Called directly instead of by message. The new filter appears before its photo is in place,
    // hence the 40 extra frames before the slot is checked.
    TemplateLoader::instance->ChangeImageTemplate(1);
    ASSERT_TRUE(system_.run_until([&] { return filter() && filter() != first_filter.get(); }));
    system_.engine().run_frames(40);
    EXPECT_EQ(slot_sprite(*filter(), "Square"), first_photo.get());
    EXPECT_EQ(ExportController::instance->_CurrentThemePrefab.get(),
              LivePreviewCreator::instance->FilterList[1].Filter.get());

    // A new photo while 1:1 is shown: back to 9:16; the first photo is freed.
    system_.send("TemplateLoader", "ChangeImages", photo2_);
    // The state must hold another photo and the panel must be gone. The first photo alone is no
    // sign of the end, as it may be replaced while the load is still going on.
    ASSERT_TRUE(system_.run_until(
        [&] {
            return ExportController::instance->_UserImage.get() != first_photo.get() &&
                   !loading_panel();
        },
        900));
    EXPECT_FALSE(first_photo) << "photos no longer used are freed once the new one is placed";
    EXPECT_EQ(ExportController::instance->CurrentSize, "0");
    EXPECT_TRUE(shown()->find_child("Portrait")->active_self());
    EXPECT_FALSE(shown()->find_child("Square")->active_self());

    // Several photos: a transition instead of the filter.
    system_.send("TemplateLoader", "ChangeImages", photo_ + "?" + photo2_);
    ASSERT_TRUE(system_.run_until([&] { return transition() && !loading_panel(); }, 900));
    EXPECT_EQ(filter(), nullptr);

    // Another transition takes the photos already read.
    Ref<GameObject> first_transition = transition();
    // A copy of the list, so that the comparison below is with the photos as they were before the
    // change, whatever happens to the controller's own list.
    std::vector<Ref<Object>> photos = ExportController::instance->_UserImages;
    TemplateLoader::instance->ChangeTemplate(1);
    ASSERT_TRUE(
        system_.run_until([&] { return transition() && transition() != first_transition.get(); }));
    // The number is kept in two places, as an integer in the export state and as text in the
    // loader's data. Both must follow the change.
    EXPECT_EQ(ExportController::instance->TransitionID, 1);
    EXPECT_EQ(TemplateLoader::instance->multipleImagesData.TransitionID, "1");
    EXPECT_EQ(transition()
                  ->find_child("Portrait")
                  ->find_child("P1")
                  ->get_component<Image>()
                  ->sprite.get(),
              photos[1].get());
}

// A filter picked while a new photo is still being read or placed: the newest photo ends up in
// the preview, in every live filter and in the state record the export reads.
TEST_F(WholeLoad, AFilterPickedWhileANewPhotoArrivesKeepsTheNewestPhoto) {
    struct Case {
        const char* what;
        bool whole_load;  // else a photo change
        int frames;       // from the request (or the new filter template) to the pick
    };
    // The frame counts spread the pick over the stages of a load. They depend on how long the
    // stages take, so if that timing changes, the counts must change too, or the cases no longer
    // hit the moments they are named after.
    const Case cases[] = {
        {"photo change, picked at once", false, 1},
        {"photo change, picked three frames later", false, 3},
        {"photo change, picked while the photo waits to be placed", false, 12},
        {"photo change, picked just before the photo is placed", false, 28},
        {"whole load, picked as its filter appears", true, 0},
        {"whole load, picked while the photo waits to be placed", true, 10},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        system_.send("TemplateLoader", "LoadWholeData", user_data({photo_}));
        // Each pass begins with a full load of the first photo and waits until everything has
        // settled, because the pass before ended with the second photo and filter "One". The check
        // of the name "photo_1" confirms that starting point.
        ASSERT_TRUE(system_.run_until(
            [&] { return shown() && !loading_panel() && !TemplateLoader::instance->IsDataLoading; },
            900));
        system_.engine().run_frames(40);
        ASSERT_EQ(ExportController::instance->_UserImage->name(), "photo_1");
        // The selector has to be open before the photo changes, so that the live copies of the
        // filters exist and can be checked for the new photo at the end.
        system_.send("LivePreviewCreator", "ActivateFilterSelector", "");
        system_.engine().step();
        if (each.whole_load) {
            Ref<GameObject> before = filter();
            system_.send("TemplateLoader", "LoadWholeData", user_data({photo2_}));
            // For a whole load the frames are counted from the moment the new filter appears, not
            // from the request. With 0 frames the pick is sent before another frame has run.
            ASSERT_TRUE(system_.run_until([&] { return filter() && filter() != before.get(); }));
        } else {
            system_.send("TemplateLoader", "ChangeImages", photo2_);
        }
        system_.engine().run_frames(each.frames);
        system_.send("LivePreviewCreator", "LoadFilterWithID", "1");
        ASSERT_TRUE(system_.run_until(
            [&] { return shown() && !loading_panel() && !TemplateLoader::instance->IsDataLoading; },
            900));
        system_.engine().run_frames(60);

        Object* photo = ExportController::instance->_UserImage.get();
        ASSERT_NE(photo, nullptr) << "the photo is lost";
        EXPECT_EQ(photo->name(), "photo_2");
        EXPECT_EQ(ExportController::instance->_CurrentThemePrefab.get(),
                  LivePreviewCreator::instance->FilterList[1].Filter.get());
        EXPECT_EQ(slot_sprite(*filter(), "Portrait"), photo);
        const auto& live = LivePreviewCreator::instance->LiveFilterList;
        // One live copy for each of the two entries in FilterList. The size is asserted first,
        // since the loop would pass without checking anything if the list were empty.
        ASSERT_EQ(live.size(), 2u);
        for (const Ref<GameObject>& copy : live) {
            EXPECT_EQ(slot_sprite(*copy, "Portrait"), photo) << "live picture";
        }
    }
}

TEST_F(WholeLoad, StartDataLoadsTheKeptUserDataAgain) {
    system_.send("TemplateLoader", "LoadWholeData", user_data({photo_}));
    ASSERT_TRUE(run_until_shown());
    Ref<GameObject> first = shown();
    // The message carries no data, so the loader has to use the user data it kept from the load
    // before. A new template object and the end of the old one prove that a real reload took
    // place.
    system_.send("TemplateLoader", "StartData", "");
    ASSERT_TRUE(system_.run_until([&] { return shown() && shown() != first.get(); }, 900));
    EXPECT_FALSE(first);
    EXPECT_EQ(TemplateLoader::instance->_UserData.imagesPath, std::vector<std::string>{photo_});
}

// Uses its own engine instead of the WholeLoad fixture, as it needs neither the preview scene nor
// the photo templates. The folder is again declared before the engine that uses it.
TEST(ParticleBundleLoad, OpensTheListedArchivesOfTheDevelopmentFolder) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    std::filesystem::create_directories(data.path() / "development");
    beat_archive(data.path() / "development", "Beat");
    // Three entries, one for each outcome: an archive that exists, a name that leads out of the
    // folder, and a plain name with no file behind it. The good one comes first, and the later two
    // must not undo it.
    system.engine().register_scene("Development", Json::parse(R"({"objects": [{"name": "Dev",
        "components": [{"type": "ParticleBundleLoad", "fields": {"_MyParticleBundles": [
          {"bundleName": "Beat.zip"}, {"bundleName": "../Beat.zip"}, {"bundleName": "none.zip"}]}}]}]})"));
    ASSERT_TRUE(system.engine().load_scene("Development"));
    system.engine().run_frames(2);
    auto& bundles = system.engine()
                        .active_scene()
                        ->find("Dev")
                        ->get_component<ParticleBundleLoad>()
                        ->_MyParticleBundles;
    auto* opened = dynamic_cast<AssetArchive*>(bundles[0]._LoadedBundle.get());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->template_names(), std::vector<std::string>{"Beat"});
    // The second entry is refused for its name, as the log line shows, and not because a file
    // could not be found. The third has an acceptable name but no file; both simply stay without a
    // bundle.
    EXPECT_FALSE(bundles[1]._LoadedBundle);
    EXPECT_TRUE(system.logged("Error Load Bundle === '../Beat.zip' is not a file name"));
    EXPECT_FALSE(bundles[2]._LoadedBundle);
}

}  // namespace
}  // namespace tavo
