// The state record: single instances that survive scene loads.
#include <gtest/gtest.h>

#include "app/do_not_destroy.hpp"
#include "app/export_controller.hpp"
#include "app/show_toast.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo {
namespace {

using testing::SystemHarness;
using testing::TemporaryFolder;

// Counts the live components of a type in the active and the persistent scene together. It looks
// at root objects only, so a component on a child object isn't counted.
int count_live(Engine& engine, const TypeInfo& type) {
    int count = 0;
    for (Scene* scene : {engine.active_scene(), &engine.persistent_scene()}) {
        for (const auto& root : scene->roots()) {
            for (const auto& component : root->components()) {
                // A destroyed component may stay in the list for a while, so it has to be alive as
                // well as of the right type. The condition adds 1 or 0.
                count += component->alive() && component->type().is_a(type);
            }
        }
    }
    return count;
}

// Enters the preview scene again and again and checks that the scene's own new records give way to
// the first ones, values included.
TEST(StateRecord, ReenteringThePreviewKeepsTheFirstRecordsAndTheirValues) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    system.engine().load_scene("_PreviewScreen");
    system.engine().step();
    ExportController* first = ExportController::instance.get();
    ShowToast* first_toast = ShowToast::instance.get();
    ASSERT_TRUE(first && first_toast);
    // Values a new record wouldn't have, so finding them later shows the old one was kept and not
    // replaced by an equal one.
    first->CurrentSize = "2";
    first->_ScaleMode = "ScaleAndCrop";
    first_toast->SDCardorDefalt = "1";
    first_toast->androidVertion = 33;

    system.engine().load_scene("_PreviewScreen");
    // Needed before counting, as a second ShowToast is removed only when a frame ends.
    system.engine().step();
    EXPECT_EQ(ExportController::instance.get(), first);
    EXPECT_EQ(ShowToast::instance.get(), first_toast);
    EXPECT_EQ(first->CurrentSize, "2");
    EXPECT_EQ(first->_ScaleMode, "ScaleAndCrop");
    EXPECT_EQ(first_toast->SDCardorDefalt, "1");
    EXPECT_EQ(first_toast->androidVertion, 33);
    // The pointer checks alone would miss a duplicate that stayed alive beside the instance.
    EXPECT_EQ(count_live(system.engine(), component_type<ExportController>()), 1);
    EXPECT_EQ(count_live(system.engine(), component_type<ShowToast>()), 1);

    // The records also outlive a trip to the export scene and back.
    system.engine().load_scene("_ExportScene");
    system.engine().step();
    system.engine().load_scene("_PreviewScreen");
    system.engine().step();
    EXPECT_EQ(ExportController::instance.get(), first);
    EXPECT_EQ(first->CurrentSize, "2");
    EXPECT_EQ(first->VideoQuality, 720);  // reset each time the preview scene starts
}

// Fixes the difference in timing between the two records when a duplicate appears, which matters
// to code that runs later in the same frame.
TEST(StateRecord, SecondExportControllerGoesAtOnceSecondShowToastAtTheFrameEnd) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    system.engine().load_scene("_PreviewScreen");
    system.engine().step();

    GameObject& extra = system.engine().active_scene()->create_object("Extra");
    // Held as Ref, which turns false once its object is destroyed; a plain pointer would dangle
    // here.
    Ref<ExportController> second_export = extra.add_component<ExportController>();
    Ref<ShowToast> second_toast = extra.add_component<ShowToast>();
    EXPECT_FALSE(second_export) << "a second ExportController is destroyed at once";
    EXPECT_TRUE(second_toast) << "a second ShowToast lasts until the frame ends";
    system.engine().step();
    EXPECT_FALSE(second_toast);
    // Removing the duplicates must not clear the instances that belong to the first records.
    EXPECT_TRUE(ExportController::instance);
    EXPECT_TRUE(ShowToast::instance);
}

// Checks the values a new ShowToast starts with, both directly and as they appear when its fields
// are written out.
TEST(StateRecord, ShowToastStartsWithTheTemplateSongAndItsHostObjects) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    system.engine().load_scene("_PreviewScreen");
    system.engine().step();
    ShowToast& toast = *ShowToast::instance;
    EXPECT_EQ(toast.SDCardorDefalt, "0");
    EXPECT_FALSE(toast.isGotoPlayer);
    ASSERT_TRUE(toast.currentActivity);
    ASSERT_TRUE(toast.context);
    Json fields = write_fields(toast.type(), &toast);
    EXPECT_EQ(fields["currentActivity"], "com.tavo.engine.EnginePlayer");
    // Fields are written in their own order and not by name: sorted by name, currentActivity would
    // come before toastString.
    EXPECT_EQ(fields.begin().key(), "toastString");
}

// Loads one scene twice. The second load makes another Keep, which has to go while the first lives
// on in the persistent scene.
TEST(StateRecord, DoNotDestroyKeepsOneObjectAcrossLoads) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    system.engine().register_scene(
        "Keeper",
        Json::parse(
            R"({"objects": [{"name": "Keep", "components": [{"type": "DoNotDestroy"}]}]})"));
    system.engine().load_scene("Keeper");
    system.engine().step();
    Ref<DoNotDestroy> first = DoNotDestroy::instance;
    system.engine().load_scene("Keeper");
    system.engine().step();
    EXPECT_EQ(DoNotDestroy::instance, first);
    // Equality with the instance doesn't say that the object is alive, so that is checked
    // separately.
    EXPECT_TRUE(first);
    // Counts live roots by name, so a duplicate already destroyed but still listed doesn't spoil
    // the result.
    int kept = 0;
    for (const auto& root : system.engine().persistent_scene().roots()) {
        kept += root->name() == "Keep" && root->alive();
    }
    EXPECT_EQ(kept, 1);
    // The second copy must not remain in the scene that was just loaded either.
    EXPECT_EQ(system.engine().active_scene()->find("Keep"), nullptr);
}

// The flag stands for a finished export. The first return to the preview uses it up, so the second
// return must not ask again.
TEST(StateRecord, ReturnAfterExportAsksTheHostForTheVideoOnce) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    system.engine().load_scene("_PreviewScreen");
    system.engine().step();
    // Set by hand in place of a real export. It survives the load because ShowToast does.
    ShowToast::instance->isGotoPlayer = true;
    system.engine().load_scene("_PreviewScreen");
    system.engine().run_frames(3);
    system.engine().load_scene("_PreviewScreen");
    system.engine().run_frames(3);
    EXPECT_EQ(system.calls_named("LoadVideo").size(), 1u);
    EXPECT_FALSE(ShowToast::instance->isGotoPlayer);
}

// Starts from an empty folder, so no stored preference can influence the first entry.
TEST(StateRecord, FreshInstallEntersThePreviewWithoutTellingTheHost) {
    TemporaryFolder data;
    SystemHarness system(data.path());
    // Confirms the premise before the scene loads. A missing value and a stored 0 both count as a
    // fresh install.
    EXPECT_EQ(system.prefs().get_int("GoToMain").value_or(0), 0);
    system.engine().load_scene("_PreviewScreen");
    system.engine().run_frames(3);
    EXPECT_TRUE(system.calls_named("LuanchApp").empty());
    EXPECT_EQ(system.engine().screen.sleep_timeout, Screen::never_sleep);
    // The store's owner leaves full screen when created; the layout component switches it back
    // on its first frame.
    EXPECT_TRUE(system.engine().screen.full_screen);
}

}  // namespace
}  // namespace tavo
