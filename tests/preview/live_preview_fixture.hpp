/*
 * Packs JSON templates and small pictures into an archive, loads a scene that refers to them by
 * name, and hands the tests the running catalogue component and state record. The order matters:
 * the archive is written first, then the scene is registered, loaded and stepped once, and only
 * then are the two instances picked up. Tests reach into stages, copies and buttons by child
 * position, so the order of objects in the templates is part of what the tests rely on. Moving or
 * adding a child means changing the paths passed to part() as well.
 */
#pragma once
// A preview scene with the catalogue component and nothing else of the preview, over a tiny
// archive built in the test: a stage, a button, filters, transitions (four photo groups and an
// animation player each) and thumbnails, all named by the scene as "fix:kind/name".
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/export_controller.hpp"
#include "platform/anim/animator.hpp"
#include "platform/archive/archive_format.hpp"
#include "platform/visuals/camera.hpp"
#include "platform/visuals/canvas.hpp"
#include "platform/visuals/ui_components.hpp"
#include "preview/live_preview_creator.hpp"
#include "preview/setting_controller.hpp"
#include "template/filter_data.hpp"
#include "template/multiple_image_manager.hpp"
#include "template/template_loader.hpp"
#include "tests/archive/archive_fixture.hpp"
#include "tests/support/system_harness.hpp"

namespace tavo::testing {

// The stage: camera (child 0), canvas with its scaler (child 1) and the copy's rectangle.
inline const char* stage_template = R"({"objects": [
    {"id": 1, "name": "Stage", "layer": 5},
    {"id": 2, "name": "StageCamera", "parent": 1, "layer": 5, "position": [0, 0, -10],
     "components": [{"id": 20, "type": "Camera",
                     "fields": {"cullingMask": 32, "depth": -5, "backgroundColor": [0, 0, 0, 1]}}]},
    {"id": 3, "name": "StageCanvas", "parent": 1, "layer": 5,
     "components": [{"type": "Canvas", "fields": {"renderMode": 1, "worldCamera": {"$ref": 20}}},
                    {"type": "CanvasScaler",
                     "fields": {"uiScaleMode": 1, "referenceResolution": [100, 100]}}]},
    {"id": 4, "name": "LiveRect", "parent": 3, "layer": 5, "rect": {"size_delta": [10, 10]}}
]})";

// A button: picture (its live picture two levels down, its select control third), name,
// border, new-item badge.
inline const char* button_template = R"({"objects": [
    {"id": 1, "name": "Button", "rect": {"size_delta": [150, 290]}},
    {"id": 2, "name": "Picture", "parent": 1, "rect": {}},
    {"id": 3, "name": "Mask", "parent": 2, "rect": {}},
    {"id": 4, "name": "Live", "parent": 3, "rect": {}, "components": [{"type": "RawImage"}]},
    {"id": 5, "name": "Shade", "parent": 2, "rect": {}, "components": [{"type": "Image"}]},
    {"id": 6, "name": "Select", "parent": 2, "active": false, "rect": {},
     "components": [{"type": "Button"}]},
    {"id": 7, "name": "Name", "parent": 1, "rect": {}},
    {"id": 8, "name": "Back", "parent": 7, "rect": {}},
    {"id": 9, "name": "Label", "parent": 8, "rect": {}, "components": [{"type": "Text"}]},
    {"id": 10, "name": "Border", "parent": 1, "rect": {}, "components": [{"type": "Image"}]},
    {"id": 11, "name": "New", "parent": 1, "rect": {}, "components": [{"type": "Image"}]}
]})";

// The video-effect button shows its thumbnail in an image.
inline const char* video_button_template = R"({"objects": [
    {"id": 1, "name": "VideoButton", "rect": {"size_delta": [150, 150]}},
    {"id": 2, "name": "Picture", "parent": 1, "rect": {}},
    {"id": 3, "name": "Mask", "parent": 2, "rect": {}},
    {"id": 4, "name": "Thumb", "parent": 3, "rect": {}, "components": [{"type": "Image"}]},
    {"id": 5, "name": "Shade", "parent": 2, "rect": {}},
    {"id": 6, "name": "Select", "parent": 2, "active": false, "rect": {},
     "components": [{"type": "Button"}]},
    {"id": 7, "name": "Name", "parent": 1, "rect": {}},
    {"id": 8, "name": "Back", "parent": 7, "rect": {}},
    {"id": 9, "name": "Label", "parent": 8, "rect": {}, "components": [{"type": "Text"}]},
    {"id": 10, "name": "Border", "parent": 1, "rect": {}, "components": [{"type": "Image"}]},
    {"id": 11, "name": "New", "parent": 1, "rect": {}}
]})";

// A filter: one full-size photo slot per variant over a green back.
inline const char* filter_template = R"({"objects": [
    {"id": 1, "name": "Filter", "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "size_delta": [0, 0]},
     "components": [{"type": "FilterData", "fields": {
        "_ImageLists_Portrait": [{"_Images": [{"$ref": 21}]}], "Portrait": {"$ref": 2},
        "_ImageLists_InstaPortrait": [{"_Images": [{"$ref": 31}]}], "InstaPortrait": {"$ref": 3},
        "_ImageLists_Square": [{"_Images": [{"$ref": 41}, {"$ref": 42}]}], "Square": {"$ref": 4}}}]},
    {"id": 2, "name": "Portrait", "parent": 1, "active": false,
     "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "size_delta": [0, 0]}},
    {"id": 5, "name": "Photo", "parent": 2,
     "rect": {"anchor_min": [0, 0], "anchor_max": [1, 1], "size_delta": [0, 0]},
     "components": [{"id": 21, "type": "Image", "fields": {"color": [0, 1, 0, 1]}}]},
    {"id": 3, "name": "InstaPortrait", "parent": 1, "active": false, "rect": {}},
    {"id": 6, "name": "Photo", "parent": 3, "components": [{"id": 31, "type": "Image"}]},
    {"id": 4, "name": "Square", "parent": 1, "active": false, "rect": {}},
    {"id": 7, "name": "Photo", "parent": 4, "components": [{"id": 41, "type": "Image"}]},
    {"id": 8, "name": "Frame", "parent": 4, "components": [{"id": 42, "type": "RawImage"}]}
]})";

// A transition: four photo groups per variant, each variant with its animation player.
inline std::string transition_template() {
    // Ids are grouped by variant: 10, 20 and 30 are the variant objects, 100, 200 and 300 their
    // players, and 110 upwards and 210 the pictures. Portrait has four photo groups, InstaPortrait
    // one and Square none. The list ends without a comma because each object added by the loop
    // brings its own in front.
    std::string objects = R"(
    {"id": 1, "name": "Transition", "rect": {},
     "components": [{"type": "MultipleImageManager", "fields": {
        "_ImageDataPortrait": [{"_Image": [{"$ref": 110}]}, {"_Image": [{"$ref": 111}]},
                               {"_Image": [{"$ref": 112}]}, {"_Image": [{"$ref": 113}]}],
        "_AnimatorPortrait": {"$ref": 100}, "PortraitObject": {"$ref": 10},
        "_ImageDataInstaPortrait": [{"_Image": [{"$ref": 210}]}],
        "_AnimatorInstaPortrait": {"$ref": 200}, "InstaPortraitObject": {"$ref": 20},
        "_ImageDataSquare": [], "_AnimatorSquare": {"$ref": 300}, "SquareObject": {"$ref": 30}}}]},
    {"id": 10, "name": "Portrait", "parent": 1, "active": false, "rect": {},
     "components": [{"id": 100, "type": "Animator",
                     "fields": {"controller": {"$asset": "controller/Photos"}}}]},
    {"id": 20, "name": "InstaPortrait", "parent": 1, "active": false, "rect": {},
     "components": [{"id": 200, "type": "Animator",
                     "fields": {"controller": {"$asset": "controller/Photos"}}}]},
    {"id": 21, "name": "Photo0", "parent": 20, "rect": {},
     "components": [{"id": 210, "type": "Image", "fields": {"sprite": {"$asset": "sprite/Authored"}}}]},
    {"id": 30, "name": "Square", "parent": 1, "active": false, "rect": {},
     "components": [{"id": 300, "type": "Animator",
                     "fields": {"controller": {"$asset": "controller/Photos"}}}]})";
    // Adds the four Portrait photos that the groups above already refer to: i = 0 makes object 11
    // with picture 110, and i = 3 makes object 14 with picture 113. The ids have to stay in step
    // with those references.
    for (int i = 0; i < 4; ++i) {
        objects += ",\n    {\"id\": " + std::to_string(11 + i) + ", \"name\": \"Photo" +
                   std::to_string(i) + "\", \"parent\": 10, \"rect\": {}, \"components\": " +
                   "[{\"id\": " + std::to_string(110 + i) +
                   ", \"type\": \"Image\", \"fields\": {\"sprite\": {\"$asset\": "
                   "\"sprite/Authored\"}}}]}";
    }
    return "{\"objects\": [" + objects + "\n]}";
}

// Maps each path inside the archive to its bytes. The paths must match the "file" values in
// archive.json, since that is where a template or sprite name is tied to its contents.
inline std::map<std::string, std::vector<std::byte>> catalogue_entries() {
    std::map<std::string, std::vector<std::byte>> entries;
    // The names listed here are the ones used in references: the scene writes
    // "fix:template/Filter", while a template inside the archive writes "controller/Photos"
    // without a prefix. Selected and Unselected use different pictures. The controller has two
    // states but five parameters, which the restart test reads one by one.
    entries["archive.json"] = bytes_of(R"({
        "format": 1,
        "templates": {"Stage": {"file": "templates/stage.json"},
                      "Button": {"file": "templates/button.json"},
                      "VideoButton": {"file": "templates/video_button.json"},
                      "Filter": {"file": "templates/filter.json"},
                      "Transition": {"file": "templates/transition.json"}},
        "sprites": {"Authored": {"file": "pictures/blue.png"},
                    "ThumbA": {"file": "pictures/blue.png"},
                    "ThumbB": {"file": "pictures/white.png"},
                    "Selected": {"file": "pictures/white.png"},
                    "Unselected": {"file": "pictures/blue.png"}},
        "controllers": {"Photos": {"states": [{"name": "Image0"}, {"name": "Image1"}],
                                   "parameters": {"Image0": false, "Image1": false,
                                                  "Image2": false, "Image3": false,
                                                  "Image4": false}}}
    })");
    // The stage camera's culling mask of 32 is 1 shifted left by 5, which matches layer 5 on the
    // stage objects. If one of the two changed alone, the camera would no longer see the stage.
    entries["templates/stage.json"] = bytes_of(stage_template);
    // Paths used on a button are {0, 0, 0} for the live picture, {0, 2} for the select control,
    // {1, 0, 0} for the label, {2} for the border and {3} for the badge. The video button keeps
    // the same layout, so the same paths work on both.
    entries["templates/button.json"] = bytes_of(button_template);
    entries["templates/video_button.json"] = bytes_of(video_button_template);
    // The filter's children stand in the order Portrait, InstaPortrait, Square, which gives the
    // variant indexes 0, 1 and 2. Its Portrait photo is green and fills the copy, so a drawn stage
    // can be recognised by colour.
    entries["templates/filter.json"] = bytes_of(filter_template);
    entries["templates/transition.json"] = bytes_of(transition_template());
    // Four by four pixels of one opaque colour: blue here, white in the next.
    entries["pictures/blue.png"] = png_picture(4, 4, 0, 0, 1, 1);
    entries["pictures/white.png"] = png_picture(4, 4, 1, 1, 1, 1);
    return entries;
}

// The scene: the state record, the preview controller with its loading panel and border
// sprites, the template loader, the catalogue with two filters, two transitions and three video
// effects, its strip and its three panels (each with a close control).
inline Json catalogue_scene() {
    // The numeric ids tie the catalogue's fields to objects further down: 31 is the strip, 32 to
    // 34 are the panels and 40 is the loading panel. The panels and the loading panel start
    // inactive, so a test that finds one open knows that something opened it. CurrentXPos starts
    // at 40, from which the stage positions are counted. Portrait, InstaPortrait and Square share
    // one button template, so button paths do not depend on the size. In each list one entry is
    // marked as new and the others are not.
    return Json::parse(R"({"objects": [
    {"name": "ExportController", "components": [{"type": "ExportController"}]},
    {"name": "SettingController", "components": [{"type": "SettingController", "fields": {
        "_MyLoadingPanel": {"$ref": 40},
        "_UnSelectedThemeBorder": {"$asset": "fix:sprite/Unselected"},
        "_SelectedThemeBorder": {"$asset": "fix:sprite/Selected"}}}]},
    {"name": "TemplateLoader", "components": [{"type": "TemplateLoader"}]},
    {"name": "LivePreviewCreator", "components": [{"type": "LivePreviewCreator", "fields": {
        "FilterList": [
            {"FilterName": "Soft", "Filter": {"$asset": "fix:template/Filter"}, "isNew": true},
            {"FilterName": "Neon", "Filter": {"$asset": "fix:template/Filter"}}],
        "TransitionList": [
            {"TransitionName": "Slide", "Transition": {"$asset": "fix:template/Transition"}},
            {"TransitionName": "Fade", "Transition": {"$asset": "fix:template/Transition"},
             "isNew": true}],
        "VideoEffectList": [
            {"VideoEffectName": "Plain", "Thumb": {"$asset": "fix:sprite/ThumbA"}},
            {"VideoEffectName": "Glow", "Thumb": {"$asset": "fix:sprite/ThumbB"}, "isNew": true},
            {"VideoEffectName": "Dust", "Thumb": {"$asset": "fix:sprite/ThumbA"}}],
        "LivePreviewContainer": {"$asset": "fix:template/Stage"},
        "CurrentXPos": 40,
        "ThemeContainer_Portrait": {"$asset": "fix:template/Button"},
        "ThemeContainer_InstaPortrait": {"$asset": "fix:template/Button"},
        "ThemeContainer_Square": {"$asset": "fix:template/Button"},
        "ThemeContainer_Video": {"$asset": "fix:template/VideoButton"},
        "ThemePreviewParent": {"$ref": 31},
        "FilterSelectPanel": {"$ref": 32},
        "TransitionSelectPanel": {"$ref": 33},
        "VideoEffectSelectPanel": {"$ref": 34}}}]},
    {"name": "Controls", "rect": {"size_delta": [720, 1280]},
     "components": [{"type": "Canvas"}],
     "children": [
        {"id": 31, "name": "ThemePreviewParent", "rect": {}},
        {"id": 32, "name": "FilterSelectPanel", "active": false, "rect": {},
         "children": [{"name": "CloseButton", "components": [{"type": "Button"}]}]},
        {"id": 33, "name": "TransitionSelectPanel", "active": false, "rect": {},
         "children": [{"name": "CloseButton", "components": [{"type": "Button"}]}]},
        {"id": 34, "name": "VideoEffectSelectPanel", "active": false, "rect": {},
         "children": [{"name": "CloseButton", "components": [{"type": "Button"}]}]},
        {"id": 40, "name": "LoadingPanel", "active": false, "rect": {}}]}
]})");
}

// A child by position, its child by position... null when one is missing.
inline GameObject* part(GameObject* object, std::initializer_list<std::size_t> path) {
    for (std::size_t index : path) {
        // Checked before each step down, so a null start or an index past the last child ends in
        // null and not in a bad access. The path {1, 0, 0} on a button goes through Name and Back
        // to Label; an empty path gives back the object itself.
        if (!object || index >= object->children().size()) {
            return nullptr;
        }
        object = object->children()[index].get();
    }
    return object;
}

// Base of the catalogue tests. GoogleTest makes a new object for each test, so every test has its
// own folders, archive, engine and scene, and may change entries or state freely.
class LivePreviewTest : public ::testing::Test {
  protected:
    // The harness takes the paths of both folders, so they have to exist before it. Members are
    // built in the order of their declaration, which is why the folders are declared first.
    LivePreviewTest() : system_(data_.path(), 60, archives_.path()) {
        std::vector<ZipEntryData> list;
        for (const auto& [entry, bytes] : catalogue_entries()) {
            list.push_back({entry, bytes});
        }
        // Written before the scene loads, because the scene's "fix:" references need this archive
        // to be in place.
        write_zip(archives_.path() / "fix.zip", list);
        engine().register_scene("Catalogue", catalogue_scene());
        engine().load_scene("Catalogue");
        // One step lets the loaded components start up before their shared instances are read and
        // used by a test.
        engine().step();
        creator = LivePreviewCreator::instance.get();
        state = ExportController::instance.get();
    }

    Engine& engine() { return system_.engine(); }
    // Assumes a loaded scene, which the constructor has provided by the time a test body runs.
    Scene& scene() { return *engine().active_scene(); }
    // The stages, copies and buttons of the current build.
    std::vector<GameObject*> live(const std::vector<Ref<GameObject>>& list) {
        // Turns a list of references into raw pointers so that two lists can be compared by
        // identity. One pointer is added per entry, so length and order are kept.
        std::vector<GameObject*> objects;
        for (const Ref<GameObject>& each : list) {
            objects.push_back(each.get());
        }
        return objects;
    }
    // Parent of the buttons of whichever catalogue was built last, which is why its child count
    // shows whether old buttons have gone.
    GameObject* strip() { return creator->ThemePreviewParent.get(); }

    // Destruction runs in reverse order, so the harness goes first and both folders outlive the
    // engine that was given their paths.
    TemporaryFolder data_;
    TemporaryFolder archives_;
    SystemHarness system_;
    // Plain pointers to objects that belong to the loaded scene. They are set at the end of the
    // constructor and must not be deleted here or kept beyond the scene.
    LivePreviewCreator* creator = nullptr;
    ExportController* state = nullptr;
};

}  // namespace tavo::testing
