// The export scene rebuilds the preview's composition from the state record: cameras and
// pictures of the size, the particle template with its texts, the filter or transition with the
// user's photos, then the song and the recording, the progress and the song's stop at the trim.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include "app/export_controller.hpp"
#include "app/show_toast.hpp"
#include "audiosync/sound_syncer.hpp"
#include "audiosync/synchronizers.hpp"
#include "export/apply_export_setting.hpp"
#include "export/capture_controller.hpp"
#include "platform/archive/archive_format.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/archive/object_template.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/movie/video_player.hpp"
#include "platform/visuals/scene_renderer.hpp"
#include "platform/visuals/ui_components.hpp"
#include "preview/overlays.hpp"
#include "template/filter_data.hpp"
#include "template/multiple_image_manager.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/system_harness.hpp"
#include "tests/support/zip_text.hpp"

namespace tavo {
namespace {

using testing::run_command;
using testing::SystemHarness;
using testing::TemporaryFolder;

using testing::bytes_of;

// The buffer gets the file's size first, so one read has to fill it. A short read is reported by
// the expectation, and the test goes on. The file is opened in binary mode because the bytes go
// into the archive unchanged.
std::vector<std::byte> file_bytes(const std::filesystem::path& path) {
    std::vector<std::byte> bytes(std::filesystem::file_size(path));
    FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    return bytes;
}

// One archive with a beat template (three variants, a camera, three text groups, a user-affected
// synchronizer), a filter template asking for light, a transition with five photo slots and a
// frame.
std::filesystem::path export_archive(const std::filesystem::path& folder) {
    // ffmpeg draws the picture from its own colour source, so the fixture needs no image on disk.
    // Red matters: the test of the recorded file looks for this colour in the middle of the video.
    std::filesystem::path dot = folder / "dot.png";
    std::string make_dot =
        "ffmpeg -v error -y -f lavfi -i color=red:s=8x8 -frames:v 1 " + dot.string();
    EXPECT_EQ(std::system(make_dot.c_str()), 0);
    std::vector<ZipEntryData> entries;
    // The index maps the names the tests ask for to the entries added below. "Missing" and "Gone",
    // which a later test asks for, are left out of it, so loading them has to fail. The sprite's
    // rectangle covers the whole 8 by 8 picture.
    entries.push_back({"archive.json", bytes_of(R"({"format": 1,
      "templates": {"Beat": {"file": "beat.json"}, "Filter": {"file": "filter.json"},
                    "Slides": {"file": "slides.json"}, "Frame": {"file": "frame.json"}},
      "sprites": {"Dot": {"file": "dot.png", "rect": [0, 0, 8, 8], "pivot": [0.5, 0.5],
                          "pixels_per_unit": 100}}})")});
    entries.push_back({"dot.png", file_bytes(dot)});
    // Each "$ref" points at the "id" of an object or component in the same document. Square starts
    // active and Portrait inactive, so an export in another size has to switch them visibly. The
    // first text group holds a Text and a RichText component, so one edit must reach both. Both
    // synchronizers are marked as affected by the user's setting, which lets the test follow the
    // slider values into them.
    entries.push_back({"beat.json", bytes_of(R"({"objects": [{"id": 1, "name": "Beat",
      "components": [{"type": "ParticleData", "fields": {
          "_720X1280": {"$ref": 2}, "_720X900": {"$ref": 3}, "_720X720": {"$ref": 4},
          "_Cameras": [{"$ref": 5}],
          "_SynchronizablePlugins": {"_SynchronizeScale": [{"$ref": 7}],
                                     "_SynchronizeParticle": [{"$ref": 8}]},
          "EditableText": [{"_PlaceHolder": "A", "_Text": [{"$ref": 21}], "_TextMeshPro": [{"$ref": 22}]},
                           {"_PlaceHolder": "B", "_Text": [{"$ref": 23}]},
                           {"_PlaceHolder": "C", "_Text": [{"$ref": 24}]}]}}],
      "children": [
        {"id": 2, "name": "Portrait", "active": false},
        {"id": 3, "name": "InstaPortrait", "active": false},
        {"id": 4, "name": "Square", "active": true},
        {"name": "Eye", "position": [0, 0, -10], "components": [{"id": 5, "type": "Camera",
          "fields": {"clearFlags": 1}}]},
        {"name": "Pulse", "components": [{"id": 7, "type": "AudioSynchronizer.SynchronizeScale",
          "fields": {"_IsAffectedToUserSetting": true}}]},
        {"name": "Sparks", "components": [{"type": "ParticleSystem"},
          {"id": 8, "type": "AudioSynchronizer.SynchronizeParticle",
           "fields": {"_IsAffectedToUserSetting": true}}]},
        {"name": "Title", "components": [{"id": 21, "type": "Text", "fields": {"text": "A"}},
                                          {"id": 22, "type": "RichText", "fields": {"text": "A"}}]},
        {"name": "Names", "components": [{"id": 23, "type": "Text", "fields": {"text": "B"}}]},
        {"name": "Date", "components": [{"id": 24, "type": "Text", "fields": {"text": "C"}}]}]}]})")});
    // Just the portrait variant holds pictures, ids 11 and 12, and it starts inactive. AssignLight
    // is what makes the export put the state's light material on them. The synchronizer with id 9
    // gives the filter its own place for the beats value.
    entries.push_back({"filter.json", bytes_of(R"({"objects": [{"name": "Filter",
      "components": [{"type": "FilterData", "fields": {
          "Portrait": {"$ref": 1}, "InstaPortrait": {"$ref": 2}, "Square": {"$ref": 3},
          "AssignLight": true,
          "_SynchronizeScales": [{"$ref": 9}],
          "_ImageLists_Portrait": [{"_Images": [{"$ref": 11}, {"$ref": 12}]}]}}],
      "children": [
        {"id": 1, "name": "Portrait", "active": false, "components": [
          {"id": 11, "type": "Image", "fields": {"sprite": {"$asset": "sprite/Dot"}}},
          {"id": 12, "type": "Image", "fields": {"sprite": {"$asset": "sprite/Dot"}}}]},
        {"id": 2, "name": "InstaPortrait"},
        {"id": 3, "name": "Square"},
        {"name": "Beat", "components": [{"id": 9, "type": "AudioSynchronizer.SynchronizeScale",
          "fields": {"_IsAffectedToUserSetting": true}}]}]}]})")});
    // The slot list and the slot objects are built apart and meet through their ids: slot i refers
    // to id 11 + i, so the third entry points at 13, the Image of "Slot2". Changing the base in
    // one loop without the other breaks the references.
    std::string slots;
    for (int i = 0; i < 5; ++i) {
        slots += (i ? ", " : "") + std::string(R"({"_Image": [{"$ref": )") +
                 std::to_string(11 + i) + "}]}";
    }
    // The names Slot0 to Slot4 are part of the fixture's contract, since the transition test finds
    // each picture by the path "PortraitObject/Slot" and its number.
    std::string slot_objects;
    for (int i = 0; i < 5; ++i) {
        slot_objects += (i ? ", " : "") + std::string(R"({"name": "Slot)") + std::to_string(i) +
                        R"(", "components": [{"id": )" + std::to_string(11 + i) +
                        R"(, "type": "Image", "fields": {"sprite": {"$asset": "sprite/Dot"}}}]})";
    }
    entries.push_back({"slides.json", bytes_of(R"({"objects": [{"name": "Slides",
      "components": [{"type": "MultipleImageManager", "fields": {
          "PortraitObject": {"$ref": 1}, "InstaPortraitObject": {"$ref": 2},
          "SquareObject": {"$ref": 3}, "_AnimatorPortrait": {"$ref": 4},
          "_ImageDataPortrait": [)" + slots + R"(]}}, {"id": 4, "type": "Animator"}],
      "children": [
        {"id": 1, "name": "PortraitObject", "active": false, "children": [)" +
                                               slot_objects + R"(]},
        {"id": 2, "name": "InstaPortraitObject"},
        {"id": 3, "name": "SquareObject"}]}]})")});
    // The frame is stored inactive, small and pinned to the centre with an offset. These are the
    // opposite of what the export should leave, so the frame test can tell that it was switched on
    // and stretched over its parent.
    entries.push_back({"frame.json", bytes_of(R"({"objects": [{"name": "Frame", "active": false,
      "rect": {"anchor_min": [0.5, 0.5], "anchor_max": [0.5, 0.5], "anchored_position": [3, 4],
               "size_delta": [10, 10], "pivot": [0.5, 0.5]},
      "components": [{"type": "Image"}]}]})")});
    std::filesystem::path path = folder / "export.zip";
    write_zip(path, entries);
    return path;
}

// Each test gets a fresh system with the preview scene loaded and a state record filled as for a
// portrait export with a particle template and a filter. A test changes the fields it cares about
// and then starts the export scene, which reads them.
class ExportScene : public ::testing::Test {
  protected:
    // Thirty frames a second is the base of the frame counts in the tests: a ten-second trim is
    // 300 frames, and a three-second one is 90.
    ExportScene() : system_(data_.path(), 30) {
        // SystemHarness provides no renderer of its own, so the fixture adds one before the first
        // scene is loaded.
        system_.engine().provide(std::make_shared<SceneRenderer>(system_.engine(), false, 1));
        system_.engine().load_scene("_PreviewScreen");
        system_.engine().run_frames(2);
        // Opening is asynchronous and moves on while frames run, so the result is read after
        // done() or the 300-frame limit. The checks are EXPECT because the fatal ASSERT forms
        // cannot be used in a constructor.
        ArchiveRequest opening =
            ArchiveLibrary::of(system_.engine()).open_async(export_archive(data_.path()));
        EXPECT_TRUE(system_.run_until([&] { return opening.done(); }, 300));
        archive_ = opening.get();
        EXPECT_NE(archive_, nullptr) << opening.error();
        ExportController& s = state();
        s.IsExport = true;
        // The quality is the width of a portrait video: with size "0", whose target is 720 by
        // 1280, a width of 360 gives the 640 lines that the recorded file is checked for.
        s.VideoQuality = 360;
        s.CurrentSize = "0";
        s._IsBundle = true;
        s._currentParticleAssetBundle = archive_;
        s._particleObjectName = "Beat";
        s._CurrentThemePrefab = object_template("Filter");
        s._LightMaterial = &light_;
        s.startTime = 0;
        s.endTime = 10;
        // The second value is negative on purpose. The particle synchronizer must end up with 12,
        // its magnitude, while the beats arrive unchanged as 7.
        s._beatsValue = 7;
        s._sumulationValue = -12;
    }
    static ExportController& state() { return *ExportController::instance; }
    // Runs frames until the template is loaded, like the opening of the archive. The returned
    // pointer is used after the request object is gone, and the caller does not own it. A name
    // that fails to load is reported with the request's error.
    ObjectTemplate* object_template(const std::string& name) {
        TemplateRequest loading = archive_->load_template_async(name);
        EXPECT_TRUE(system_.run_until([&] { return loading.done(); }, 300));
        EXPECT_NE(loading.get(), nullptr) << loading.error();
        return loading.get();
    }
    // A clip of silence of that many seconds in the mixer's format.
    Ref<Object> song(float seconds) {
        audio::AudioFormat format = system_.engine().service<AudioSystem>()->format();
        // The length is cut to whole sample frames before it is multiplied by the channels, so no
        // frame is left incomplete. At 48000 Hz in stereo, 12 seconds are 576000 frames and
        // 1152000 values.
        std::vector<float> samples(
            static_cast<std::size_t>(seconds * format.sample_rate) * format.channels, 0.0f);
        // clips_ owns the clip, because a Ref does not keep its object alive. The clip is held
        // through a pointer, so its address stays the same when the vector grows for a second
        // song.
        clips_.push_back(std::make_unique<AudioClip>(
            std::make_shared<audio::AudioClip>("song", format, std::move(samples))));
        return clips_.back().get();
    }
    // Loads the export scene and runs until recording started (or the limit).
    bool export_until_recording(int limit = 300) {
        // The step lets the new scene start before the wait. Tests call this several times in a
        // row, and an exporter still recording from the pass before could otherwise satisfy the
        // condition at once.
        system_.engine().load_scene("_ExportScene");
        system_.engine().step();
        return system_.run_until(
            [] {
                // The instance is tested first because there may be no exporter while the scenes
                // change.
                return ApplyExportSetting::instance && ApplyExportSetting::instance->isSoundPlaying;
            },
            limit);
    }
    // Dereferences the instance without a check, so an export scene has to be running. Another
    // load brings another exporter, and references taken from the earlier one must not be used
    // after it.
    ApplyExportSetting& exporter() { return *ApplyExportSetting::instance; }

    // The order of the members matters. The folder is made before the system that takes its path,
    // and it is removed after that system has shut down and let go of its files.
    TemporaryFolder data_;
    SystemHarness system_;
    AssetArchive* archive_ = nullptr;
    Material light_;
    std::vector<std::unique_ptr<Object>> clips_;
};

// The four exports run one after another in the same system, so a pass also shows that the
// pictures switched on by the size before are off again.
TEST_F(ExportScene, EachSizeRoutesItsTargetsAndShowsOnlyItsPictures) {
    const struct {
        const char* code;
        int shown;
    } cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}};
    for (const auto& each : cases) {
        state().CurrentSize = each.code;
        ASSERT_TRUE(export_until_recording()) << each.code;
        ApplyExportSetting& e = exporter();
        ExportController& s = state();
        // These arrays and the ones below share the order of the size codes, so one index picks
        // everything that belongs together. Code "1" stands for index 1: the 720X900 target, its
        // video target and the 4:5 pictures.
        RenderTexture* targets[] = {s._RenderTexture_720X1280.get(), s._RenderTexture_720X900.get(),
                                    s._RenderTexture_720X720.get(),
                                    s._RenderTexture_1280X720.get()};
        RenderTexture* videos[] = {
            s._myRenderTexture_720X1280_Video.get(), s._myRenderTexture_720X900_Video.get(),
            s._myRenderTexture_720X720_Video.get(), s._myRenderTexture_1280X720_Video.get()};
        RenderTexture* target = targets[each.shown];
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(e._MainCamera->targetTexture.get(), target) << each.code;
        EXPECT_EQ(e._VideoCamera->targetTexture.get(), videos[each.shown]) << each.code;
        EXPECT_EQ(e._Projector->texture.get(), target);
        Ref<RawImage> displays[] = {e._ProjectorDisplay_9_16, e._ProjectorDisplay_4_5,
                                    e._ProjectorDisplay_1_1, e._ProjectorDisplay_16_9};
        Ref<RawImage> outputs[] = {e._FinalOutPut_9_16, e._FinalOutPut_4_5, e._FinalOutPut_1_1,
                                   e._FinalOutPut_16_9};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(displays[i]->game_object().active_self(), i == each.shown) << each.code;
            EXPECT_EQ(outputs[i]->game_object().active_self(), i == each.shown) << each.code;
        }
        EXPECT_EQ(outputs[each.shown]->texture.get(), target);
        EXPECT_EQ(displays[each.shown]->texture.get(), target);
        // The output picture shows the composition target. A final camera drawing into that same
        // target would read and write one texture at once, so it needs a separate one of equal
        // size.
        RenderTexture* own = e._FinalOutputCamera->targetTexture.get();
        ASSERT_NE(own, nullptr);
        EXPECT_NE(own, target) << "the final-output camera draws into a target of its own";
        EXPECT_EQ(own->width(), target->width());
        EXPECT_EQ(own->height(), target->height());

        GameObject& beat = *e._CurrentParticle;
        // The template's own camera has to draw into the composition target, or its content would
        // be absent from the export. The fixture gives it no target, so a null here means that the
        // export left it alone.
        Camera* eye = beat.find_child("Eye")->get_component<Camera>();
        if (each.shown == 3) {
            // A particle template has no 16:9 variant: its variants and cameras keep their state.
            EXPECT_FALSE(beat.find_child("Portrait")->active_self());
            EXPECT_TRUE(beat.find_child("Square")->active_self());
            EXPECT_EQ(eye->targetTexture.get(), nullptr);
        } else {
            const char* variants[] = {"Portrait", "InstaPortrait", "Square"};
            // For code "1" InstaPortrait must be active and the other two not, although the stored
            // template has Square switched on.
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(beat.find_child(variants[i])->active_self(), i == each.shown);
            }
            EXPECT_EQ(eye->targetTexture.get(), target);
        }
    }
}

// Steps the engine by hand and notes the first frame in which each stage's flag is seen. Zero
// stands for "not seen yet", which is why the frames are counted from 1.
TEST_F(ExportScene, StepsRunInOrderParticleFilterSongRecording) {
    state()._CurrentAudioClip = song(12);
    system_.engine().load_scene("_ExportScene");
    std::uint64_t particle = 0, filter = 0, sound = 0, recording = 0;
    for (std::uint64_t frame = 1; frame < 300 && !recording; ++frame) {
        system_.engine().step();
        ApplyExportSetting* e = ApplyExportSetting::instance.get();
        if (!e) {
            continue;
        }
        // This is checked in every frame with an exporter, because the order of first frames below
        // would not show a filter object that exists before its own flag is set.
        if (e->_CurrentTheme && !e->IsParticleInstantiated) {
            ADD_FAILURE() << "the filter came before the particle template";
        }
        if (!particle && e->IsParticleInstantiated)
            particle = frame;
        if (!filter && e->IsFilterOrTransitionGenerated)
            filter = frame;
        if (!sound && e->IsSoundLoaded)
            sound = frame;
        // The two loading displays change places when recording starts: the data loaders show
        // until then, and the main loader with the progress from then on.
        if (e->isSoundPlaying) {
            recording = frame;
            EXPECT_TRUE(e->MainLoader->active_self());
            EXPECT_FALSE(e->_DataLoaders->active_self());
        } else {
            EXPECT_TRUE(e->_DataLoaders->active_self());
        }
    }
    // Without this check a recording that never started would leave 0 in the comparisons. A filter
    // or sound stage never seen also stays at 0 and breaks the chain. The later steps may share a
    // frame, so they are compared with "less or equal".
    ASSERT_NE(recording, 0u);
    EXPECT_LT(particle, filter) << "the filter waits a frame after the particle template";
    EXPECT_LE(filter, sound);
    EXPECT_LE(sound, recording);
    ApplyExportSetting& e = exporter();
    EXPECT_EQ(e._TavoClip.get(), state()._CurrentAudioClip.get());
    EXPECT_TRUE(system_.engine()
                    .find_object("CaptureController")
                    ->get_component<CaptureController>()
                    ->IsCapturing);
    // Ten is the length of the trim in the state record, not the twelve seconds of the song.
    EXPECT_FLOAT_EQ(e.CurrentTime, 10);
    EXPECT_EQ(e._CurrentParticle->parent(), e._ParticleParent.get());
    EXPECT_EQ(e._CurrentTheme->parent(), e._ThemeParent.get());
    EXPECT_FALSE(e._VideoParent->active_self()) << "no video layer without a user video";
    EXPECT_FALSE(e.DefaultVideoEffct->active_self());
    // The sliders' values reach the export's template and filter.
    GameObject& beat = *e._CurrentParticle;
    EXPECT_FLOAT_EQ(beat.find_child("Pulse")->get_component<SoundSyncer>()->Beats, 7);
    auto* sparks = beat.find_child("Sparks")->get_component<SynchronizeParticle>();
    EXPECT_FLOAT_EQ(sparks->Beats, 7);
    EXPECT_FLOAT_EQ(sparks->beatSimulation, 12) << "the simulation slider's magnitude";
    EXPECT_FLOAT_EQ(e._CurrentTheme->find_child("Beat")->get_component<SoundSyncer>()->Beats, 7);
    // The watermark is placed once, at the top.
    int shown = 0;
    // Adding the flags counts the visible marks, so neither none nor two of them would pass.
    for (const Ref<GameObject>& mark : WaterMark::instance->_TopRandom) {
        shown += mark->active_self();
    }
    EXPECT_EQ(shown, 1);
}

// The filter is exported without and then with a user photo. The light has to reach the pictures
// in both cases, as it depends on the template's AssignLight and not on the photo.
TEST_F(ExportScene, FilterWithLightAndWithoutAPhotoKeepsItsPicturesAndGetsTheLight) {
    for (bool with_photo : {false, true}) {
        Sprite photo(render::Sprite{});
        state()._UserImage = with_photo ? Ref<Object>(&photo) : Ref<Object>();
        ASSERT_TRUE(export_until_recording());
        GameObject& filter = *exporter()._CurrentTheme;
        EXPECT_TRUE(filter.find_child("Portrait")->active_self());
        EXPECT_FALSE(filter.find_child("Square")->active_self());
        for (Image* image :
             filter.find_child("Portrait")->get_components_in_children<Image>(true)) {
            EXPECT_EQ(image->material.get(), &light_);
            if (with_photo) {
                EXPECT_EQ(image->sprite.get(), &photo);
            } else {
                // A missing photo must not empty the pictures. The pointer is checked for being
                // set first, since a null sprite would also differ from the photo and pass the
                // next line.
                ASSERT_TRUE(image->sprite) << "the template's own picture stays";
                EXPECT_NE(image->sprite.get(), &photo);
            }
        }
    }
}

// The filter set by the fixture stays in the record, and the transition flag selects the other
// path. The three sprites are blank and are told apart by their addresses alone, so they have to
// stay in place while the export uses them.
TEST_F(ExportScene, TransitionWithFiveSlotsAndThreePhotos) {
    state()._IsMultiTransaction = true;
    state()._CurrentMultipleTransaction = object_template("Slides");
    Sprite photos[] = {Sprite(render::Sprite{}), Sprite(render::Sprite{}),
                       Sprite(render::Sprite{})};
    state()._UserImages = {&photos[0], &photos[1], &photos[2]};
    ASSERT_TRUE(export_until_recording());
    ApplyExportSetting& e = exporter();
    ASSERT_TRUE(e.CurrentMultipleImageTemplate);
    GameObject& slides = *e.CurrentMultipleImageTemplate;
    EXPECT_EQ(e._manager.get(), slides.get_component<MultipleImageManager>());
    EXPECT_TRUE(slides.find_child("PortraitObject")->active_self());
    EXPECT_FALSE(slides.find_child("SquareObject")->active_self());
    for (int i = 0; i < 5; ++i) {
        Image& slot =
            *slides.find_child("PortraitObject/Slot" + std::to_string(i))->get_component<Image>();
        // Photos fill the slots in order. Slots 3 and 4 have none left and must still hold the
        // sprite stored in the template.
        if (i < 3) {
            EXPECT_EQ(slot.sprite.get(), &photos[i]) << i;
        } else {
            ASSERT_TRUE(slot.sprite) << i;
            EXPECT_NE(slot.sprite.get(), &photos[0]) << "slot " << i << " keeps its picture";
        }
    }
    // The sequence restarts for the export: three photos over the ten-second trim.
    const ImagesManager& sequence = e._manager->_imageManager;
    // The count is that of the photos, not of the five slots. The ten seconds are shared among
    // them, so a photo has 10 / 3, about 3.33 seconds.
    EXPECT_EQ(sequence._TotalImages, 3);
    EXPECT_FLOAT_EQ(sequence.clipLength, 10);
    EXPECT_FLOAT_EQ(sequence.distance, 10.0f / 3);
}

// Texts are matched to groups by position. With one text the other groups keep their placeholders,
// and with four the last has no group and is dropped. The empty case follows an edited one, so "A"
// coming back shows that the edit went into the export's copy and not into the loaded template.
TEST_F(ExportScene, EditedTextsReachTheirGroupsOnly) {
    const struct {
        std::vector<std::string> texts;
        std::vector<std::string> shown;  // Title, Names, Date
    } cases[] = {{{"Happy"}, {"Happy", "B", "C"}},
                 {{}, {"A", "B", "C"}},
                 {{"1", "2", "3", "4"}, {"1", "2", "3"}}};
    for (const auto& each : cases) {
        state()._myTextData_particle.data = each.texts;
        ASSERT_TRUE(export_until_recording());
        GameObject& beat = *exporter()._CurrentParticle;
        EXPECT_EQ(beat.find_child("Title")->get_component<Text>()->text, each.shown[0]);
        EXPECT_EQ(beat.find_child("Title")->get_component<RichText>()->text, each.shown[0]);
        EXPECT_EQ(beat.find_child("Names")->get_component<Text>()->text, each.shown[1]);
        EXPECT_EQ(beat.find_child("Date")->get_component<Text>()->text, each.shown[2]);
    }
}

TEST_F(ExportScene, ProgressOfATenSecondTrimRunsToOneHundredAndStays) {
    state()._CurrentAudioClip = song(12);
    ASSERT_TRUE(export_until_recording());
    // A Ref becomes empty when the exporter is destroyed, which a plain reference could not show.
    // That is how the loop notices that the system has left the export scene.
    Ref<ApplyExportSetting> e = &exporter();
    EXPECT_FLOAT_EQ(e->TotalLength, 10);
    std::vector<int> seen;
    // Until the export is done and the system goes back to the preview.
    for (int frame = 0; frame < 400 && e; ++frame) {
        system_.engine().step();
        // The step itself may end the export scene, so the exporter is checked again before its
        // text is read.
        if (!e) {
            break;
        }
        std::string text = e->_Percentage->text;
        ASSERT_EQ(text.back(), '%') << text;
        // The sign is cut off before the conversion, so "42%" gives 42.
        int percent = std::stoi(text.substr(0, text.size() - 1));
        ASSERT_TRUE(seen.empty() || percent >= seen.back()) << "never goes back";
        seen.push_back(percent);
        if (percent == 100) {
            EXPECT_TRUE(e->VideoReadyNow);
            EXPECT_FALSE(e->startCalculate);
            EXPECT_FLOAT_EQ(e->Loader->fillAmount, 1);
        }
    }
    // More than 300 readings mean that the exporter was still there after the ten seconds, so the
    // loop has also seen the value rest at 100.
    ASSERT_GT(seen.size(), 300u);
    EXPECT_LE(seen.front(), 1);
    EXPECT_EQ(seen.back(), 100);
    // It reached 100 within a frame of ten seconds (300 frames) and then stayed.
    auto first_hundred = std::find(seen.begin(), seen.end(), 100) - seen.begin();
    // Ten seconds at 30 frames a second are 300 frames. The list counts from 0, so the 300th
    // reading has index 299, and one frame either way is allowed for the start.
    EXPECT_NEAR(static_cast<double>(first_hundred), 299, 1);
}

// With equal start and end the length is 0, and progress cannot come from dividing by it. The
// export still enters the recording state, and a single step later it must report that it is
// finished.
TEST_F(ExportScene, ATrimWithoutLengthIsDoneAtOnce) {
    state()._CurrentAudioClip = song(12);
    state().startTime = 5;
    state().endTime = 5;
    ASSERT_TRUE(export_until_recording());
    system_.engine().step();
    ApplyExportSetting& e = exporter();
    EXPECT_EQ(e._Percentage->text, "100%");
    EXPECT_TRUE(e.VideoReadyNow);
    EXPECT_FALSE(e.isSoundPlaying);
}

TEST_F(ExportScene, SongStopsAtTheTrimEnd) {
    // The second trim starts inside the song, so it tells a stop after the trim's length from a
    // stop at its end position: 5 - 2 seconds are 90 frames, not 150.
    const struct { float start, end; } cases[] = {{0, 10}, {2, 5}};
    for (const auto& each : cases) {
        state().IsExport = true;
        state()._CurrentAudioClip = song(12);
        state().startTime = each.start;
        state().endTime = each.end;
        ASSERT_TRUE(export_until_recording());
        Ref<ApplyExportSetting> e = &exporter();
        AudioSource& player = *e->_Audio;
        EXPECT_TRUE(player.isPlaying()) << "the recorder starts the song";
        EXPECT_EQ(player.clip.get(), e->_TavoClip.get());
        EXPECT_NEAR(player.time(), each.start, 0.05) << "and it runs from the trim start";
        int frames = 0;
        // The cap of 1000 frames is far above the 300 of the longer trim and ends the loop if the
        // song never stops.
        while (e && e->isSoundPlaying && frames < 1000) {
            system_.engine().step();
            ++frames;
        }
        // The player belongs to the export scene and is held here by a plain reference, so the
        // exporter must still exist before the player is read again.
        ASSERT_TRUE(e) << "the export scene is still there when the song stops";
        EXPECT_FALSE(player.isPlaying());
        EXPECT_NEAR(frames, (each.end - each.start) * 30, 1) << each.start;
    }
}

// Three exports share one system: nothing chosen, then a layer and a frame, then names that cannot
// be found. The last pass keeps the layer from the second, so what it changes is the template, the
// frame and the filter.
TEST_F(ExportScene, LayerFrameAndMissingPiecesDoNotStopTheExport) {
    // No layer chosen: the layer picture is hidden rather than drawn plain over the work.
    state()._LayerSprite.reset();
    ASSERT_TRUE(export_until_recording());
    EXPECT_FALSE(exporter()._LayerImage->game_object().active_self());
    EXPECT_FALSE(exporter().CurrentFrame);

    // A layer and a frame chosen in the preview both show in the export.
    Sprite layer(render::Sprite{});
    state()._LayerSprite = &layer;
    // The frame needs three entries together: the flag, the archive that holds it and its name
    // there.
    state()._IsFrameSelected = true;
    state()._CurrentFrame = archive_;
    state()._FramePrefabName = "Frame";
    ASSERT_TRUE(export_until_recording());
    ApplyExportSetting& e = exporter();
    EXPECT_TRUE(e._LayerImage->game_object().active_self());
    EXPECT_EQ(e._LayerImage->sprite.get(), &layer);
    ASSERT_TRUE(e.CurrentFrame);
    GameObject& frame = *e.CurrentFrame;
    EXPECT_TRUE(frame.active_self());
    EXPECT_EQ(frame.parent(), e._FrameParent.get());
    // The stored frame had both anchors at the centre and a size of 10 by 10. An upper anchor of 1
    // with no extra size shows that it was refitted to its parent.
    EXPECT_EQ(frame.rect.anchor_max, (Vec2{1, 1}));
    EXPECT_EQ(frame.rect.size_delta, (Vec2{0, 0}));

    // A template name the archive does not hold, a frame that is gone and no filter: logged,
    // and the export still records.
    state()._particleObjectName = "Missing";
    state()._FramePrefabName = "Gone";
    state()._CurrentThemePrefab = nullptr;
    ASSERT_TRUE(export_until_recording());
    EXPECT_FALSE(exporter()._CurrentParticle);
    EXPECT_FALSE(exporter()._CurrentTheme);
    EXPECT_FALSE(exporter().CurrentFrame);
    // logged() searches everything written since the system was made. No export before this pass
    // asked for a missing name, so these lines belong to it.
    EXPECT_TRUE(system_.logged("Error Load Particle === "));
    EXPECT_TRUE(system_.logged("Error Load Frame === "));
}

TEST_F(ExportScene, UserVideoComesFirstAndTheTemplateFollowsItsFirstFrame) {
    std::filesystem::path clip = data_.path() / "clip.mp4";
    // Two seconds of plain blue at 30 frames a second are made on the spot, long enough for a trim
    // from 500 to 1500 milliseconds to lie well inside the clip.
    std::string command =
        "ffmpeg -v error -y -f lavfi -i color=c=blue:s=32x16:r=30:d=2 -c:v libx264 -pix_fmt "
        "yuv420p " +
        clip.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    ExportController& s = state();
    s.IsSelectedVideo = true;
    s.OriginalVidePath = clip.string();
    s.videoStartTime = 500;
    s.videoEndTime = 1500;
    // The sizes and the scale differ from one another, so a value copied to the wrong picture
    // would be noticed.
    s._VideoRendererBackHeightWight = {300, 200};
    s._VideoRendererBackScale = {2, 2, 1};
    s.RawImageWidth = 640;
    s.RawImageHeight = 320;
    system_.engine().load_scene("_ExportScene");
    // One step alone is run here, because the checks that follow are about the state before the
    // video has delivered a frame. export_until_recording() would already have passed it.
    system_.engine().step();
    ApplyExportSetting& e = exporter();
    EXPECT_FALSE(e._CurrentParticle) << "nothing of the template before the video's first frame";
    EXPECT_FALSE(e.IsParticleInstantiated);
    EXPECT_TRUE(e._VideoParent->active_self());
    EXPECT_TRUE(e.VideoEffectParent->active_self());
    GameObject& back = e._VideoRendererBack->game_object();
    EXPECT_TRUE(back.active_self());
    EXPECT_EQ(back.rect.size_delta, (Vec2{300, 200}));
    EXPECT_EQ(back.transform.local_scale, (Vec3{2, 2, 1}));
    EXPECT_EQ(e._SetOriginal->game_object().rect.size_delta, (Vec2{640, 320}));
    EXPECT_TRUE(e.DefaultVideoEffct->active_self());
    Camera* fallback = e.DefaultVideoEffct->find_child("DefaultEffect")->get_component<Camera>();
    // The fallback effect has its own camera, and it draws into the video target of the chosen
    // size, here "0", rather than into the composition target.
    EXPECT_EQ(fallback->targetTexture.get(), s._myRenderTexture_720X1280_Video.get());

    ASSERT_TRUE(system_.run_until([&] { return e.isSoundPlaying; }, 300));
    VideoPlayer& player = *e.VCR->get_component<VideoPlayer>();
    ASSERT_TRUE(player.texture());
    // The four pictures are different ways to fit the same video, so they have to share the
    // player's one texture.
    for (RawImage* picture : {e._VideoRendererBack.get(), e._SetFitTOScale.get(),
                              e._SetOriginal.get(), e._SetStretch.get()}) {
        EXPECT_EQ(picture->texture.get(), player.texture());
    }
    ASSERT_TRUE(e._CurrentParticle);
    // The fixture has set a filter in the record, so its absence comes from the selected video and
    // not from an empty field.
    EXPECT_FALSE(e._CurrentTheme) << "no filter over the user's video";
    EXPECT_TRUE(e._VideoParent->active_self());
    // The video keeps to its trim while the export records.
    for (int frame = 0; frame < 90; ++frame) {
        system_.engine().step();
        EXPECT_GE(player.GetCurrentTimeMs(), 450);
        EXPECT_LE(player.GetCurrentTimeMs(), 1540);
    }
}

// Neither path is finished by the exporter itself. It passes the work on through static hooks,
// which the test replaces with small functions that note what they are given.
TEST_F(ExportScene, FastTransitionAndSlideshowAreHandedToTheirExporters) {
    ExportController& s = state();
    Sprite photo(render::Sprite{});
    s._IsFastTransition = true;
    s._FastTransitionUserImages = {&photo};
    s._CurrentFastTransitionBundle = archive_;
    s._CurrentFastTransitionPrefabname = "Cut";
    s.CurrentSize = "2";
    s._FastTransitionAudioStartTime = 1;
    s._FastTransitionAudioEndTime = 4;
    s.VideoLenght = 3;
    std::vector<transitionDataExport> handed;
    // The hook captures local variables by reference but is static and would outlive them. It is
    // therefore cleared as soon as the frames have run, before the results are checked.
    ApplyExportSetting::fast_transition_export = [&](const transitionDataExport& record) {
        handed.push_back(record);
    };
    system_.engine().load_scene("_ExportScene");
    system_.engine().run_frames(5);
    ApplyExportSetting::fast_transition_export = nullptr;
    // Five frames are run, so a record handed over again in a later frame would show up as a
    // second entry.
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].Images.size(), 1u);
    EXPECT_EQ(handed[0].TransitionBundle.get(), archive_);
    EXPECT_EQ(handed[0].TransitionPrefabName, "Cut");
    EXPECT_EQ(handed[0].Size, "2");
    EXPECT_FLOAT_EQ(handed[0].AudioStartTime, 1);
    EXPECT_FLOAT_EQ(handed[0].AudioEndTime, 4);
    EXPECT_FLOAT_EQ(handed[0].TotalVideoLength, 3);
    EXPECT_FALSE(exporter()._CurrentParticle) << "the fast transition does the rest";

    // A slideshow: its theme copied under the slideshow's parent, only the variant kept, the
    // progress counting the theme's whole seconds.
    s._IsFastTransition = false;
    ShowToast& toast = *ShowToast::instance;
    toast.isPhotoSlideshow = true;
    toast.videoSizeNumber = 2;
    ShowToast::totalThemeTime = 4;
    // The theme is made in the persistent scene so that it is still there after the export scene
    // has replaced the current one.
    GameObject& theme = system_.engine().persistent_scene().create_object("Theme");
    toast.SpamMovieTheme = &theme;
    // The start value of -1 is not a variant that the test expects, so a hook that was never
    // called cannot pass for the right answer. The size number 2 should come back as index 2.
    int variant = -1;
    ApplyExportSetting::copy_slideshow_theme = [](Object&, Scene& scene) {
        return &scene.create_object("ThemeCopy");
    };
    ApplyExportSetting::show_slideshow_variant = [&](GameObject&, int index) { variant = index; };
    system_.engine().load_scene("_ExportScene");
    system_.engine().run_frames(3);
    ApplyExportSetting::copy_slideshow_theme = nullptr;
    ApplyExportSetting::show_slideshow_variant = nullptr;
    ApplyExportSetting& e = exporter();
    ASSERT_TRUE(toast.showPreview);
    EXPECT_EQ(toast.showPreview->parent(), system_.engine().find_object("PhotoslideshowTheme"));
    EXPECT_EQ(variant, 2);
    EXPECT_TRUE(e.startCalculate);
    // The total is the theme's four seconds, not the ten-second trim still in the state record.
    EXPECT_FLOAT_EQ(e.TotalLength, 4);
    EXPECT_TRUE(e.MainLoader->active_self());
    EXPECT_FALSE(e.isSoundPlaying) << "the slideshow ends its own recording";
    EXPECT_FALSE(e._CurrentParticle);
    toast.isPhotoSlideshow = false;
}

// Both cases must reach recording in spite of the error. An unknown code leaves the final camera
// without a target. With a known code and no target for it, the matching 4:5 picture is still
// switched on.
TEST_F(ExportScene, AnUnknownSizeOrAMissingTargetIsLoggedAndTheExportGoesOn) {
    state().CurrentSize = "7";
    ASSERT_TRUE(export_until_recording());
    EXPECT_TRUE(system_.logged("Export Size Error === "));
    EXPECT_FALSE(exporter()._FinalOutputCamera->targetTexture);

    state().CurrentSize = "1";
    state()._RenderTexture_720X900 = nullptr;
    ASSERT_TRUE(export_until_recording());
    EXPECT_TRUE(system_.logged("Failed to set in final out cam"));
    EXPECT_FALSE(exporter()._FinalOutputCamera->targetTexture) << "it keeps its target";
    EXPECT_TRUE(exporter()._FinalOutPut_4_5->game_object().active_self());
}

TEST_F(ExportScene, TheRecordedFileIsTheFinalPictureOverTheTrimAndTheSystemReturns) {
    ShowToast::instance->androidVertion = 30;
    state()._CurrentAudioClip = song(4);
    state().startTime = 1;
    state().endTime = 3;
    ASSERT_TRUE(export_until_recording());
    std::filesystem::path gallery = data_.path() / "gallery";
    // The error code keeps a gallery folder that does not exist yet from throwing: the listing is
    // then empty, and the empty path returned means that nothing is stored so far.
    auto stored = [&] {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(gallery, error)) {
            if (entry.path().extension() == ".mp4") {
                return entry.path();
            }
        }
        return std::filesystem::path();
    };
    bool back = false;
    for (int step = 0; step < 4000 && !back; ++step) {
        system_.engine().step();
        // The return to the preview and the stored file may come in either order, so the loop
        // waits until both are seen.
        back = system_.active_scene() == "_PreviewScreen" && !stored().empty();
        // The trim takes 60 frames, so the first steps run at full speed. After them the test
        // waits for work done outside the frame loop, and a short sleep gives it real time: about
        // 3900 sleeps of 2 milliseconds come to nearly 8 seconds at most.
        if (!back && step > 90) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ASSERT_TRUE(back) << "the host stored the video and the system went back to the preview";
    std::string file = stored().string();
    // ffprobe decodes the stream to count its frames and prints one line such as "360,640,60". The
    // quotes are needed because the names of finished videos contain a space.
    auto probe = run_command(
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
        "stream=width,height,nb_read_frames -of csv=p=0 '" +
        file + "'");
    ASSERT_EQ(probe.exit_code, 0);
    int width = 0, height = 0, frames = 0;
    ASSERT_EQ(std::sscanf(probe.out.c_str(), "%d,%d,%d", &width, &height, &frames), 3) << probe.out;
    EXPECT_EQ(width, 360);
    EXPECT_EQ(height, 640);
    EXPECT_NEAR(frames, 60, 1) << "two seconds of trim at 30 frames a second";
    // The middle of the picture is the filter's red photo slots, drawn through the
    // composition target into the final-output picture.
    auto pixel = run_command("ffmpeg -v error -ss 1 -i '" + file +
                             "' -frames:v 1 -vf crop=2:2:179:319 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(pixel.exit_code, 0);
    ASSERT_GE(pixel.out.size(), 3u);
    // A plain char may be signed, and a strong red would then read as a negative number. The
    // limits below leave room for what the video encoding does to the colour.
    auto red = static_cast<unsigned char>(pixel.out[0]);
    auto green = static_cast<unsigned char>(pixel.out[1]);
    EXPECT_GT(red, 180);
    EXPECT_LT(green, 80);
}

// The recordings named like finished videos in the data folder and the gallery.
std::vector<std::string> videos_in(const std::filesystem::path& data) {
    std::vector<std::string> found;
    // The listing does not go into subfolders, so the gallery is named beside the data folder that
    // contains it. A folder that is missing counts as empty.
    for (const auto& folder : {data, data / "gallery"}) {
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(folder, missing)) {
            // A search backwards from position 0 can match just at the start, so this tests for a
            // prefix.
            if (entry.path().filename().string().rfind("Tavo Music-", 0) == 0) {
                found.push_back(entry.path().string());
            }
        }
    }
    return found;
}

// An export whose song cannot be played records nothing: the user is told and is back in the
// preview, and the host hears of no video.
TEST_F(ExportScene, WithoutItsSongTheExportRecordsNothingAndReturnsToThePreview) {
    // The file is never created. The path is used in the expected messages as well, so the log has
    // to name the very song that was chosen.
    const std::string gone = (data_.path() / "gone.mp3").string();
    const struct {
        const char* label;
        bool clip;
        const char* origin;  // SDCardorDefalt
        std::string path;
        std::string says;
    } cases[] = {
        {"the template's song is missing", false, "0", "", "the export has no song to play"},
        {"the chosen song did not load", false, "1", gone, "the song " + gone + " could not"},
        {"the chosen file is gone since", true, "1", gone, "the song " + gone + " is gone"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.label);
        ShowToast::instance->androidVertion = 30;
        state().IsExport = true;
        state()._CurrentAudioClip = each.clip ? song(3) : Ref<Object>();
        state().startTime = 0;
        state().endTime = 2;
        ShowToast::instance->SDCardorDefalt = each.origin;
        ShowToast::instance->AudioPath = each.path;
        // Toasts pile up over the three passes, so the count from before is kept and exactly one
        // more is expected.
        const std::size_t toasts = system_.toasts().size();
        system_.engine().load_scene("_ExportScene");
        system_.engine().step();
        // The test begins in the preview. Without this check the wait below could end at once,
        // before the export scene had ever been entered.
        ASSERT_EQ(system_.active_scene(), "_ExportScene");
        ASSERT_TRUE(
            system_.run_until([&] { return system_.active_scene() == "_PreviewScreen"; }, 300));
        EXPECT_TRUE(system_.logged("Error In Load Sound === " + each.says));
        ASSERT_EQ(system_.toasts().size(), toasts + 1);
        EXPECT_EQ(system_.toasts().back(), "The video could not be saved");
        EXPECT_FALSE(state().IsExport);
        for (const char* call :
             {"prepareSongForCreateVideo", "createVideo", "WithAudiocreateVideo"}) {
            EXPECT_TRUE(system_.calls_named(call).empty()) << call;
        }
        EXPECT_EQ(videos_in(data_.path()), std::vector<std::string>{});
    }
}

// The host cannot finish the recording (here it cannot read the song it is to lay under it):
// the raw recording does not stay behind under its final name and the system returns. An
// answer with no export waiting changes nothing.
TEST_F(ExportScene, AVideoTheHostCannotFinishLeavesNoRecordingBehind) {
    // The message arrives while the preview is active, and the frames give it time to be delivered
    // before the checks.
    system_.send("AddAudioLoding", "addAudioFail", "");
    system_.engine().run_frames(3);
    EXPECT_EQ(system_.active_scene(), "_PreviewScreen");
    EXPECT_TRUE(system_.toasts().empty());

    // The file exists, so this is not the case of a missing song, but its content is plain text
    // that no decoder can use. The clip in the record is sound, which lets the recording start and
    // moves the failure to the host.
    const std::filesystem::path unreadable = data_.path() / "song.mp3";
    std::ofstream(unreadable) << "not a song at all";
    ShowToast::instance->androidVertion = 23;  // the host lays the song under a silent file
    ShowToast::instance->SDCardorDefalt = "1";
    ShowToast::instance->AudioPath = unreadable.string();
    state()._CurrentAudioClip = song(2);
    state().startTime = 0;
    state().endTime = 1;
    ASSERT_TRUE(export_until_recording());
    ASSERT_TRUE(system_.run_until(
        [&] {
            // The host works in real time beside the frames. A millisecond in each check keeps the
            // 3000 frames from running out before it has answered.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return system_.active_scene() == "_PreviewScreen";
        },
        3000));
    // One call shows that the recording did reach the host and was refused there, unlike the
    // exports without a song, where the host is never asked.
    EXPECT_EQ(system_.calls_named("createVideo").size(), 1u);
    EXPECT_TRUE(system_.logged("createVideo failed"));
    EXPECT_EQ(videos_in(data_.path()), std::vector<std::string>{});
    ASSERT_EQ(system_.toasts().size(), 1u);
    EXPECT_EQ(system_.toasts().back(), "The video could not be saved");
    EXPECT_FALSE(state().IsExport);
    EXPECT_TRUE(std::filesystem::exists(unreadable)) << "the user's file is left alone";
}

// Reads the names from the registered type, so it needs no export. The positions sampled at the
// start, in the middle and at the end shift when a field is inserted or moved before them.
TEST_F(ExportScene, FieldsKeepTheirStoredOrder) {
    std::vector<std::string> names;
    for (const FieldInfo& field : component_type<ApplyExportSetting>().fields) {
        names.push_back(field.name);
    }
    // The size is a fatal check because the lines below index up to 46, which must exist.
    ASSERT_EQ(names.size(), 47u);
    EXPECT_EQ(names.front(), "_ThemeParent");
    EXPECT_EQ(names[16], "_LayerImage");
    EXPECT_EQ(names[27], "startCalculate");
    EXPECT_EQ(names[45], "CurrentMultipleImageTemplate");
    EXPECT_EQ(names[46], "CurrentFrame");
}

}  // namespace
}  // namespace tavo
