/*
 * Writes a transition archive, a song and single-colour photos into a temporary folder and drives
 * the transition loader with them on the preview scene. The archive's objects take their ids from
 * one running counter, so the references between images, groups, orientations and the root stay
 * unambiguous. A test calls start() and then run_until_shown() before it looks at an orientation,
 * because the loader's template data exists only once a transition has been built. What is shown
 * is read back as photo names, and those come from the colour each file is named after, so the
 * order of the photos can be compared as plain text.
 */
#pragma once
// A small transition archive and photos for the fast-transition tests, and the whole system on
// the preview scene. The archive "cards.zip" holds "Cards": a portrait orientation of five
// picture groups (the first with two images) and a 3 s animation, a 4:5 orientation of two
// groups, and a square orientation of three groups with an 8 s animation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/export_controller.hpp"
#include "fasttransition/transition_loader.hpp"
#include "platform/archive/archive_format.hpp"
#include "platform/core/json.hpp"
#include "platform/visuals/ui_components.hpp"
#include "preview/setting_controller.hpp"
#include "template/template_records.hpp"
#include "tests/support/media_files.hpp"
#include "tests/support/system_harness.hpp"
#include "tests/support/zip_text.hpp"

namespace tavo::testing {

// An orientation object: `groups` lists the image count of each picture group.
inline Json orientation(int& id, const std::string& name, const std::vector<int>& groups,
                        const std::string& controller, int* animator_id) {
    // `id` is shared by reference and moves on with each object, so several orientations can go
    // into one archive without a clash. For groups {2, 1, 1, 1, 1} starting at 1, the first
    // group's images are 1 and 2 and its manager 3, the managers that follow are 5, 7, 9 and 11,
    // the TransitionData is 12, the animator 13 and the orientation itself 14.
    Json children = Json::array();
    Json group_refs = Json::array();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        Json images = Json::array();
        Json image_refs = Json::array();
        for (int i = 0; i < groups[g]; ++i) {
            // The same number goes into the image component and into the group's reference list.
            // That is what ties the ImageList entry to the image.
            int image = id++;
            image_refs.push_back({{"$ref", image}});
            images.push_back({{"name", "Image" + std::to_string(i)},
                              {"components", {{{"id", image}, {"type", "Image"}}}}});
        }
        int manager = id++;
        group_refs.push_back({{"$ref", manager}});
        children.push_back({{"name", "Group" + std::to_string(g)},
                            {"components",
                             {{{"id", manager},
                               {"type", "Cadrel.ImageManager"},
                               {"fields", {{"ImageList", image_refs}}}}}},
                            {"children", images}});
    }
    // The references keep the order of `groups`, which is the order in which the tests expect
    // photos to be handed out.
    Json components = {
        {{"id", id++}, {"type", "Cadrel.TransitionData"}, {"fields", {{"ImageList", group_refs}}}}};
    // Without a controller no Animator is written and *animator_id keeps the caller's value.
    if (!controller.empty()) {
        *animator_id = id++;
        // The name after "controller/" has to be a key under "controllers" in the manifest.
        components.push_back(
            {{"id", *animator_id},
             {"type", "Animator"},
             {"fields", {{"controller", {{"$asset", "controller/" + controller}}}}}});
    }
    int self = id++;
    return {{"id", self}, {"name", name}, {"components", components}, {"children", children}};
}

inline std::filesystem::path cards_archive(const std::filesystem::path& folder) {
    int id = 1;
    int portrait_animator = 0;
    int square_animator = 0;
    int unused = 0;
    // The calls must run one after the other on the same `id`, and the root takes its ids last.
    // The animator ids come back through the pointers so that the root's fields can refer to them.
    Json portrait = orientation(id, "Portrait", {2, 1, 1, 1, 1}, "Short", &portrait_animator);
    Json insta = orientation(id, "InstaPortrait", {1, 1}, "", &unused);
    Json square = orientation(id, "Square", {1, 1, 1}, "Long", &square_animator);
    Json root = {{"id", id++},
                 {"name", "Cards"},
                 {"components",
                  {{{"id", id++},
                    {"type", "Cadrel.TemplateData"},
                    {"fields",
                     {{"PortraitTemplate", {{"$ref", portrait["id"]}}},
                      {"PortraitAnimator", {{"$ref", portrait_animator}}},
                      {"InstaPortraitTemplate", {{"$ref", insta["id"]}}},
                      {"SquareTemplate", {{"$ref", square["id"]}}},
                      {"SquareAnimator", {{"$ref", square_animator}}}}}}}},
                 {"children", {portrait, insta, square}}};
    // The clips have no curves, so they move nothing and only their lengths of 3 and 8 s matter.
    // Each controller has one state, which is also its default and plays the clip of the same
    // name.
    Json manifest = {
        {"format", 1},
        {"templates", {{"Cards", {{"file", "cards.json"}}}}},
        {"clips",
         {{"Short", {{"length", 3}, {"loop", true}, {"curves", Json::array()}}},
          {"Long", {{"length", 8}, {"loop", true}, {"curves", Json::array()}}}}},
        {"controllers",
         {{"Short", {{"states", {{{"name", "0"}, {"clip", "Short"}}}}, {"default", "0"}}},
          {"Long", {{"states", {{{"name", "0"}, {"clip", "Long"}}}}, {"default", "0"}}}}}};
    std::filesystem::path path = folder / "cards.zip";
    // "cards.json" must match the "file" entry of the template in the manifest.
    write_zip(path, {{"archive.json", bytes_of(manifest.dump())},
                     {"cards.json", bytes_of(Json{{"objects", {root}}}.dump())}});
    return path;
}

// A plain-coloured photo named after its colour.
inline std::string colour_photo(const std::filesystem::path& folder, const std::string& colour) {
    // The colour serves as file name and as ffmpeg colour, so it has to be a name ffmpeg knows.
    // "red" gives red.png.
    std::filesystem::path path = folder / (colour + ".png");
    std::string command = "ffmpeg -v error -y -f lavfi -i color=c=" + colour +
                          ":s=64x48 -frames:v 1 '" + path.string() + "'";
    // Needs ffmpeg on the machine. A failure is recorded but does not stop the test, and the path
    // is returned either way.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path.string();
}

// The photo names the images of each picture group of `orientation` show, group by group
// (one name per group when all its images agree, "mixed" when not, "" when none shows one).
inline std::vector<std::string> group_photos(GameObject& orientation) {
    std::vector<std::string> shown;
    auto* groups = orientation.get_component<TransitionData>();
    for (const Ref<ImageManager>& group : groups->ImageList) {
        std::string name;
        for (const Ref<Component>& each : group->ImageList) {
            auto* image = dynamic_cast<Image*>(each.get());
            std::string here = image && image->sprite ? image->sprite->name() : "";
            // An empty name takes over whatever comes next, so images without a photo at the front
            // of a group do not count as a difference. "red" then "red" stays "red"; "red" then
            // "green", or "red" then no photo, becomes "mixed".
            name = name.empty() || name == here ? here : "mixed";
        }
        shown.push_back(name);
    }
    return shown;
}

class FastTransitionSystem : public ::testing::Test {
  protected:
    // The scene is loaded and run for two frames before a test body starts, since loader() and
    // state() dereference static instances. The harness runs at 30 frames a second, so the tests
    // count 30 steps as one second.
    FastTransitionSystem() : system_(data_.path(), 30) {
        system_.engine().load_scene("_PreviewScreen");
        system_.engine().run_frames(2);
        archive_ = cards_archive(data_.path()).string();
        red_ = colour_photo(data_.path(), "red");
        green_ = colour_photo(data_.path(), "green");
        blue_ = colour_photo(data_.path(), "blue");
        song_ = (data_.path() / "song.wav").string();
        // Six seconds long, which is the end of the span the tests expect when no times are given.
        write_wav(song_, 6, [](double) { return 0.5; });
    }

    TransitionLoader& loader() { return *TransitionLoader::instance; }
    ExportController& state() { return *ExportController::instance; }

    static std::string description(const std::vector<std::string>& photos,
                                   const std::string& archive, const std::string& size,
                                   const std::string& song) {
        return Json{{"Images", photos},
                    {"TransitionPath", archive},
                    {"TransitionPrefabName", "Cards"},
                    {"Size", size},
                    {"SoundData", song}}
            .dump();
    }
    // An empty `song` stands for the fixture's own. One step is run after the message so that the
    // loader has begun before a test starts waiting.
    void start(const std::vector<std::string>& photos, const std::string& size = "0",
               const std::string& song = {}) {
        system_.send("TransitionLoader", "TransitionData",
                     description(photos, archive_, size, song.empty() ? song_ : song));
        system_.engine().step();
    }
    // Runs until the transition scene is shown with its photos and the song is playing.
    bool run_until_shown() {
        // All four conditions are needed, because the template, the photos, the song and the
        // loading panel become ready at different moments. The limit of 900 frames is 30 s; after
        // that the result is false. A request whose song cannot be loaded needs a wait of its own,
        // without isSoundPlaying.
        return system_.run_until(
            [&] {
                return loader()._CurrentTemplateData && loader().AllImageLoadingDone &&
                       loader().isSoundPlaying && !loading_panel_shown();
            },
            900);
    }
    bool loading_panel_shown() {
        return SettingController::instance->_MyLoadingPanel->active_self();
    }
    // Valid only while a transition is loaded and for a name the archive contains, as both the
    // template data and the child are dereferenced.
    GameObject& orientation(const std::string& name) {
        return *loader()._CurrentTemplateData->game_object().find_child(name);
    }

    // Declared before system_, which is constructed from its path. Members are destroyed in
    // reverse order, so the folder also outlives the system that uses its files.
    TemporaryFolder data_;
    SystemHarness system_;
    std::string archive_;
    std::string red_, green_, blue_;
    std::string song_;
};

}  // namespace tavo::testing
