// The preview's beat and simulation sliders reaching the template's synchronizers, and the
// add-ins that put those synchronizers in place and enlist them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/export_controller.hpp"
#include "audiosync/add_ins.hpp"
#include "audiosync/audiosync_types.hpp"
#include "audiosync/beat_applier.hpp"
#include "audiosync/synchronize_color.hpp"
#include "audiosync/synchronizers.hpp"
#include "export/export_types.hpp"
#include "preview/setting_controller.hpp"
#include "tests/audiosync/sync_fixture.hpp"

namespace tavo {
namespace {

using testing::SyncWorld;
using Plugins = ParticleSynchronizablePlugins;
using List = ComponentList Plugins::*;

// Starting threshold of the enlisted synchronizers. It differs from the magnitudes the tests put
// on the beat slider or in the state record (7, 9, 12 and 20), so a synchronizer still at 4 was
// not written to.
constexpr float own_threshold = 4;

// A preview scene: the state record, the controller with its two sliders, a template and the
// beat applier.
class Preview {
  public:
    // The applier is handed none of the other components, so the tests also cover it finding the
    // state record, the controller and the template by itself. The controller points at the
    // template object, not at its ParticleData.
    Preview() {
        state = world.object("State").add_component<ExportController>();
        GameObject& controller_object = world.object("Controller");
        controller = controller_object.add_component<SettingController>();
        controller->Beats = slider("Beats");
        controller->Simmulation = slider("Simmulation");
        GameObject& template_object = world.object("Template");
        data = template_object.add_component<ParticleData>();
        controller->_CurrentParticle = &template_object;
        applier = world.object("Applier").add_component<BeatApplier>();
    }

    // A synchronizer of its own object, enlisted in one of the template's user-setting lists.
    template <class S>
    S* enlisted(List list, bool affected, float beats = own_threshold) {
        // The running count gives each synchronizer an object of its own, so a test can destroy
        // one object without touching another entry.
        auto* synchronizer =
            world.object("Sync" + std::to_string(++count_)).template add_component<S>();
        synchronizer->Beats = beats;
        // The flag decides whether a slider may change this synchronizer. Being on a user-setting
        // list is not enough, as the tests with unaffected entries show.
        synchronizer->_IsAffectedToUserSetting = affected;
        (data->_SynchronizablePlugins.*list).emplace_back(synchronizer);
        return synchronizer;
    }

    // The pointers below do not own anything: they refer to components made through this world and
    // must not be used after it is gone.
    SyncWorld world;
    ExportController* state = nullptr;
    SettingController* controller = nullptr;
    ParticleData* data = nullptr;
    BeatApplier* applier = nullptr;

  private:
    // The range runs below zero because the sign is part of what is tested. The slider values set
    // in this file, from -20 to 20, lie inside it.
    Slider* slider(const std::string& name) {
        auto* slider = world.object(name).add_component<Slider>();
        slider->minValue = -30;
        slider->maxValue = 30;
        return slider;
    }
    int count_ = 0;
};

// Hides the synchronizer's concrete type behind a function, so one loop can fill lists that need
// different component types and still compare them as SoundSyncer.
struct ListOfKind {
    const char* name;
    List list;
    std::function<SoundSyncer*(Preview&, bool affected)> add;
};

template <class S>
ListOfKind kind(const char* name, List list) {
    // The list is captured by value because the function object outlives this call: it is stored
    // in the static table below and called later with each test's own Preview.
    return {name, list, [list](Preview& p, bool affected) {
                return static_cast<SoundSyncer*>(p.enlisted<S>(list, affected));
            }};
}

// The user-setting lists in the order the thresholds are set.
const std::vector<ListOfKind>& walked_lists() {
    // The order matters: the empty-entry test compares positions in this table to tell which lists
    // were reached before the walk stopped. If the applier's walk order changes, this table must
    // change with it. The spawned-size list is absent because the beat slider does not reach it.
    static const std::vector<ListOfKind> lists = {
        kind<SynchronizeParticle>("_SynchronizeParticle", &Plugins::_SynchronizeParticle),
        kind<SynchronizeParticleNoice>("_SynchronizeParticleNoice",
                                       &Plugins::_SynchronizeParticleNoice),
        kind<SynchronizeColor>("_SynchronizeColors", &Plugins::_SynchronizeColors),
        kind<SynchronizeImageFill>("_SynchronizeImageFill", &Plugins::_SynchronizeImageFill),
        kind<SynchronizeLight>("_SynchronizeLight", &Plugins::_SynchronizeLight),
        kind<SynchronizeScale>("_SynchronizeScale", &Plugins::_SynchronizeScale),
        kind<SynchronizeVibration>("_SynchronizeVibration", &Plugins::_SynchronizeVibration),
        kind<SynchronizeUiEffectToneMode>("_SynchronizeUiEffectToneMode",
                                          &Plugins::_SynchronizeUiEffectToneMode),
        kind<SynchronizeFlare>("_SynchronizeFlare", &Plugins::_SynchronizeFlare),
        kind<SynchronizeRotation>("_SynchronizeRotation", &Plugins::_SynchronizeRotation),
        kind<SynchronizePosition>("_SynchronizePosition", &Plugins::_SynchronizePosition),
        kind<SynchronizeParticleSize>("_SynchronizeParticleSize",
                                      &Plugins::_SynchronizeParticleSize),
        kind<SynchronizeUIGradient>("_SynchronizeUIGradient", &Plugins::_SynchronizeUIGradient),
    };
    return lists;
}

// ---- beat slider ---------------------------------------------------------------------------

TEST(BeatSlider, OnlyItsMagnitudeReachesTheUserAffectedSynchronizersOfEveryList) {
    // -7 and 7 must give the same threshold of 7, which separates taking the magnitude from
    // passing the value through or clamping it at zero.
    for (float slider : {-7.0f, 7.0f, 20.0f}) {
        SCOPED_TRACE(slider);
        Preview preview;
        std::vector<std::pair<const char*, SoundSyncer*>> affected, unaffected;
        // The unaffected synchronizer goes in first, so every list also checks that an entry with
        // the flag off is skipped rather than ending the walk before the affected one behind it.
        for (const ListOfKind& kind : walked_lists()) {
            unaffected.emplace_back(kind.name, kind.add(preview, false));
            affected.emplace_back(kind.name, kind.add(preview, true));
        }
        // Its flag is on, so an unchanged threshold can only come from its list being left out,
        // not from the flag.
        auto* spawned = preview.enlisted<SynchronizeParticleSpwamedSize>(
            &Plugins::_SynchronizeParticleSpwamedSize, true);
        preview.controller->Beats->value = slider;

        preview.applier->BeatsController();

        // The state record receives the magnitude too: a slider at -7 is stored as 7. The
        // simulation slider differs here, as its stored value keeps the sign.
        EXPECT_EQ(preview.state->_beatsValue, std::abs(slider));
        for (auto [list, synchronizer] : affected) {
            EXPECT_EQ(synchronizer->Beats, std::abs(slider)) << list;
        }
        for (auto [list, synchronizer] : unaffected) {
            EXPECT_EQ(synchronizer->Beats, own_threshold) << list;
        }
        EXPECT_EQ(spawned->Beats, own_threshold) << "spawned size is never walked";
    }
}

// Puts the empty entry in each list in turn. With it in the third list (broken = 2), both
// synchronizers of lists 0 and 1 get 7, the third list's first one gets 7 and its second stays at
// 4, and every later list stays at 4. BeatsController must also return normally, since an escaping
// exception would fail the test.
TEST(BeatSlider, AnEmptyEntryEndsTheWalkAndLeavesTheLaterListsAlone) {
    const auto& lists = walked_lists();
    for (std::size_t broken = 0; broken < lists.size(); ++broken) {
        SCOPED_TRACE(lists[broken].name);
        // Each round needs a fresh scene, because thresholds written in one round would otherwise
        // hide where the next walk stopped.
        Preview preview;
        std::vector<SoundSyncer*> before, after;
        for (std::size_t i = 0; i < lists.size(); ++i) {
            before.push_back(lists[i].add(preview, true));
            // A default-made entry refers to nothing. It sits between the two synchronizers, so
            // the stopping point shows inside the list as well as between lists.
            if (i == broken) {
                (preview.data->_SynchronizablePlugins.*lists[i].list).emplace_back();
            }
            after.push_back(lists[i].add(preview, true));
        }
        preview.controller->Beats->value = -7;

        preview.applier->BeatsController();

        for (std::size_t i = 0; i < lists.size(); ++i) {
            // The first synchronizer precedes the empty entry, so the broken list still counts as
            // reached here (i <= broken), while the one behind the entry needs i < broken.
            EXPECT_EQ(before[i]->Beats, i <= broken ? 7 : own_threshold) << lists[i].name;
            EXPECT_EQ(after[i]->Beats, i < broken ? 7 : own_threshold) << lists[i].name;
        }
    }
}

// An entry whose object was destroyed is treated differently from an entry that was never set: the
// walk goes on past it. The destroyed one comes first in the list, so the second only reaches 12
// if the walk continues.
TEST(BeatSlider, ASynchronizerWhoseObjectIsGoneIsPassedOver) {
    Preview preview;
    auto* gone = preview.enlisted<SynchronizeScale>(&Plugins::_SynchronizeScale, true);
    auto* kept = preview.enlisted<SynchronizeScale>(&Plugins::_SynchronizeScale, true);
    // The test leaves the entry in the list. From here on the gone pointer must not be
    // dereferenced.
    preview.world.engine().destroy_immediate(gone->game_object());
    preview.controller->Beats->value = 12;

    preview.applier->BeatsController();

    EXPECT_EQ(kept->Beats, 12);
}

// The kept value is stored as -9 to show two things at once: the record is not rewritten when the
// slider is missing, and the magnitude is taken again when thresholds are set, giving 9.
TEST(BeatSlider, WithoutItsSliderThePreviousValueIsLoggedAndKept) {
    Preview preview;
    auto* synchronizer = preview.enlisted<SynchronizeFlare>(&Plugins::_SynchronizeFlare, true);
    preview.state->_beatsValue = -9;
    preview.controller->Beats.reset();

    preview.applier->BeatsController();

    EXPECT_EQ(preview.state->_beatsValue, -9);
    EXPECT_EQ(synchronizer->Beats, 9);
    EXPECT_EQ(preview.world.log().size(), 1u);
}

// The slider value reaches the state record before the missing template matters, so the record
// becomes 7 although no synchronizer changes. Unlike a missing slider, this case must leave the
// log empty.
TEST(BeatSlider, NoTemplateOnShowChangesNothingAndSaysNothing) {
    Preview preview;
    auto* synchronizer = preview.enlisted<SynchronizeFlare>(&Plugins::_SynchronizeFlare, true);
    preview.controller->_CurrentParticle.reset();
    preview.controller->Beats->value = 7;

    preview.applier->BeatsController();

    EXPECT_EQ(preview.state->_beatsValue, 7);
    EXPECT_EQ(synchronizer->Beats, own_threshold);
    EXPECT_TRUE(preview.world.log().empty());
}

// The seven lists a theme record walks, beside one it holds but is not walked.
struct Theme {
    // This type is local to the test, so the applier's theme calls must be templates that reach
    // the lists by member name. The uneven spellings, such as _SynchronizeScales and
    // _SynchroniseFlare, are therefore part of what they require.
    ComponentList _SynchronizeColor, _SynchronizeImageFill, _SynchronizeLight, _SynchronizeScales,
        _SynchronizeVibration, _SynchroniseFlare, _SynchronizeUiEffectToneMode,
        _SynchronizeRotation;
};

TEST(BeatSlider, ThemesTakeTheThresholdOnTheirSevenListsAndPassOnAnEmptyEntry) {
    Preview preview;
    // The theme calls take the threshold from the state record. The slider is not given a value
    // here, and -7 must arrive as 7.
    preview.state->_beatsValue = -7;
    Theme theme;
    // Pairs each list with the threshold its synchronizer should end with. The last one keeps 4
    // because the rotation list is not walked for themes, though it is for templates.
    std::vector<std::pair<ComponentList*, float>> expected = {
        {&theme._SynchronizeColor, 7},
        {&theme._SynchronizeImageFill, 7},
        {&theme._SynchronizeLight, 7},
        {&theme._SynchronizeScales, 7},
        {&theme._SynchronizeVibration, 7},
        {&theme._SynchroniseFlare, 7},
        {&theme._SynchronizeUiEffectToneMode, 7},
        {&theme._SynchronizeRotation, own_threshold},
    };
    std::vector<SoundSyncer*> synchronizers;
    for (auto& [list, beats] : expected) {
        // Every list gets the same synchronizer type, since only the threshold and the flag matter
        // to the walk.
        auto* synchronizer = preview.world.object("Themed").add_component<SynchronizeScale>();
        synchronizer->Beats = own_threshold;
        synchronizer->_IsAffectedToUserSetting = true;
        list->emplace_back(synchronizer);
        synchronizers.push_back(synchronizer);
    }

    preview.applier->ApplyingBeatSettingForTheme(theme);

    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(synchronizers[i]->Beats, expected[i].second) << i;
    }
    // An empty entry here makes the call throw to its caller, whereas BeatsController ends its
    // walk and returns. Code applying themes has to expect MissingReference.
    theme._SynchronizeLight.emplace_back();
    EXPECT_THROW(preview.applier->ApplyingBeatSettingForMultipleTheme(theme), MissingReference);
}

// ---- simulation slider ---------------------------------------------------------------------

TEST(SimulationSlider, ItsMagnitudeBecomesTheBeatValueOfParticleSpeedAndNoise) {
    // Both signs must lead to 20 on the synchronizers, while the state record is expected to hold
    // the signed slider value.
    for (float slider : {20.0f, -20.0f}) {
        SCOPED_TRACE(slider);
        Preview preview;
        auto* speed = preview.enlisted<SynchronizeParticle>(&Plugins::_SynchronizeParticle, true);
        auto* noise =
            preview.enlisted<SynchronizeParticleNoice>(&Plugins::_SynchronizeParticleNoice, true);
        auto* own_speed =
            preview.enlisted<SynchronizeParticle>(&Plugins::_SynchronizeParticle, false);
        auto* own_noise =
            preview.enlisted<SynchronizeParticleNoice>(&Plugins::_SynchronizeParticleNoice, false);
        // The values 3 and 1 differ from 20 and from each other, so a write to the wrong field or
        // to an unaffected synchronizer shows up.
        for (auto* s : {speed, own_speed}) {
            s->beatSimulation = 3;
            s->restSimulation = 1;
        }
        for (auto* n : {noise, own_noise}) {
            n->beatNoice = 3;
            n->restNoice = 1;
            // The noise beat value is held twice, as a number and as a vector. Both have to change
            // together: 20 must also give {20, 20, 20}.
            n->_beatNoice = {3, 3, 3};
        }
        preview.controller->Simmulation->value = slider;

        preview.applier->SimulationControl();

        EXPECT_EQ(preview.state->_sumulationValue, slider);
        EXPECT_EQ(speed->beatSimulation, 20);
        EXPECT_EQ(noise->beatNoice, 20);
        EXPECT_EQ(noise->_beatNoice, (Vec3{20, 20, 20}));
        EXPECT_EQ(speed->restSimulation, 1);
        EXPECT_EQ(noise->restNoice, 1);
        EXPECT_EQ(speed->Beats, own_threshold) << "the threshold is the beat slider's";
        EXPECT_EQ(own_speed->beatSimulation, 3);
        EXPECT_EQ(own_noise->beatNoice, 3);
        EXPECT_EQ(own_noise->_beatNoice, (Vec3{3, 3, 3}));
    }
}

// Speed and noise part ways when the slider is missing: speed falls back on the magnitude of the
// stored value, so -6 gives 6, while noise keeps its 3. One log entry is expected.
TEST(SimulationSlider, WithoutItsSliderSpeedTakesTheKeptValueAndNoiseIsLeft) {
    Preview preview;
    auto* speed = preview.enlisted<SynchronizeParticle>(&Plugins::_SynchronizeParticle, true);
    auto* noise =
        preview.enlisted<SynchronizeParticleNoice>(&Plugins::_SynchronizeParticleNoice, true);
    noise->beatNoice = 3;
    preview.state->_sumulationValue = -6;
    preview.controller->Simmulation.reset();

    // This call takes the template data directly, where SimulationControl takes no argument and
    // finds the template through the controller.
    preview.applier->SimulationController(*preview.data);

    EXPECT_EQ(preview.state->_sumulationValue, -6);
    EXPECT_EQ(speed->beatSimulation, 6);
    EXPECT_EQ(noise->beatNoice, 3);
    EXPECT_EQ(preview.world.log().size(), 1u);
}

// ---- add-ins -------------------------------------------------------------------------------

struct AddInCase {
    // The add-in name is only the ending after "Tavo.AddInSynchronize", while the synchronizer
    // name is complete apart from its "AudioSynchronizer." prefix. Both are used to look types up
    // by string, so a misspelling shows up only when the tests run.
    const char* add_in;
    const char* synchronizer;
    List list;
};

// The order of these rows carries no meaning, unlike the walk table above. A new add-in needs a
// row here to be covered by the loops below.
const AddInCase add_in_cases[] = {
    {"Color", "SynchronizeColor", &Plugins::_SynchronizeColors},
    {"Flare", "SynchronizeFlare", &Plugins::_SynchronizeFlare},
    {"ImageFill", "SynchronizeImageFill", &Plugins::_SynchronizeImageFill},
    {"Light", "SynchronizeLight", &Plugins::_SynchronizeLight},
    {"Particle", "SynchronizeParticle", &Plugins::_SynchronizeParticle},
    {"ParticleNoice", "SynchronizeParticleNoice", &Plugins::_SynchronizeParticleNoice},
    {"ParticleSize", "SynchronizeParticleSize", &Plugins::_SynchronizeParticleSize},
    {"Position", "SynchronizePosition", &Plugins::_SynchronizePosition},
    {"Rotation", "SynchronizeRotation", &Plugins::_SynchronizeRotation},
    {"Scale", "SynchronizeScale", &Plugins::_SynchronizeScale},
    {"UIGradient", "SynchronizeUIGradient", &Plugins::_SynchronizeUIGradient},
    {"UiEffectToneMode", "SynchronizeUiEffectToneMode", &Plugins::_SynchronizeUiEffectToneMode},
    {"Vibration", "SynchronizeVibration", &Plugins::_SynchronizeVibration},
};

// A template scene from its stored form: the template root and one object with an add-in.
Scene& load_template(SyncWorld& world, const std::string& add_in, const Json& fields) {
    // Types have to be registered before the scene loads, because the stored form names its
    // components by string.
    register_types_through_export(world.engine().types());
    // The template's ParticleData carries id 1 so that an add-in's fields can point at it with
    // {"$ref", 1}. Leaving _TemplateData out of the fields gives an add-in without a template.
    Json scene = {
        {"objects",
         {{{"name", "Template"}, {"components", {{{"id", 1}, {"type", "Cadrel.ParticleData"}}}}},
          {{"name", "Part"},
           {"components", {{{"type", "Tavo.AddInSynchronize" + add_in}, {"fields", fields}}}}}}}};
    world.engine().register_scene("Beat", scene);
    // Throws because a fatal gtest assertion cannot be used in a function that returns a value.
    if (!world.engine().load_scene("Beat")) {
        throw std::runtime_error("the template scene did not load");
    }
    // Callers look for the synchronizer right after this, so the add-in must have done its work by
    // the end of this one step.
    world.engine().step();
    return *world.engine().active_scene();
}

TEST(AddIn, PutsItsSynchronizerOnItsObjectAndEnlistsItInTheTemplate) {
    for (const AddInCase& c : add_in_cases) {
        // The flag decides only about the user-setting list. The list of all used synchronizers
        // must hold the new one in both cases.
        for (bool affected : {true, false}) {
            SCOPED_TRACE(std::string(c.add_in) + (affected ? " affected" : " own"));
            SyncWorld world;
            Scene& scene = load_template(
                world, c.add_in,
                {{"_IsAffectedToUserSetting", affected}, {"_TemplateData", {{"$ref", 1}}}});
            ParticleData* data = scene.find("Template")->get_component<ParticleData>();
            GameObject& part = *scene.find("Part");
            const TypeInfo* type =
                world.engine().types().find(std::string("AudioSynchronizer.") + c.synchronizer);
            ASSERT_NE(type, nullptr);
            auto* synchronizer = dynamic_cast<SoundSyncer*>(part.get_component(*type));
            ASSERT_NE(synchronizer, nullptr);
            EXPECT_EQ(synchronizer->_IsAffectedToUserSetting, affected);

            // The same member pointer picks the matching list in both records, so they must share
            // one type.
            const ComponentList& user = data->_SynchronizablePlugins.*c.list;
            const ComponentList& all = data->AllUsedSynchronizablePlugins.*c.list;
            ASSERT_EQ(all.size(), 1u);
            EXPECT_EQ(all[0].get(), synchronizer);
            ASSERT_EQ(user.size(), affected ? 1u : 0u);
            if (affected) {
                EXPECT_EQ(user[0].get(), synchronizer);
            }
        }
    }
}

// The flag is on but _TemplateData is left unset, so the synchronizer exists without being on any
// list the applier walks.
TEST(AddIn, WithoutTemplateDataItsSynchronizerRunsButTheSliderNeverReachesIt) {
    Preview preview;
    GameObject& part = preview.world.object("Part");
    part.transform.local_position = {1, 1, 0};
    auto* add_in = part.add_component<AddInSynchronizePosition>();
    add_in->Beats = own_threshold;
    add_in->beatPos = 3;
    add_in->restPos = 1;
    add_in->_IsAffectedToUserSetting = true;
    preview.world.frame(0);
    auto* synchronizer = part.get_component<SynchronizePosition>();
    ASSERT_NE(synchronizer, nullptr);

    preview.controller->Beats->value = 20;
    preview.applier->BeatsController();
    EXPECT_EQ(synchronizer->Beats, own_threshold);
    for (int frame = 0; frame < 4; ++frame) {
        // A spectrum of 5 lies above the synchronizer's own threshold of 4 but below the slider's
        // 20. Movement therefore proves that the slider value did not arrive.
        preview.world.frame(own_threshold + 1);
    }
    EXPECT_GT(part.transform.local_position.y, 1) << "it fires at its own threshold";
    EXPECT_TRUE(preview.world.log().empty());
}

// The vibration add-in's field is Beat, not Beats, and it is not handed on: the synchronizer stays
// at 10 although Beat is 3. A spectrum of 5 would fire at 3 but not at 10, and 12 fires at 10.
TEST(AddIn, VibrationKeepsTheSynchronizersThresholdWhateverItsBeat) {
    const struct {
        float spectrum;
        bool fires;
    } cases[] = {{5, false}, {12, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spectrum);
        SyncWorld world;
        Scene& scene = load_template(world, "Vibration",
                                     {{"Beat", 3}, {"beatVibration", 6}, {"restVibration", 0}});
        auto* synchronizer = scene.find("Part")->get_component<SynchronizeVibration>();
        ASSERT_NE(synchronizer, nullptr);
        EXPECT_EQ(synchronizer->Beats, 10);
        EXPECT_EQ(synchronizer->beatVibration, 6);
        for (int frame = 0; frame < 5; ++frame) {
            world.frame(c.spectrum);
        }
        EXPECT_EQ(synchronizer->_currentVibrationAmount > 0, c.fires);
    }
}

// Three add-ins share one object, and each must put its own synchronizer there with its own
// settings.
TEST(AddIn, HandsOnItsSettingsButNotTheRotationsOwnSpeed) {
    SyncWorld world;
    GameObject& part = world.object("Part");
    auto* scale = part.add_component<AddInSynchronizeScale>();
    scale->Beats = 2;
    scale->beatScale = {2, 3, 4};
    scale->_ScaleOnAxis = Axiss::z;
    auto* colour = part.add_component<AddInSynchronizeColor>();
    colour->Beats = 5;
    colour->UseWithoutSelf = true;
    colour->beatColors = {{1, 0, 0, 1}, {0, 1, 0, 1}};
    colour->restColor = {0, 0, 1, 1};
    auto* image = world.object("Picture").add_component<Image>();
    colour->_ImageList = {image};
    auto* rotation = part.add_component<AddInSynchronizeRotation>();
    rotation->beatSpeed = 40;
    rotation->speed = 90;
    rotation->ClockWise = true;
    // The settings must be in place before this frame, in which the add-ins create their
    // synchronizers. The zero spectrum stays below the thresholds set above.
    world.frame(0);

    auto* scale_sync = part.get_component<SynchronizeScale>();
    auto* colour_sync = part.get_component<SynchronizeColor>();
    auto* rotation_sync = part.get_component<SynchronizeRotation>();
    ASSERT_TRUE(scale_sync && colour_sync && rotation_sync);
    EXPECT_EQ(scale_sync->Beats, 2);
    EXPECT_EQ(scale_sync->beatScale, (Vec3{2, 3, 4}));
    // restScale was not set on the add-in, so this checks the value that results when a setting is
    // left at its default.
    EXPECT_EQ(scale_sync->restScale, (Vec3{1, 1, 1}));
    EXPECT_EQ(scale_sync->_ScaleOnAxis, Axiss::z);
    EXPECT_EQ(colour_sync->Beats, 5);
    EXPECT_TRUE(colour_sync->UseWithoutSelf);
    EXPECT_EQ(colour_sync->beatColors, colour->beatColors);
    EXPECT_EQ(colour_sync->restColor, colour->restColor);
    ASSERT_EQ(colour_sync->_ImageList.size(), 1u);
    EXPECT_EQ(colour_sync->_ImageList[0].get(), image);
    EXPECT_EQ(rotation_sync->beatSpeed, 40);
    EXPECT_TRUE(rotation_sync->ClockWise);
    // The add-in's speed of 90 must not show up here, although beatSpeed and ClockWise from the
    // same add-in do.
    EXPECT_EQ(rotation_sync->speed, 0);
}

// The position of the last two fields is relied on by the next test, which stops reading at
// _IsAffectedToUserSetting and so skips _TemplateData as well.
TEST(AddIn, StoredFieldsEndWithTheUserSettingAndTheTemplate) {
    SyncWorld world;
    register_audiosync_types(world.engine().types());
    for (const AddInCase& c : add_in_cases) {
        const TypeInfo* type =
            world.engine().types().find(std::string("Tavo.AddInSynchronize") + c.add_in);
        ASSERT_NE(type, nullptr) << c.add_in;
        // Stops the test before the indexing below, where size() - 2 would wrap around on a
        // shorter list.
        ASSERT_GE(type->fields.size(), 4u) << c.add_in;
        EXPECT_EQ(type->fields[0].name, c.add_in == std::string("Vibration") ? "Beat" : "Beats");
        EXPECT_EQ(type->fields[type->fields.size() - 2].name, "_IsAffectedToUserSetting");
        EXPECT_EQ(type->fields.back().name, "_TemplateData");
    }
    const TypeInfo* applier = world.engine().types().find("Tavo.BeatApplier");
    ASSERT_NE(applier, nullptr);
    // The slider handlers have to be found by name through the type information, so renaming
    // either one in C++ also means changing its registration.
    EXPECT_NE(applier->method("BeatsController"), nullptr);
    EXPECT_NE(applier->method("SimulationControl"), nullptr);
}

// Compares declarations only, not values. A setting added to an add-in without a matching
// synchronizer field fails here, unless it is named in the list of exceptions.
TEST(AddIn, EverySettingItHandsOnHasASynchronizerFieldOfTheSameNameAndType) {
    SyncWorld world;
    register_audiosync_types(world.engine().types());
    // What the add-ins keep: the vibration's Beat and the rotation's own speed.
    const std::vector<std::string> kept = {"Vibration.Beat", "Rotation.speed"};
    for (const AddInCase& c : add_in_cases) {
        const TypeInfo* add_in =
            world.engine().types().find(std::string("Tavo.AddInSynchronize") + c.add_in);
        const TypeInfo* synchronizer =
            world.engine().types().find(std::string("AudioSynchronizer.") + c.synchronizer);
        ASSERT_TRUE(add_in && synchronizer) << c.add_in;
        for (const FieldInfo& field : add_in->fields) {
            const std::string setting = std::string(c.add_in) + "." + field.name;
            if (field.name == "_IsAffectedToUserSetting") {
                break;
            }
            if (std::find(kept.begin(), kept.end(), setting) != kept.end()) {
                continue;
            }
            const FieldInfo* same = synchronizer->field(field.name);
            ASSERT_NE(same, nullptr) << setting;
            EXPECT_TRUE(*same->member_type == *field.member_type) << setting;
        }
    }
}

// No frame runs between creation and check, so the instance must be set while the component is
// being added. It is static and thus shared by all worlds in the process, and a later applier
// replaces an earlier one that still exists.
TEST(BeatApplierInstance, TheMostRecentlyCreatedWins) {
    SyncWorld world;
    auto* first = world.object("A").add_component<BeatApplier>();
    EXPECT_EQ(BeatApplier::instance.get(), first);
    auto* second = world.object("B").add_component<BeatApplier>();
    EXPECT_EQ(BeatApplier::instance.get(), second);
}

}  // namespace
}  // namespace tavo
