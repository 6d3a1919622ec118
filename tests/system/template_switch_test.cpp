// Switching the template alone: the archive opens, its object template is placed in the variant
// of the current size with its cameras on the preview's target, and the song starts again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "app/export_controller.hpp"
#include "app/show_toast.hpp"
#include "audiosync/select_music.hpp"
#include "audiosync/sound_syncer.hpp"
#include "platform/archive/archive_format.hpp"
#include "platform/visuals/ui_components.hpp"
#include "preview/seekbar_manager.hpp"
#include "preview/setting_controller.hpp"
#include "template/projector.hpp"
#include "template/template_loader.hpp"
#include "template/template_records.hpp"
#include "tests/support/system_harness.hpp"
#include "tests/support/zip_text.hpp"

namespace tavo {
namespace {

using testing::SystemHarness;
using testing::TemporaryFolder;

using testing::bytes_of;

// A beat template: three variants, a camera and two text slots.
std::filesystem::path beat_archive(const std::filesystem::path& folder) {
    std::vector<ZipEntryData> entries;
    entries.push_back({"archive.json",
                       bytes_of(R"({"format": 1, "templates": {"Beat": {"file": "beat.json"}}})")});
    // Square is active in the file and Portrait isn't, so showing another size takes both
    // switching one on and switching the other off. Ids 1 to 4 are objects, while 5 and 7 belong
    // to components, which is what the camera and synchronizer lists refer to.
    entries.push_back(
        {"beat.json", bytes_of(R"({"objects": [{"id": 1, "name": "Beat", "components": [
        {"type": "ParticleData", "fields": {
          "_720X1280": {"$ref": 2}, "_720X900": {"$ref": 3}, "_720X720": {"$ref": 4},
          "_Cameras": [{"$ref": 5}],
          "_SynchronizablePlugins": {"_SynchronizeScale": [{"$ref": 7}]},
          "EditableText": [{"_PlaceHolder": "Happy"}, {"_PlaceHolder": "Birthday"}]}}],
      "children": [
        {"id": 2, "name": "Portrait", "active": false},
        {"id": 3, "name": "InstaPortrait", "active": false},
        {"id": 4, "name": "Square", "active": true},
        {"name": "Eye", "position": [0, 0, -10], "components": [{"id": 5, "type": "Camera"}]},
        {"name": "Pulse", "components": [{"id": 7, "type": "AudioSynchronizer.SynchronizeScale",
          "fields": {"_IsAffectedToUserSetting": true}}]}]}]})")});
    std::filesystem::path path = folder / "beat.zip";
    write_zip(path, entries);
    return path;
}

// Starts every test in the preview scene with the beat archive written and nothing loaded from it
// yet.
class TemplateSwitch : public ::testing::Test {
  protected:
    // The folder is declared before the system and the archive path, so it exists when the system
    // takes its path and when the archive is written into it.
    TemplateSwitch() : system_(data_.path()) {
        system_.engine().load_scene("_PreviewScreen");
        system_.engine().run_frames(2);
        archive_ = beat_archive(data_.path());
    }
    // Null while no template is placed, which is what the waits below test for.
    GameObject* shown() { return SettingController::instance->_CurrentParticle.get(); }
    // Returns false if nothing appears in time, so callers assert on it before they dereference
    // shown(). It also returns true at once for a template that was there before, so a second
    // switch needs a wait of its own.
    bool run_until_shown() {
        return system_.run_until([&] { return shown() != nullptr; }, 600);
    }
    TemporaryFolder data_;
    SystemHarness system_;
    std::filesystem::path archive_;
};

// Follows one load from the message to the placed template: parent, variant, camera target, texts,
// the recorded name and the restarted song.
TEST_F(TemplateSwitch, PlacesTheVariantOfTheSizeWithItsCamerasOnThePreview) {
    ExportController::instance->CurrentSize = "0";
    ExportController::instance->endTime = 30;  // the song's span, which the seek bar counts
    // Negative on purpose: the synchronizer is expected to receive 7, the same amount without its
    // sign.
    ExportController::instance->_beatsValue = -7;
    // The size is kept in two records, and the test sets both to the same code so that they agree.
    TemplateLoader::instance->_UserData.CurrentSize = "0";
    // The part after "?" is the template's key in the archive's manifest, not the name of its
    // file.
    system_.send("TemplateLoader", "LoadParticle", archive_.string() + "?Beat");
    ASSERT_TRUE(run_until_shown());
    GameObject& beat = *shown();
    EXPECT_EQ(beat.parent(), TemplateLoader::instance->ParticleParent.get());
    EXPECT_TRUE(beat.find_child("Portrait")->active_self());
    EXPECT_FALSE(beat.find_child("Square")->active_self());
    Camera* eye = beat.find_child("Eye")->get_component<Camera>();
    // The camera must draw into the very texture the projector keeps for portrait, so the pointers
    // are compared.
    EXPECT_EQ(eye->targetTexture.get(), Projector::instance->main_target(SizeCode::portrait).get());
    // The placeholders become the editable texts, in the order in which the template lists them.
    EXPECT_EQ(ExportController::instance->_myTextData_particle.data,
              (std::vector<std::string>{"Happy", "Birthday"}));
    EXPECT_EQ(ExportController::instance->_particleObjectName, "Beat");
    EXPECT_TRUE(ExportController::instance->_IsBundle);
    EXPECT_EQ(TemplateLoader::instance->_UserData.PrefabName, "Beat");
    // The footer message, the seek bar and the beat value come after the template is placed, so
    // they need these frames.
    system_.engine().run_frames(2);
    // Exactly one call, so a switch that told the host twice would fail.
    EXPECT_EQ(system_.calls_named("EnableFooter").size(), 1u);
    EXPECT_TRUE(SeekbarManager::instance->startTimeCalculation);
    EXPECT_FLOAT_EQ(SeekbarManager::instance->TotalSecond, 30);
    // A hundredth of a second after the template appears, the user's beat slider reaches it.
    auto* pulse = beat.find_child("Pulse")->get_component<SoundSyncer>();
    EXPECT_FLOAT_EQ(pulse->Beats, 7);
}

// Loads the same template twice, then removes it. The name is the same both times, so only the
// object's identity tells the copies apart.
TEST_F(TemplateSwitch, ASecondSwitchReplacesTheFirstAndDestroyRemovesIt) {
    system_.send("TemplateLoader", "LoadParticle", archive_.string() + "?Beat");
    ASSERT_TRUE(run_until_shown());
    // A Ref and not a plain pointer, because it is questioned after the object has been destroyed.
    Ref<GameObject> first = shown();
    system_.send("TemplateLoader", "LoadParticle", archive_.string() + "?Beat");
    // Waits for a template that exists and differs from the first, so neither the old one nor a
    // gap with none shown ends the wait.
    ASSERT_TRUE(system_.run_until([&] { return shown() && shown() != first.get(); }, 600));
    // Destruction takes effect at the end of a frame, so the old template is given one more.
    system_.engine().step();
    EXPECT_FALSE(first) << "the earlier template goes";
    system_.send("TemplateLoader", "DestroyParticle", "");
    system_.engine().run_frames(2);
    EXPECT_EQ(shown(), nullptr);
    // The texts came from the template and have to go with it.
    EXPECT_TRUE(ExportController::instance->_myTextData_particle.data.empty());
}

// First a payload with a third field, the song, then two that fail in different ways.
TEST_F(TemplateSwitch, ASongInThePayloadIsLoadedAndBadPayloadsAreLogged) {
    std::string song = (data_.path() / "song.wav").string();
    // Makes a tone of three seconds. This needs ffmpeg on the machine, and the test stops here
    // without it.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=duration=3 " + song).c_str()), 0);
    // Cleared so that the wait below answers to this song and not to one loaded earlier.
    SelectMusic::instance->isSoundLoaded = false;
    system_.send("TemplateLoader", "LoadParticle", archive_.string() + "?Beat?" + song);
    ASSERT_TRUE(run_until_shown());
    ASSERT_TRUE(system_.run_until([&] { return SelectMusic::instance->isSoundLoaded; }, 600));
    EXPECT_EQ(TemplateLoader::instance->_UserData.SongPath, song);

    // This one has no "?" and fails while the payload is taken apart. The next has both fields but
    // names an archive that doesn't exist, so it fails on opening and logs a different message.
    system_.send("TemplateLoader", "LoadParticle", "only-one-field");
    system_.send("TemplateLoader", "LoadParticle",
                 (data_.path() / "missing.zip").string() + "?Beat");
    // Both messages are sent before any frame runs, so the first failure must not keep the second
    // from being handled.
    system_.engine().run_frames(30);
    EXPECT_TRUE(system_.logged("TemplateLoader.LoadParticle failed"));
    EXPECT_TRUE(system_.logged("Error Load Asset Bundle === "));
}

// Covers two messages that only change state: the loading panel, which also mutes the song, and
// the image list sent as JSON.
TEST_F(TemplateSwitch, LoadingPanelMessagesAndTheFastTransitionList) {
    GameObject& panel = *SettingController::instance->_MyLoadingPanel;
    AudioSource& player = *SelectMusic::instance->_AudioSource;
    // The order matters. The last case expects a slideshow to leave the panel and the sound
    // untouched, which reads as hidden and audible because the case before it left them so.
    const struct {
        bool slideshow;
        const char* method;
        bool shown, muted;
    } cases[] = {{false, "ActivateLoadingPanel", true, true},
                 {false, "DeactivateLoadingPanel", false, false},
                 {true, "ActivateLoadingPanel", false, false}};
    for (const auto& each : cases) {
        ShowToast::instance->isPhotoSlideshow = each.slideshow;
        system_.send("TemplateLoader", each.method, "");
        system_.engine().step();
        EXPECT_EQ(panel.active_self(), each.shown) << each.method;
        EXPECT_EQ(player.mute, each.muted) << each.method;
    }
    system_.send(
        "TemplateLoader", "LoadFasttransitionWithImage",
        R"({"ImagesPath": ["/a.jpg", "/b.jpg"], "FastTransitionImageBundlePath": "/t.zip"})");
    // Broken JSON sent after a good list: it must be logged and must leave the earlier list in
    // place, so two paths are still expected below.
    system_.send("TemplateLoader", "LoadFasttransitionWithImage", "{not json");
    system_.engine().step();
    EXPECT_EQ(TemplateLoader::instance->fastTransitionImagesData.ImagesPath.size(), 2u);
    EXPECT_EQ(TemplateLoader::instance->fastTransitionImagesData.FastTransitionImageBundlePath,
              "/t.zip");
    EXPECT_TRUE(system_.logged("TemplateLoader.LoadFasttransitionWithImage failed"));
}

// Loads an effect in place of the default one, then removes it and expects the default back on the
// same target.
TEST_F(TemplateSwitch, AVideoEffectReplacesTheDefaultAndGoesAgain) {
    // Size code 1 stands for the middle format, so the effect has to use that format's video
    // target.
    ExportController::instance->CurrentSize = "1";
    std::vector<ZipEntryData> entries;
    entries.push_back(
        {"archive.json",
         bytes_of(R"({"format": 1, "templates": {"Glitch": {"file": "glitch.json"}}})")});
    // The effect is inactive in the file, so finding it active later shows that the loader
    // switched it on. Its child has both a camera and an image to be given the target.
    entries.push_back(
        {"glitch.json", bytes_of(R"({"objects": [{"name": "Glitch", "active": false, "children": [
        {"name": "Lens", "components": [{"type": "Camera"}, {"type": "RawImage"}]}]}]})")});
    std::filesystem::path archive = data_.path() / "glitch.zip";
    write_zip(archive, entries);
    TemplateLoader& loader = *TemplateLoader::instance;
    // Taken before the effect is loaded, so the effect is measured against the texture the
    // projector already had.
    RenderTexture* target = Projector::instance->video_target(SizeCode::insta_portrait).get();
    system_.send("TemplateLoader", "LoadVideoEffect", archive.string() + "?Glitch");
    ASSERT_TRUE(system_.run_until([&] { return loader.CurrentVideoEffect.get() != nullptr; }, 600));
    GameObject& effect = *loader.CurrentVideoEffect;
    EXPECT_TRUE(effect.active_self());
    EXPECT_EQ(effect.parent(), loader.VideoEffectParent.get());
    EXPECT_FALSE(loader.VideoEffectDefault->active_self());
    GameObject& lens = *effect.find_child("Lens");
    // The camera and the image on the same object share one texture.
    EXPECT_EQ(lens.get_component<Camera>()->targetTexture.get(), target);
    EXPECT_EQ(lens.get_component<RawImage>()->texture.get(), target);
    EXPECT_TRUE(ExportController::instance->VideoEffect);

    system_.send("TemplateLoader", "RemoveVideoEffect", "");
    // The removed effect is gone only after a frame has ended, so the checks wait for that.
    system_.engine().run_frames(2);
    EXPECT_FALSE(loader.CurrentVideoEffect);
    EXPECT_FALSE(ExportController::instance->VideoEffect)
        << "the effect's template went with its archive";
    EXPECT_TRUE(loader.VideoEffectDefault->active_self());
    Camera* fallback =
        loader.VideoEffectDefault->find_child("DefaultEffect")->get_component<Camera>();
    // The default effect's camera has to take over the same target; otherwise nothing would draw
    // into it after the removal.
    EXPECT_EQ(fallback->targetTexture.get(), target);
}

// Puts the state away from its starting values first, partly by loading a template and partly by
// hand, so that each check after the message shows a real reset.
TEST_F(TemplateSwitch, BackToHomeLeavesTheStartState) {
    ExportController::instance->endTime = 30;
    system_.send("TemplateLoader", "LoadParticle", archive_.string() + "?Beat");
    ASSERT_TRUE(run_until_shown());
    ExportController& state = *ExportController::instance;
    state.AudioPath = "/songs/a.mp3";
    state.IsSelectedVideo = true;
    state._myTextData_Title.data = {"Title"};
    ShowToast::instance->SDCardorDefalt = "1";
    TemplateLoader::instance->multipleImagesData.ImagesPath = {"/a.jpg", "/b.jpg"};
    // Set to false because going home is expected to turn it back on, ready for the next load.
    TemplateLoader::instance->IsDataLoading = false;
    // Time stands still here, so the message also has to work while paused and must set the scale
    // back to 1.
    system_.engine().set_time_scale(0);
    system_.send("TemplateLoader", "BackToHome", "");
    system_.engine().run_frames(2);
    EXPECT_EQ(shown(), nullptr);
    EXPECT_TRUE(state.AudioPath.empty());
    EXPECT_FALSE(state.IsSelectedVideo);
    EXPECT_TRUE(state._myTextData_Title.data.empty());
    // Not set by hand above: the template's load filled it with Happy and Birthday.
    EXPECT_TRUE(state._myTextData_particle.data.empty());
    // Back to "0", the value a new ShowToast starts with.
    EXPECT_EQ(ShowToast::instance->SDCardorDefalt, "0");
    EXPECT_TRUE(TemplateLoader::instance->multipleImagesData.ImagesPath.empty());
    EXPECT_EQ(TemplateLoader::instance->multipleImagesData.TransitionID, "0");
    EXPECT_TRUE(TemplateLoader::instance->IsDataLoading);
    // Home is left with the panel covering the preview and, as checked last, the song muted, the
    // same pair that ActivateLoadingPanel sets outside a slideshow.
    EXPECT_TRUE(SettingController::instance->_MyLoadingPanel->active_self());
    EXPECT_EQ(system_.engine().time().time_scale, 1);
    EXPECT_TRUE(SelectMusic::instance->_AudioSource->mute);
}

}  // namespace
}  // namespace tavo
