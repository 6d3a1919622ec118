// The template archives the build packs: each template placed in a scene with the system's types,
// the structure the loaders rely on, the beat moves on the sample song's kicks, and a frame of
// each drawn over the sample photo. Set TAVO_SAMPLE_RENDERS to a folder to keep the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/export_controller.hpp"
#include "audiosync/add_ins.hpp"
#include "audiosync/sound_syncer.hpp"
#include "audiosync/spectrolizer.hpp"
#include "audiosync/synchronizers.hpp"
#include "cli/beats_command.hpp"
#include "platform/anim/animator.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/core/json.hpp"
#include "platform/image/photo.hpp"
#include "platform/sound/sound.hpp"
#include "platform/visuals/camera.hpp"
#include "platform/visuals/scene_renderer.hpp"
#include "platform/visuals/ui_components.hpp"
#include "preview/setting_controller.hpp"
#include "template/filter_data.hpp"
#include "template/multiple_image_manager.hpp"
#include "template/output_sizes.hpp"
#include "template/projector.hpp"
#include "template/template_loader.hpp"
#include "template/template_records.hpp"
#include "tests/support/run_command.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::SystemHarness;
using testing::TemporaryFolder;

// The archives as the build packed them. The two source tests at the end read the unpacked folders
// under TAVO_SOURCE_DIR instead.
const std::filesystem::path archive_folder = std::filesystem::path(TAVO_BINARY_DIR) / "archives";
const std::filesystem::path sample_folder =
    std::filesystem::path(TAVO_BINARY_DIR) / "content" / "samples";

// A stage like the preview's: a camera that clears the frame and draws a canvas holding the
// rectangle photo templates go into; beat templates are placed as roots and draw through their
// own cameras on top.
constexpr const char* stage_scene = R"({"objects": [
  {"name": "Main Camera", "position": [0, 0, -10], "components": [{"id": 1, "type": "Camera",
    "fields": {"depth": -1, "backgroundColor": [0, 0, 0, 1]}}]},
  {"name": "ThemeCanvas", "components": [
     {"type": "Canvas", "fields": {"renderMode": 1, "worldCamera": {"$ref": 1}}},
     {"type": "CanvasScaler", "fields": {"uiScaleMode": 1, "referenceResolution": [720, 1280],
                                         "matchWidthOrHeight": 0}}],
   "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "size_delta": [0, 0]},
   "children": [{"name": "Stage", "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1],
                                           "size_delta": [0, 0]}}]},
  {"name": "Song", "components": [{"type": "AudioSource"}]},
  {"name": "ExportController", "components": [{"type": "ExportController"}]}]})";

// An output size with the code that the templates and `CurrentSize` use for it.
struct Size {
    std::string code;
    int width;
    int height;
};
// The codes decide which variant the tests below pick: "0" the portrait, "1" the shorter portrait,
// anything else the square. The portrait has to stay first, as the fast transition test takes
// `sizes.front()` for it.
const std::vector<Size> sizes = {{"0", 720, 1280}, {"1", 720, 900}, {"2", 720, 720}};

const std::vector<std::string> filters = {"FilterSoft", "FilterNeon", "FilterLight"};
const std::vector<std::string> transitions = {"TransitionSlide", "TransitionFade",
                                              "TransitionZoom"};
// The drawing test pairs each filter with one of these by its index modulo 2, so that number has
// to follow when a template is added here.
const std::vector<std::string> beat_templates = {"NeonPulse", "GoldenDust"};

// Walks up through the parents. An object counts as inside itself, and a null object is inside
// nothing, so the result of `owner` can be passed on without a check.
bool inside(const GameObject* object, const GameObject& ancestor) {
    for (; object; object = object->parent()) {
        if (object == &ancestor) {
            return true;
        }
    }
    return false;
}

// Null for an empty reference, which `inside` then answers with false.
GameObject* owner(const Ref<Component>& component) {
    Component* each = component.get();
    return each ? &each->game_object() : nullptr;
}

// The flag includes synchronizers on inactive objects. The variants of the other sizes are
// switched off, so without it their synchronizers would be missing here; tests that want only the
// shown ones filter by `active_in_hierarchy`.
std::vector<SoundSyncer*> synchronizers_in(const GameObject& root) {
    return root.get_components_in_children<SoundSyncer>(true);
}

// The photo-template lists and the synchronizer type each must hold.
const std::vector<std::pair<ComponentList PhotoTemplateSynchronizers::*, std::string>> photo_lists =
    {
        {&PhotoTemplateSynchronizers::_ParticleLists, "SynchronizeParticle"},
        {&PhotoTemplateSynchronizers::_ParticleNoiseList, "SynchronizeParticleNoice"},
        {&PhotoTemplateSynchronizers::_SynchronizeColor, "SynchronizeColor"},
        {&PhotoTemplateSynchronizers::_SynchronizeImageFill, "SynchronizeImageFill"},
        {&PhotoTemplateSynchronizers::_SynchronizeLight, "SynchronizeLight"},
        {&PhotoTemplateSynchronizers::_SynchronizeScales, "SynchronizeScale"},
        {&PhotoTemplateSynchronizers::_SynchronizeVibration, "SynchronizeVibration"},
        {&PhotoTemplateSynchronizers::_SynchroniseFlare, "SynchronizeFlare"},
        {&PhotoTemplateSynchronizers::_SynchronizeUiEffectToneMode, "SynchronizeUiEffectToneMode"},
        {&PhotoTemplateSynchronizers::_SynchronizeRotation, "SynchronizeRotation"},
        {&PhotoTemplateSynchronizers::_SynchronizePosition, "SynchronizePosition"},
        {&PhotoTemplateSynchronizers::_SynchronizeParticleSize, "SynchronizeParticleSize"},
        {&PhotoTemplateSynchronizers::_SynchronizeUIGradient, "SynchronizeUIGradient"},
};

// The fourteen lists of a beat template and the synchronizer type each holds.
const std::vector<std::pair<ComponentList ParticleSynchronizablePlugins::*, std::string>>
    beat_lists = {
        {&ParticleSynchronizablePlugins::_SynchronizeParticle, "SynchronizeParticle"},
        {&ParticleSynchronizablePlugins::_SynchronizeColors, "SynchronizeColor"},
        {&ParticleSynchronizablePlugins::_SynchronizeFlare, "SynchronizeFlare"},
        {&ParticleSynchronizablePlugins::_SynchronizeImageFill, "SynchronizeImageFill"},
        {&ParticleSynchronizablePlugins::_SynchronizeLight, "SynchronizeLight"},
        {&ParticleSynchronizablePlugins::_SynchronizeParticleNoice, "SynchronizeParticleNoice"},
        {&ParticleSynchronizablePlugins::_SynchronizeParticleSize, "SynchronizeParticleSize"},
        {&ParticleSynchronizablePlugins::_SynchronizeParticleSpwamedSize,
         "SynchronizeParticleSpwamedSize"},
        {&ParticleSynchronizablePlugins::_SynchronizePosition, "SynchronizePosition"},
        {&ParticleSynchronizablePlugins::_SynchronizeRotation, "SynchronizeRotation"},
        {&ParticleSynchronizablePlugins::_SynchronizeScale, "SynchronizeScale"},
        {&ParticleSynchronizablePlugins::_SynchronizeUiEffectToneMode,
         "SynchronizeUiEffectToneMode"},
        {&ParticleSynchronizablePlugins::_SynchronizeUIGradient, "SynchronizeUIGradient"},
        {&ParticleSynchronizablePlugins::_SynchronizeVibration, "SynchronizeVibration"},
};

// The type name in the form the two tables above spell it, so a list entry can be compared with
// its expected kind.
std::string short_type(const Component& component) {
    return std::string(component.type().short_name());
}

// Every entry of every list is a live synchronizer of the list's type inside the template, and
// (when `complete`) every synchronizer of the template is in one of the lists.
template <class Record, class Lists>
void expect_lists_hold_the_template(const Record& record, const Lists& lists,
                                    const GameObject& root, bool complete,
                                    const std::string& name) {
    // The lists are read through pointers to members, so one function serves both the photo and
    // the beat templates. What it finds is gathered here for the check in the other direction
    // below.
    std::set<const Component*> listed;
    for (const auto& [list, kind] : lists) {
        for (const Ref<Component>& entry : record.*list) {
            // An empty entry ends the function at once, because the next lines use the component
            // behind it.
            ASSERT_TRUE(entry) << name << ": a missing entry in the " << kind << " list";
            EXPECT_EQ(short_type(*entry), kind) << name;
            EXPECT_TRUE(inside(owner(entry), root)) << name;
            listed.insert(entry.get());
        }
    }
    if (complete) {
        // The other direction: a synchronizer that was added to the template but left out of its
        // lists passes the loop above and is caught only here.
        for (SoundSyncer* each : synchronizers_in(root)) {
            EXPECT_TRUE(listed.count(each)) << name << ": " << short_type(*each) << " on "
                                            << each->game_object().name() << " is in no list";
        }
    }
}

// Each test gets an engine of its own at 30 frames a second, with the stage scene loaded, the two
// archives open and one photo ready. The templates are placed, run and destroyed by the tests
// themselves.
class SampleTemplates : public ::testing::Test {
  protected:
    SampleTemplates() : system_(data_.path(), 30) {
        engine().register_scene("Stage", Json::parse(stage_scene));
        EXPECT_TRUE(engine().load_scene("Stage"));
        // The stage scene is loaded and has run one frame before its ExportController is used
        // through `instance` below.
        engine().step();
        // The library keeps the archive. The fixture stores only its address and must not delete
        // it.
        photo_templates_ =
            &ArchiveLibrary::of(engine()).open(archive_folder / "photo_templates.zip");
        beats_ = &ArchiveLibrary::of(engine()).open(archive_folder / "beats.zip");
        PixelImage photo = image::decode_photo_file((sample_folder / "photo_1.png").string());
        // The size is read before the next line moves the picture into the texture; afterwards
        // `photo` no longer describes it.
        float width = static_cast<float>(photo.width), height = static_cast<float>(photo.height);
        photo_ = std::make_unique<Texture2D>(render::Texture::from_image(std::move(photo)));
        // The sprite shares the photo's texture and covers all of it, so slots that take a sprite
        // and slots that take a texture show the same picture.
        photo_sprite_ = std::make_unique<Sprite>(
            render::Sprite{photo_->texture, {0, 0, width, height}, {0.5f, 0.5f}, 100});
        // The spectrum value is shared by the whole process, not held by one engine. Without this
        // reset a test could begin with the value the last one left and see a beat that no song
        // caused.
        Spectrolizer::spectrumValue(0);
        // Portrait until a test says otherwise. The drawing test changes it for each size, as the
        // photo sequence reads it from here.
        ExportController::instance->CurrentSize = "0";
    }

    Engine& engine() { return system_.engine(); }
    GameObject& stage() { return *engine().active_scene()->find("ThemeCanvas/Stage"); }

    // A photo template becomes a child of the stage rectangle, so it is drawn by the stage's
    // canvas. The caller destroys it when another template is to follow in the same scene.
    GameObject& place_photo_template(const std::string& name) {
        return photo_templates_->load_template(name).instantiate(*engine().active_scene(),
                                                                 &stage());
    }
    GameObject& place_beat_template(const std::string& name) {
        return beats_->load_template(name).instantiate(*engine().active_scene());
    }
    // Every slot of every group of that size gets the same photo, so no slot keeps the picture the
    // template came with. The size must have groups, since the pointer is followed without a
    // check.
    void put_photo(FilterData& filter, const std::string& size) {
        for (UserImageList& group : *filter.groups_for(size)) {
            put_picture(group._Images, photo_.get(), photo_sprite_.get());
        }
    }
    // Plays the sample song (or `clip`) on the stage's player, analysed with the gain of
    // `analyser`.
    void play_song(const AddInSpectrolizer& analyser, AudioClip* clip = nullptr) {
        // Decodes the sample song into the format of the sound system unless a clip is given, then
        // lets the Song object play it. Before a second call in the same test the caller stops the
        // player and destroys the Spectrolizer added below.
        auto& sound = *engine().service<AudioSystem>();
        if (!clip) {
            // The fixture owns the decoded clip, because the player is only given a pointer to it.
            // Decoding again replaces the clip, so the player must have stopped by then.
            song_ = std::make_unique<AudioClip>(
                std::make_shared<audio::AudioClip>(audio::AudioClip::decode_file(
                    (sample_folder / "song.wav").string(), sound.format())));
            clip = song_.get();
        }
        GameObject& player_object = *engine().active_scene()->find("Song");
        AudioSource* player = player_object.get_component<AudioSource>();
        player->clip = clip;
        // The analyser sits on the same object as the player and takes its speed from the template
        // under test, so the song is measured on the scale that template was made for. Every call
        // adds another one, hence the clean-up in the callers.
        player_object.add_component<Spectrolizer>()->speed = analyser.speed;
        player->Play();
    }
    // Whole frames at the harness's rate of 30 a second; a part of a frame is dropped. For
    // instance 1.5 s is 45 frames and 1.55 s, or 46.5 frames, is 46.
    void run_seconds(double seconds) {
        engine().run_frames(static_cast<std::uint64_t>(seconds * 30));
    }
    // Draws a frame of `size`; keeps it when TAVO_SAMPLE_RENDERS names a folder.
    PixelImage render(const Size& size, const std::string& name) {
        // The screen keeps this size after the call, so the frames run before the next render see
        // it too. The engine is not stepped here: two renders in a row show the same moment.
        engine().screen.width = size.width;
        engine().screen.height = size.height;
        SceneRenderer renderer(engine(), false, 2);
        renderer.render_frame();
        // An unset variable and an empty one both mean that nothing is kept. The size code in the
        // file name stops the frames of one template from overwriting each other.
        if (const char* keep = std::getenv("TAVO_SAMPLE_RENDERS"); keep && *keep) {
            std::filesystem::create_directories(keep);
            EXPECT_TRUE(renderer.write_screenshot(std::filesystem::path(keep) /
                                                  (name + "_" + size.code + ".png")));
        }
        // Returned by value, so the picture outlives the local renderer.
        return renderer.screen();
    }
    std::vector<std::string> problems() const {
        // The words are searched without their first letter, so "Error" and "error", "Failed" and
        // "failed" are all found. Most tests end by expecting this list to be empty.
        std::vector<std::string> found;
        for (const std::string& line : system_.log()) {
            if (line.find("rror") != std::string::npos || line.find("ailed") != std::string::npos ||
                line.find("unknown") != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

    // The folder is declared before the system that stores its data in it. Members are built in
    // this order and destroyed in reverse, so the folder exists for as long as the system does.
    TemporaryFolder data_;
    SystemHarness system_;
    AssetArchive* photo_templates_ = nullptr;
    AssetArchive* beats_ = nullptr;
    std::unique_ptr<Texture2D> photo_;
    std::unique_ptr<Sprite> photo_sprite_;
    std::unique_ptr<AudioClip> song_;
};

// The mean of the three colour channels over the frame, 0..255.
double brightness(const PixelImage& frame) {
    // Adds the three low bytes of each pixel and leaves out the top one. A white pixel gives 765,
    // and divided by 3 that is 255. A frame without pixels counts as 0 instead of dividing by
    // zero.
    double sum = 0;
    for (std::uint32_t pixel : frame.pixels) {
        sum += ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff);
    }
    return frame.pixels.empty() ? 0 : sum / (3.0 * static_cast<double>(frame.pixels.size()));
}

// The mean difference of the colour channels of two frames of one size, 0..255.
double difference(const PixelImage& a, const PixelImage& b) {
    // Compares channel by channel, so changes in opposite directions do not cancel out. A single
    // pixel that differs by 30 in one channel gives 30 / 3 = 10. Being a mean over the frame, a
    // small moving detail gives a small number, which is why the limits in the tests are low.
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            sum += std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xff) -
                            static_cast<int>((b.pixels[i] >> shift) & 0xff));
        }
    }
    return a.pixels.empty() ? 0 : sum / (3.0 * static_cast<double>(a.pixels.size()));
}

TEST_F(SampleTemplates, FiltersHaveAVariantAndPhotoSlotsPerSizeAnAnimatorAndTheirLists) {
    for (const std::string& name : filters) {
        SCOPED_TRACE(name);
        GameObject& root = place_photo_template(name);
        FilterData* filter = root.get_component<FilterData>();
        ASSERT_NE(filter, nullptr);
        std::set<const GameObject*> variants;
        for (const Size& size : sizes) {
            // Switches to the size first, so that the `active_self` check below tests the effect
            // of this call and not the state the template was saved in.
            filter->show_variant(size.code);
            GameObject* variant = size.code == "0"   ? filter->Portrait.get()
                                  : size.code == "1" ? filter->InstaPortrait.get()
                                                     : filter->Square.get();
            ASSERT_NE(variant, nullptr);
            EXPECT_EQ(variant->parent(), &root);
            EXPECT_TRUE(variant->active_self());
            // Collected in a set, so that the count of three after the loop proves that no two
            // sizes share one variant.
            variants.insert(variant);
            std::vector<UserImageList>& groups = *filter->groups_for(size.code);
            ASSERT_FALSE(groups.empty()) << "size " << size.code;
            for (const UserImageList& group : groups) {
                ASSERT_FALSE(group._Images.empty());
                for (const Ref<Component>& slot : group._Images) {
                    // Both kinds of picture component are allowed as a slot, and anything else
                    // fails.
                    EXPECT_TRUE(dynamic_cast<Image*>(slot.get()) ||
                                dynamic_cast<RawImage*>(slot.get()));
                    EXPECT_TRUE(inside(owner(slot), *variant)) << "a slot of another size";
                }
            }
        }
        EXPECT_EQ(variants.size(), 3u);
        // The reference holds a plain component, so the cast checks that it is an animator at all
        // before its controller is used.
        auto* animator = dynamic_cast<Animator*>(filter->_MyAnimator.get());
        ASSERT_NE(animator, nullptr);
        ASSERT_TRUE(animator->controller);
        EXPECT_NE(animator->controller->state("0"), nullptr) << "the start of the animation";
        EXPECT_NE(dynamic_cast<Image*>(filter->_Layer.get()), nullptr);
        // Of the three filters only FilterLight may ask for the light to be assigned.
        EXPECT_EQ(filter->AssignLight, name == "FilterLight");
        // The lists belong to the base that FilterData and MultipleImageManager have in common, so
        // the transitions are checked with the same table.
        expect_lists_hold_the_template(static_cast<PhotoTemplateSynchronizers&>(*filter),
                                       photo_lists, root, true, name);
        EXPECT_GE(synchronizers_in(root).size(), 3u) << "the filter follows the beat";
    }
    // The message after `<<` is evaluated only when the expectation fails, so `front()` is not
    // reached with an empty list.
    EXPECT_TRUE(problems().empty()) << problems().front();
}

// The photo in front: the last shown slot, in drawing order, that is fully opaque and in place.
int photo_in_front(const GameObject& variant) {
    // Stays -1 when no photo qualifies, which is normal in the middle of a switch. Later photos
    // replace earlier ones in the loop, because they are drawn on top.
    int front = -1;
    for (int i = 0; i < 6; ++i) {
        const GameObject* photo = variant.find_child("Photos/Photo" + std::to_string(i));
        // A photo that is missing or switched off, itself or through a parent, cannot be in front.
        if (!photo || !photo->active_in_hierarchy()) {
            continue;
        }
        const Image* image = photo->get_component<Image>();
        // Opacity, horizontal position and scale are each compared with their resting value within
        // a small margin. A photo that is still fading, sliding or zooming in fails one of them
        // and counts only once it has arrived.
        if (image && image->color.a > 0.99f && std::abs(photo->rect.anchored_position.x) < 1 &&
            std::abs(photo->transform.local_scale.x - 1) < 0.01f) {
            front = i;
        }
    }
    return front;
}

TEST_F(SampleTemplates, TransitionsHaveSixPhotoGroupsPerSizeAndStepThroughThemOnTheirBools) {
    for (const std::string& name : transitions) {
        SCOPED_TRACE(name);
        GameObject& root = place_photo_template(name);
        MultipleImageManager* manager = root.get_component<MultipleImageManager>();
        ASSERT_NE(manager, nullptr);
        // The three sizes as one table, so each gets the same checks: the photo groups, the
        // animator that switches them and the variant that holds both.
        const std::vector<std::tuple<std::vector<ImageData>*, Animator*, GameObject*>> per_size = {
            {&manager->_ImageDataPortrait, manager->_AnimatorPortrait.get(),
             manager->PortraitObject.get()},
            {&manager->_ImageDataInstaPortrait, manager->_AnimatorInstaPortrait.get(),
             manager->InstaPortraitObject.get()},
            {&manager->_ImageDataSquare, manager->_AnimatorSquare.get(),
             manager->SquareObject.get()}};
        for (const auto& [groups, animator, variant] : per_size) {
            ASSERT_NE(variant, nullptr);
            ASSERT_NE(animator, nullptr);
            EXPECT_TRUE(inside(&animator->game_object(), *variant));
            ASSERT_EQ(groups->size(), 6u) << "six photo groups, as few photos are repeated to six";
            for (const ImageData& group : *groups) {
                ASSERT_FALSE(group._Image.empty());
                for (const Ref<Component>& slot : group._Image) {
                    EXPECT_NE(dynamic_cast<Image*>(slot.get()), nullptr);
                    EXPECT_TRUE(inside(owner(slot), *variant));
                }
            }
            ASSERT_TRUE(animator->controller);
            EXPECT_NE(animator->controller->state("Image0"), nullptr);
            // Five bools for six photos, Image0 to Image4: one for each switch from a photo to the
            // next. The last photo has none, as nothing follows it.
            for (int i = 0; i < 5; ++i) {
                EXPECT_TRUE(animator->controller->parameters().count("Image" + std::to_string(i)));
            }
        }
        expect_lists_hold_the_template(static_cast<PhotoTemplateSynchronizers&>(*manager),
                                       photo_lists, root, true, name);

        // The live preview's start: state Image0 from the start, six photos over six seconds.
        Animator& animator = *manager->_AnimatorPortrait;
        // The animator is put into its first state before `setup` starts the sequence, so the
        // first switch starts out from photo 0.
        animator.play("Image0");
        manager->setup(ManageTransaction(6, 6));
        std::vector<int> shown;
        // Runs for at most 240 frames, which is 8 s for a sequence of six. It ends sooner only
        // when the manager has stopped and six photos were seen, so a sequence that hangs fails
        // below instead of looping on.
        for (int frame = 0; frame < 8 * 30 && !(manager->stop && shown.size() >= 6); ++frame) {
            engine().step();
            int front = photo_in_front(*manager->PortraitObject);
            // Only a change is recorded. Frames that show 0, 0, none, 1, 1 become 0, 1, so a photo
            // that stays is listed once and the gap during a switch leaves no entry.
            if (front >= 0 && (shown.empty() || shown.back() != front)) {
                shown.push_back(front);
            }
        }
        // One more second, so that a last photo still on its way when the loop ended can settle
        // and be recorded.
        run_seconds(1);
        int front = photo_in_front(*manager->PortraitObject);
        if (front >= 0 && shown.back() != front) {
            shown.push_back(front);
        }
        // Compared as a whole, so a photo that was skipped, came back or came out of order fails
        // as well as a missing one.
        EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5})) << "each photo in turn";
        EXPECT_EQ(animator.current_state(), "Image5");
        // Destroyed before the next transition is placed, so two of them never run side by side on
        // the stage.
        engine().destroy_immediate(root);
    }
    EXPECT_TRUE(problems().empty()) << problems().front();
}

TEST_F(SampleTemplates, VideoEffectsPutTheirCameraAndPictureFirstAndHaveThumbnails) {
    for (const std::string name : {"VideoEffectPlain", "VideoEffectGlow", "VideoEffectWarm"}) {
        SCOPED_TRACE(name);
        // Placed as a root of the scene and not on the stage's canvas, since a video effect brings
        // a camera of its own.
        GameObject& root =
            photo_templates_->load_template(name).instantiate(*engine().active_scene());
        ASSERT_FALSE(root.children().empty());
        // The position matters: the loader's targets are expected on the first child, as the
        // preview test for video effects further down shows. A template with the camera on another
        // child would fail there too.
        const GameObject& first = *root.children().front();
        EXPECT_NE(first.get_component<Camera>(), nullptr);
        EXPECT_NE(first.get_component<RawImage>(), nullptr);
    }
    EXPECT_NE(photo_templates_->find_asset("sprite/ThumbPlain"), nullptr);
    EXPECT_NE(photo_templates_->find_asset("sprite/ThumbGlow"), nullptr);
}

TEST_F(SampleTemplates, BeatTemplatesHaveVariantsCamerasTextSlotsAndAnAnalyser) {
    for (const std::string& name : beat_templates) {
        SCOPED_TRACE(name);
        GameObject& root = place_beat_template(name);
        ParticleData* data = root.get_component<ParticleData>();
        ASSERT_NE(data, nullptr);
        // Portrait, shorter portrait and square, in the order of the size codes.
        std::vector<GameObject*> variants = {data->_720X1280.get(), data->_720X900.get(),
                                             data->_720X720.get()};
        for (GameObject* variant : variants) {
            ASSERT_NE(variant, nullptr);
            EXPECT_EQ(variant->parent(), &root);
        }
        // A set drops duplicates, so a count of three means three separate variants.
        EXPECT_EQ(std::set<GameObject*>(variants.begin(), variants.end()).size(), 3u);
        ASSERT_FALSE(data->_Cameras.empty());
        for (const Ref<Component>& entry : data->_Cameras) {
            auto* camera = dynamic_cast<Camera*>(entry.get());
            ASSERT_NE(camera, nullptr);
            EXPECT_TRUE(inside(owner(entry), root));
            EXPECT_NE(camera->clearFlags, Camera::solid_color)
                << "the photo template drawn first must show through";
        }
        ASSERT_GE(data->EditableText.size(), 1u);
        for (const UserTextList& slot : data->EditableText) {
            EXPECT_FALSE(slot._PlaceHolder.empty());
            // Each text slot needs a label in each variant, plain or rich. A slot that is labelled
            // only in the portrait would let the user's text vanish at the other sizes.
            for (GameObject* variant : variants) {
                bool shown = false;
                for (const Ref<Component>& label : slot._Text) {
                    EXPECT_NE(dynamic_cast<Text*>(label.get()), nullptr);
                    // Keeps what was found so far, so one label inside the variant is enough and
                    // the labels of the other sizes do no harm.
                    shown = shown || inside(owner(label), *variant);
                }
                for (const Ref<Component>& label : slot._TextMeshPro) {
                    EXPECT_NE(dynamic_cast<RichText*>(label.get()), nullptr);
                    shown = shown || inside(owner(label), *variant);
                }
                EXPECT_TRUE(shown)
                    << "slot '" << slot._PlaceHolder << "' has a label in " << variant->name();
            }
        }
        AddInSpectrolizer* analyser = root.get_component<AddInSpectrolizer>();
        ASSERT_NE(analyser, nullptr);
        EXPECT_EQ(analyser->speed, bundled_template_speed)
            << "set for our spectrum scale, on which a song's bass hits read about 1";
        // Three frames, in which the add-in creates the real analyser on the same object. The
        // template itself carries only the add-in, so both the creation and the speed handed over
        // are checked.
        run_seconds(0.1);
        Spectrolizer* made = root.get_component<Spectrolizer>();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->speed, bundled_template_speed);
        engine().destroy_immediate(root);
    }
    EXPECT_TRUE(problems().empty()) << problems().front();
}

TEST_F(SampleTemplates, BeatTemplatesTogetherUseAllFourteenKindsDirectlyAndThroughAddIns) {
    // These sets and flags are filled across both templates and checked after the loop, because
    // the two only together have to cover all the kinds.
    std::set<std::string> kinds, direct_kinds, added_kinds;
    bool user_direct = false, user_added = false, fixed = false;
    for (const std::string& name : beat_templates) {
        SCOPED_TRACE(name);
        GameObject& root = place_beat_template(name);
        ParticleData& data = *root.get_component<ParticleData>();
        for (const auto& [list, kind] : beat_lists) {
            for (const Ref<Component>& entry : data._SynchronizablePlugins.*list) {
                ASSERT_TRUE(entry);
                // The entry was found to be set one line above. The cast to a reference throws if
                // it is no synchronizer, which also fails the test.
                EXPECT_TRUE(dynamic_cast<SoundSyncer&>(*entry)._IsAffectedToUserSetting)
                    << "only synchronizers that follow the sliders are listed for them";
            }
        }
        // The synchronizers listed before any frame has run, so those the template was saved with.
        // Whatever appears in the lists later must come from an add-in.
        std::set<const Component*> authored;
        for (const auto& [list, kind] : beat_lists) {
            for (const Ref<Component>& entry : data.AllUsedSynchronizablePlugins.*list) {
                authored.insert(entry.get());
            }
        }
        // Every variant in turn, so the add-ins of each run their first frame.
        for (GameObject* variant :
             {data._720X900.get(), data._720X720.get(), data._720X1280.get()}) {
            for (GameObject* each :
                 {data._720X1280.get(), data._720X900.get(), data._720X720.get()}) {
                // Exactly one variant is active at a time. The portrait comes last in the outer
                // loop, so it is the one left active for the checks that follow.
                each->set_active(each == variant);
            }
            run_seconds(0.1);
        }
        // Run only now, after each variant had its frames, since the synchronizers made by the
        // add-ins have to be listed as well.
        expect_lists_hold_the_template(data.AllUsedSynchronizablePlugins, beat_lists, root, true,
                                       name);
        for (const auto& [list, kind] : beat_lists) {
            for (const Ref<Component>& entry : data.AllUsedSynchronizablePlugins.*list) {
                auto& synchronizer = dynamic_cast<SoundSyncer&>(*entry);
                kinds.insert(kind);
                // Not among those noted before the first frame, so an add-in made it.
                bool added = !authored.count(entry.get());
                (added ? added_kinds : direct_kinds).insert(kind);
                bool user = synchronizer._IsAffectedToUserSetting;
                (added ? user_added : user_direct) |= user;
                fixed |= !user;
                // The sliders work through their own, shorter lists. A synchronizer that is marked
                // to follow them but missing there would never hear of a change, so each marked
                // one is looked up in the list of its kind.
                if (user) {
                    const ComponentList& slider_list = data._SynchronizablePlugins.*list;
                    EXPECT_NE(std::find(slider_list.begin(), slider_list.end(), entry),
                              slider_list.end())
                        << kind << " on " << synchronizer.game_object().name()
                        << " follows the sliders but is not in their list";
                }
            }
        }
    }
    EXPECT_EQ(kinds.size(), 14u);
    EXPECT_GE(direct_kinds.size(), 5u);
    EXPECT_GE(added_kinds.size(), 5u);
    // The templates must between them hold a saved synchronizer that follows the sliders, an added
    // one that does, and at least one that does not.
    EXPECT_TRUE(user_direct && user_added && fixed);
    EXPECT_TRUE(problems().empty()) << problems().front();
}

TEST_F(SampleTemplates, TheKicksOfTheSampleSongCrossTheThresholdAndMoveTheTemplates) {
    for (const std::string& name : beat_templates) {
        SCOPED_TRACE(name);
        GameObject& root = place_beat_template(name);
        play_song(*root.get_component<AddInSpectrolizer>());
        std::vector<SoundSyncer*> synchronizers;
        // Three frames, so the add-ins have made their synchronizers before the list is taken. The
        // list is not renewed later.
        run_seconds(0.1);
        synchronizers = synchronizers_in(root);
        ASSERT_FALSE(synchronizers.empty());
        // Two seconds of 120 beats a minute: four kicks, each crossing up and down.
        float loudest = 0;
        // Counts frames in which at least one synchronizer has just begun a beat, however many of
        // them do so at once.
        int beat_frames = 0;
        std::set<SoundSyncer*> moved;
        // 60 frames at 30 a second are the two seconds.
        for (int frame = 0; frame < 60; ++frame) {
            engine().step();
            loudest = std::max(loudest, Spectrolizer::spectrumValue());
            bool any = false;
            for (SoundSyncer* each : synchronizers) {
                // A beat is fresh while its timer is at most 1.5 frames, or 0.05 s. The half frame
                // leaves room for rounding, so a timer that stands at one frame length, about
                // 0.033 s, still counts.
                if (each->m_timer <= 1.5f / 30 && each->m_isBeat) {
                    moved.insert(each);
                    any = true;
                }
            }
            beat_frames += any ? 1 : 0;
        }
        EXPECT_GT(loudest, 10) << "kicks cross the default threshold";
        EXPECT_LT(loudest, 40) << "and do not drown it";
        // At least one frame for each of the four kicks, and at most half of the 60 frames, so a
        // template that is held up by a sustained sound fails.
        EXPECT_GE(beat_frames, 4);
        EXPECT_LE(beat_frames, 30) << "beats come with the kicks, not every frame";
        std::size_t active = 0;
        for (SoundSyncer* each : synchronizers) {
            // Synchronizers of the hidden sizes are in the list too but cannot beat, so only those
            // active in the hierarchy are expected to have moved.
            active += each->game_object().active_in_hierarchy() ? 1 : 0;
        }
        EXPECT_EQ(moved.size(), active) << "every synchronizer of the shown variant beats";
        // The count above tells only that some are missing; this loop names each of them.
        for (SoundSyncer* each : synchronizers) {
            if (each->game_object().active_in_hierarchy() && !moved.count(each)) {
                ADD_FAILURE() << short_type(*each) << " on " << each->game_object().name()
                              << " never moved";
            }
        }
        // Template, player and analyser are all cleared away, so the next template starts with one
        // analyser and not on top of the sound of this one.
        engine().destroy_immediate(root);
        engine().active_scene()->find("Song")->get_component<AudioSource>()->Stop();
        engine().destroy_immediate(
            *engine().active_scene()->find("Song")->get_component<Spectrolizer>());
    }
}

// Each beat template carries a song of its own, 20 to 40 s long and unlike the others, whose
// kicks cross the default threshold of its own analyser about once each.
TEST_F(SampleTemplates, EachBeatTemplatesOwnSongBeatsOncePerKick) {
    const struct {
        const char* name;
        double beats_per_minute;
    } songs[] = {{"NeonPulse", 124}, {"GoldenDust", 100}};
    std::vector<std::shared_ptr<const audio::AudioClip>> heard;
    for (const auto& each : songs) {
        SCOPED_TRACE(each.name);
        Object* packed = beats_->find_asset(std::string("audio/") + each.name);
        ASSERT_NE(packed, nullptr) << "the archive carries the template's song";
        auto* song = dynamic_cast<AudioClip*>(packed->as_kind(typeid(AudioClip)));
        ASSERT_NE(song, nullptr);
        EXPECT_GE(song->length(), 20);
        EXPECT_LE(song->length(), 40);
        // The shared pointer keeps the samples for the comparison after the loop.
        heard.push_back(song->data());

        GameObject& root = place_beat_template(each.name);
        // The template's own clip is passed, so the sample song is not decoded here.
        play_song(*root.get_component<AddInSpectrolizer>(), song);
        AudioSource& player = *engine().active_scene()->find("Song")->get_component<AudioSource>();
        player.set_time(8);  // past the intro, in the full groove
        run_seconds(0.1);
        // Beats start where the shared value rises over the default threshold.
        const double seconds = 8;
        int beats = 0;
        // Read only after the jump and the three frames that follow it, so a value that is already
        // high at this point does not count as a rise.
        float previous = Spectrolizer::spectrumValue();
        for (int frame = 0; frame < seconds * 30; ++frame) {
            engine().step();
            const float now = Spectrolizer::spectrumValue();
            // Counts the step from at most 10 to above 10. The frames for which the value stays up
            // and the fall afterwards add nothing, so a kick counts once.
            beats += previous <= 10 && now > 10 ? 1 : 0;
            previous = now;
        }
        // For NeonPulse 8 × 124 / 60 gives about 16.5 kicks, so 14 to 21 beats pass. For
        // GoldenDust 8 × 100 / 60 gives about 13.3, so 11 to 17 pass.
        const double kicks = seconds * each.beats_per_minute / 60;
        EXPECT_GE(beats, kicks * 0.8);
        EXPECT_LE(beats, kicks * 1.3) << "one beat a kick, not the bass or the hats";
        engine().destroy_immediate(root);
        player.Stop();
        engine().destroy_immediate(
            *engine().active_scene()->find("Song")->get_component<Spectrolizer>());
    }
    // Two different songs: their first seconds do not match sample for sample.
    ASSERT_EQ(heard.size(), 2u);
    double differing = 0;
    for (std::size_t i = 0; i < 48000; ++i) {
        differing += std::abs(heard[0]->samples()[i] - heard[1]->samples()[i]);
    }
    // The mean difference over the first 48000 samples. Two copies of one song would give 0.
    EXPECT_GT(differing / 48000, 0.01);
}

TEST_F(SampleTemplates, EveryTemplateDrawsOverThePhotoAndBeatTemplatesLetItShowThrough) {
    for (const Size& size : sizes) {
        for (const std::string& name : filters) {
            SCOPED_TRACE(name + " at " + size.code);
            GameObject& root = place_photo_template(name);
            FilterData& filter = *root.get_component<FilterData>();
            // The variant is shown and given the photo before any frame runs, so the filter never
            // starts with the picture it was packed with.
            filter.show_variant(size.code);
            put_photo(filter, size.code);
            run_seconds(1.5);
            // Taken before the beat template is placed, as the measure for how much of the photo
            // that template lets through.
            PixelImage alone = render(size, name);
            EXPECT_GT(brightness(alone), 20) << "the photo shows";
            // The distance between the addresses is the filter's index, which works because `name`
            // is a reference into the vector and not a copy. Filters 0 and 2 get NeonPulse and
            // filter 1 gets GoldenDust.
            const std::string& beat = beat_templates[(&name - filters.data()) % 2];
            GameObject& over = place_beat_template(beat);
            ParticleData& data = *over.get_component<ParticleData>();
            // All variants off first, then the one of this size on, so it does not matter which of
            // them the template was saved with.
            for (GameObject* each :
                 {data._720X1280.get(), data._720X900.get(), data._720X720.get()}) {
                each->set_active(false);
            }
            (size.code == "0"   ? data._720X1280
             : size.code == "1" ? data._720X900
                                : data._720X720)
                ->set_active(true);
            play_song(*over.get_component<AddInSpectrolizer>());
            // A frame just after a kick (two seconds in), and one between kicks.
            run_seconds(1.9);
            // Taken after the template has run for a while, so the synchronizers its add-ins made
            // are included.
            std::vector<SoundSyncer*> synchronizers = synchronizers_in(over);
            auto just_beat = [&] {
                return std::any_of(synchronizers.begin(), synchronizers.end(), [](SoundSyncer* s) {
                    // Under 0.04 s is little more than one frame of 0.033 s, so this holds only in
                    // the frame in which a beat begins.
                    return s->m_isBeat && s->m_timer < 0.04f;
                });
            };
            // The limit is 30 frames. At two kicks a second a beat is due within 15, so running
            // out of them means that the template does not follow the song.
            ASSERT_TRUE(system_.run_until(just_beat, 30)) << "a kick within a second";
            // The kick rises and falls over the threshold in two frames; each crossing starts
            // the move again, so the beat values arrive in the third frame.
            engine().run_frames(3);
            PixelImage on_beat = render(size, name + "_" + beat + "_beat");
            // Nine more frames after the three above, twelve from the beat. The next kick is 15
            // frames after the last one, so this frame falls into the rest between them.
            run_seconds(0.3);
            PixelImage between = render(size, name + "_" + beat);
            // The overlay may take at most a tenth of the brightness the filter had alone. An
            // opaque background in a beat template would hide the photo and fail here.
            EXPECT_GT(brightness(between), brightness(alone) * 0.9)
                << "the beat template is see-through";
            EXPECT_GT(difference(on_beat, between), 2) << "the template moves with the kicks";
            // Everything this filter placed is taken down again, the analyser included, so the
            // next one is measured with a single analyser and an empty stage.
            engine().destroy_immediate(over);
            engine().destroy_immediate(root);
            GameObject& song = *engine().active_scene()->find("Song");
            song.get_component<AudioSource>()->Stop();
            engine().destroy_immediate(*song.get_component<Spectrolizer>());
        }
        for (const std::string& name : transitions) {
            SCOPED_TRACE(name + " at " + size.code);
            GameObject& root = place_photo_template(name);
            MultipleImageManager& manager = *root.get_component<MultipleImageManager>();
            // The manager's three variants are switched by hand here, one on and the others off.
            manager.PortraitObject->set_active(size.code == "0");
            manager.InstaPortraitObject->set_active(size.code == "1");
            manager.SquareObject->set_active(size.code == "2");
            // The user's photo first, the template's own pictures after it; one second each.
            std::vector<ImageData>& groups = size.code == "0"   ? manager._ImageDataPortrait
                                             : size.code == "1" ? manager._ImageDataInstaPortrait
                                                                : manager._ImageDataSquare;
            // Only the first group gets the photo. The pictures in the first two groups therefore
            // differ, and the change from one to the other shows in the comparison below.
            put_picture(groups[0]._Image, photo_.get(), photo_sprite_.get());
            ExportController::instance->CurrentSize = size.code;  // the sequence's size
            // The animator of this size only, put into its first state before the sequence begins,
            // as in the test that steps through the photos.
            manager.animator_for(size.code)->play("Image0");
            manager.setup(ManageTransaction(6, 6));
            run_seconds(1.2);  // the first switch is under way
            PixelImage moving = render(size, name + "_moving");
            // Twelve more frames, 1.6 s in all. The second photo is then in place, and the switch
            // to the third, due at about 2 s, has not begun.
            run_seconds(0.4);
            PixelImage settled = render(size, name);
            EXPECT_GT(brightness(settled), 20);
            EXPECT_GT(difference(moving, settled), 2) << "the second photo arrives";
            engine().destroy_immediate(root);
        }
    }
    EXPECT_TRUE(problems().empty()) << problems().front();
}

// Each fast transition's beat-driven layers show: on a beat, hiding any one of them changes the
// frame (a layer that draws nothing is a full-frame pass for nothing), and the frame on the beat
// differs from the one between beats. The photos' own animation is held still.
TEST_F(SampleTemplates, FastTransitionsPulseOnTheBeatInEveryLayerThatFollowsIt) {
    AssetArchive& archive =
        ArchiveLibrary::of(engine()).open(archive_folder / "fast_transitions.zip");
    const Size& portrait = sizes.front();
    // The names come from the archive itself, so a transition added to it is tested without a
    // change here.
    for (const std::string& name : archive.template_names()) {
        SCOPED_TRACE(name);
        GameObject& root =
            archive.load_template(name).instantiate(*engine().active_scene(), &stage());
        for (const std::unique_ptr<GameObject>& orientation : root.children()) {
            // Leaves the portrait on and switches off every other child, in line with the portrait
            // size the frames are rendered at.
            orientation->set_active(orientation->name() == "PortraitTemplate");
        }
        for (Animator* animator : root.get_components_in_children<Animator>(true)) {
            // With the animators off, whatever differs between two frames comes from the beat and
            // not from the photos moving.
            animator->set_enabled(false);
        }
        play_song(*root.get_component<AddInSpectrolizer>());
        run_seconds(1.9);
        std::vector<SoundSyncer*> synchronizers;
        for (SoundSyncer* each : synchronizers_in(root)) {
            // Only the synchronizers of the portrait are kept. One of a hidden orientation has no
            // part in the frame, and hiding its layer would change nothing.
            if (each->game_object().active_in_hierarchy()) {
                synchronizers.push_back(each);
            }
        }
        ASSERT_FALSE(synchronizers.empty());
        auto just_beat = [&] {
            return std::any_of(synchronizers.begin(), synchronizers.end(),
                               [](SoundSyncer* s) { return s->m_isBeat && s->m_timer < 0.04f; });
        };
        ASSERT_TRUE(system_.run_until(just_beat, 30)) << "a kick within a second";
        engine().run_frames(3);  // the beat values arrive in the third frame
        const PixelImage on_beat = render(portrait, name + "_beat");
        // A layer may carry several synchronizers. The set holds each object once, so it is hidden
        // and rendered once.
        std::set<GameObject*> layers;
        for (SoundSyncer* each : synchronizers) {
            layers.insert(&each->game_object());
        }
        for (GameObject* layer : layers) {
            // The engine is not stepped between these renders, so every frame shows the same
            // moment of the beat and differs from `on_beat` only by the hidden layer. The layer is
            // switched back on before the comparison, so the next one is again judged against the
            // full frame.
            layer->set_active(false);
            const PixelImage without = render(portrait, name + "_without_" + layer->name());
            layer->set_active(true);
            // The limit is just above zero: the layer has to draw something, however faint.
            EXPECT_GT(difference(on_beat, without), 0.01) << layer->name() << " shows nothing";
        }
        run_seconds(0.3);
        EXPECT_GT(difference(on_beat, render(portrait, name)), 0.05)
            << "the frame moves with the kicks";
        engine().destroy_immediate(root);
        GameObject& song = *engine().active_scene()->find("Song");
        song.get_component<AudioSource>()->Stop();
        engine().destroy_immediate(*song.get_component<Spectrolizer>());
    }
    EXPECT_TRUE(problems().empty()) << problems().front();
}

// The beat templates through the preview's own loader: the variant of the size is shown, its
// camera draws into the preview's target of that size, its placeholders become the texts and
// the sliders reach exactly the synchronizers that follow them.
TEST(SampleTemplatesInThePreview, LoadAtEverySizeWithTheirTextsAndTheSliders) {
    // Each size as the enumeration value and as the text that `CurrentSize` holds. The value also
    // serves as an index into the variants below, so portrait, shorter portrait and square must
    // keep the order 0, 1, 2.
    const std::vector<std::pair<SizeCode, std::string>> codes = {
        {SizeCode::portrait, "0"}, {SizeCode::insta_portrait, "1"}, {SizeCode::square, "2"}};
    for (const std::string& name : beat_templates) {
        for (const auto& [code, text] : codes) {
            SCOPED_TRACE(name + " at " + text);
            TemporaryFolder data;
            // A new system for each template and size, so nothing loaded or set in one case
            // reaches the next.
            SystemHarness system(data.path());
            system.engine().load_scene("_PreviewScreen");
            system.engine().run_frames(2);
            ExportController& state = *ExportController::instance;
            state.CurrentSize = text;
            // The slider's value is stored with a minus sign: the synchronizers it reaches are
            // expected below to have 7 as their threshold. Those it does not reach keep 10.
            state._beatsValue = -7;
            // The placed template reads the simulation from the preview's slider.
            SettingController::instance->Simmulation->value = 12;
            // Both places that hold the size are set before the message is sent, because the
            // loader chooses the variant and the camera target while it places the template.
            TemplateLoader::instance->_UserData.CurrentSize = text;
            // The message is the path of the archive and the name of the template, joined by a
            // question mark.
            system.send("TemplateLoader", "LoadParticle",
                        (archive_folder / "beats.zip").string() + "?" + name);
            auto shown = [] { return SettingController::instance->_CurrentParticle.get(); };
            // Loading takes several frames, so the test waits for the template to appear, for 600
            // frames at most. Asserted, as the lines below use it.
            ASSERT_TRUE(system.run_until([&] { return shown() != nullptr; }, 600));
            system.engine().run_frames(3);
            GameObject& beat = *shown();
            ParticleData& data_of_template = *beat.get_component<ParticleData>();
            const std::vector<GameObject*> variants = {data_of_template._720X1280.get(),
                                                       data_of_template._720X900.get(),
                                                       data_of_template._720X720.get()};
            for (std::size_t i = 0; i < variants.size(); ++i) {
                // True for exactly one index, so this checks both that the wanted variant is shown
                // and that the two others are hidden.
                EXPECT_EQ(variants[i]->active_self(), i == static_cast<std::size_t>(code));
            }
            for (const Ref<Component>& camera : data_of_template._Cameras) {
                // The preview shows this target. A camera that drew anywhere else would leave the
                // template out of the picture.
                EXPECT_EQ(dynamic_cast<Camera&>(*camera).targetTexture.get(),
                          Projector::instance->main_target(code).get());
            }
            std::vector<std::string> placeholders;
            for (const UserTextList& slot : data_of_template.EditableText) {
                placeholders.push_back(slot._PlaceHolder);
            }
            // The number of texts and their order must match too, since the whole lists are
            // compared.
            EXPECT_EQ(state._myTextData_particle.data, placeholders);
            const GameObject& shown_variant = *variants[static_cast<std::size_t>(code)];
            for (SoundSyncer* each : synchronizers_in(shown_variant)) {
                // The beat slider does not reach the minimum-size list, user setting or not.
                bool reached = each->_IsAffectedToUserSetting &&
                               short_type(*each) != "SynchronizeParticleSpwamedSize";
                // 7 is the slider's -7 with the sign removed, 10 the value a synchronizer keeps
                // when the slider passes it by. Checking both sides finds a slider that reaches
                // too much as well as one that reaches too little.
                EXPECT_FLOAT_EQ(each->Beats, reached ? 7 : 10)
                    << short_type(*each) << " on " << each->game_object().name();
            }
            for (const Ref<Component>& entry :
                 data_of_template._SynchronizablePlugins._SynchronizeParticle) {
                auto* particle = dynamic_cast<SynchronizeParticle*>(entry.get());
                ASSERT_NE(particle, nullptr);
                // The 12 set on the simulation slider before the load. The template has to pick it
                // up as it is placed, as the slider is not moved afterwards.
                EXPECT_FLOAT_EQ(particle->beatSimulation, 12);
            }
            EXPECT_FALSE(system.logged("Error")) << "loads cleanly";
        }
    }
}

// The video effects through the preview's loader: the camera and picture of the first child
// take the video target of the size.
TEST(SampleTemplatesInThePreview, VideoEffectsDrawIntoTheVideoTargetOfTheSize) {
    for (const std::string name : {"VideoEffectPlain", "VideoEffectGlow", "VideoEffectWarm"}) {
        SCOPED_TRACE(name);
        TemporaryFolder data;
        SystemHarness system(data.path());
        system.engine().load_scene("_PreviewScreen");
        system.engine().run_frames(2);
        // The shorter portrait, set before the effect is loaded. The target compared below is the
        // one of the same size.
        ExportController::instance->CurrentSize = "1";
        // The catalogue keeps the bundled archive open; an effect comes from its own file.
        std::filesystem::path effects = data.path() / "effects.zip";
        std::filesystem::copy_file(archive_folder / "photo_templates.zip", effects);
        system.send("TemplateLoader", "LoadVideoEffect", effects.string() + "?" + name);
        auto shown = [] { return TemplateLoader::instance->CurrentVideoEffect.get(); };
        ASSERT_TRUE(system.run_until([&] { return shown() != nullptr; }, 600));
        system.engine().run_frames(3);
        const GameObject& first = *shown()->children().front();
        RenderTexture* target = Projector::instance->video_target(SizeCode::insta_portrait).get();
        // Needed before the comparisons: two null pointers would be equal, and an effect without a
        // target would pass.
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(first.get_component<Camera>()->targetTexture.get(), target);
        EXPECT_EQ(first.get_component<RawImage>()->texture.get(), target);
        EXPECT_FALSE(system.logged("Error")) << "loads cleanly";
    }
}

// Reads the file byte for byte; binary mode keeps line ends as they are. A file that cannot be
// opened gives an empty text, so it differs from any file with content.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The archive folders are the generators' output: running a generator again gives the same
// files, so a hand edit of a template or a changed generator that was not run shows here.
// Every bundled archive's spectrum analysers are set for our spectrum scale, not only the beat
// templates' (a scene left at an older scale's speed holds its effects up on sustained notes).
TEST(SampleTemplateSources, EveryBundledAnalyserUsesTheTemplatesSpeed) {
    const std::filesystem::path archives =
        std::filesystem::path(TAVO_SOURCE_DIR) / "content/archives";
    // Counted so that the test cannot pass by finding no analyser at all, for instance after the
    // archives have moved.
    int analysers = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(archives)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        std::ifstream file(entry.path());
        Json tree = Json::parse(file);
        // The nodes still to be visited are kept in a list instead of using recursion. The
        // pointers lead into `tree`, which stays unchanged until the list is empty.
        std::vector<const Json*> pending{&tree};
        while (!pending.empty()) {
            const Json* node = pending.back();
            pending.pop_back();
            if (node->is_object() && node->contains("type") &&
                node->at("type") == "Cadrel.AddInSpectrolizer") {
                ++analysers;
                // A speed that is not written down is read as 0, so an analyser that leaves it out
                // is compared as 0 and not skipped.
                EXPECT_EQ(node->at("fields").value("speed", 0.0f), bundled_template_speed)
                    << entry.path();
            }
            // Only objects and arrays have children to visit. For an object the loop yields the
            // values, so an analyser is found at any depth and under any key.
            if (node->is_structured()) {
                for (const Json& child : *node) {
                    pending.push_back(&child);
                }
            }
        }
    }
    EXPECT_GE(analysers, 15);  // two beat templates, eight transition scenes, five themes
}

TEST(SampleTemplateSources, CommittedFoldersAreWhatTheGeneratorsWrite) {
    const std::filesystem::path source(TAVO_SOURCE_DIR);
    for (const auto& [script, folder] : std::vector<std::pair<std::string, std::string>>{
             {"make_photo_templates.py", "photo_templates"},
             {"make_beat_templates.py", "beats"},
             {"make_fast_transitions.py", "fast_transitions"},
             {"make_slideshow_themes.py", "slideshow_themes"}}) {
        SCOPED_TRACE(script);
        // The generator writes into an empty folder, so the committed files stay untouched and the
        // result holds nothing but what this run made.
        TemporaryFolder fresh;
        // The paths are in single quotes, so spaces in them do no harm. Standard error is joined
        // to the output, so the assertion below shows why a script failed.
        testing::CommandResult run = testing::run_command(
            "python3 '" + (source / "content" / "generator" / script).string() + "' '" +
            fresh.path().string() + "' 2>&1");
        ASSERT_EQ(run.exit_code, 0) << run.out;
        const std::filesystem::path committed = source / "content" / "archives" / folder;
        // Paths relative to their own folder, so that the two trees can be compared although they
        // lie in different places.
        std::set<std::string> written, kept;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(fresh.path())) {
            if (entry.is_regular_file()) {
                written.insert(std::filesystem::relative(entry.path(), fresh.path()).string());
            }
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(committed)) {
            if (entry.is_regular_file()) {
                kept.insert(std::filesystem::relative(entry.path(), committed).string());
            }
        }
        // Fails in both directions: for a file the generator no longer writes but that is still
        // committed, and for a new one that was not added.
        EXPECT_EQ(written, kept);
        for (const std::string& file : written) {
            // The texts are compared inside EXPECT_TRUE, so a difference prints the short message
            // and not two whole files. The generators have to write the same bytes on every run
            // for this to hold.
            EXPECT_TRUE(file_text(fresh.path() / file) == file_text(committed / file))
                << file << " differs from what " << script << " writes";
        }
    }
}

}  // namespace
}  // namespace tavo
