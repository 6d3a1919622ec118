/*
 * Writes small theme archives, photos and a song to a temporary folder and drives the slideshow
 * through the same messages the host sends. A test describes its themes with the two shape
 * structs, turns them into a zip with theme_archive, joins the path with the other fields through
 * payload, and passes the result to load along with the photos. load returns once the theme is on
 * screen, after which the accessors reach into the running components. They go through static
 * instances and don't check them, so they hold only while the matching scene or theme is loaded.
 * The photo list is static as well and is emptied when the fixture ends.
 */
#pragma once
// The whole system in the preview scene with small slideshow themes built in the test: a movie
// theme (slots, name, day and month texts, clips of chosen lengths, an animator with the
// theme's flags) and a story theme (six variants, each with its slots, texts and clips), photos
// of one colour each and a silent song.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/export_controller.hpp"
#include "app/show_toast.hpp"
#include "platform/archive/archive_format.hpp"
#include "preview/setting_controller.hpp"
#include "slideshow/bw_theme_image_loop.hpp"
#include "slideshow/load_slideshow.hpp"
#include "slideshow/music_select_from_sdcard.hpp"
#include "slideshow/video_image_loop.hpp"
#include "slideshow/video_maker_data.hpp"
#include "tests/image/picture_fixture.hpp"
#include "tests/support/media_files.hpp"
#include "tests/support/system_harness.hpp"
#include "tests/support/zip_text.hpp"

namespace tavo::testing {

// The parts of the movie theme a test may vary. movie_tree turns the counts into objects and
// copies the other values into the fields of the loop component.
struct MovieShape {
    int slots = 3;
    bool special = false;
    float base_time = 0;                 // TotalTime
    std::vector<float> photo_times{1};   // imgLength
    // Clip i is stored under the name "Movie" plus i, so the defaults give Movie0 of 2 s, Movie1
    // of 3 s and Movie2 of 4 s. An empty list leaves the theme without clips.
    std::vector<double> clips{2, 3, 4};  // the lengths of `anim`
    int names = 2;
    int days = 2;
    int months = 1;
};

// The parts of the story theme a test may vary. The same counts apply to all of its variants.
struct StoryShape {
    int slots = 8;
    int texts = 3;
    bool black = true;
    // The opening clip and then the showing clip. Both must be given, as theme_archive reads them
    // with at(), which throws on a shorter list; further entries are ignored.
    std::vector<double> clips{2.5, 3};
};

// Base of the slideshow tests. It owns the folder and the running system, and its members are
// public so that lambdas and helpers in a test can reach them.
class SlideshowTest : public ::testing::Test {
  public:
    SlideshowTest() : system_(data_.path(), 30) {
        // The scene has to be up before a test uses the accessors below, because it brings the
        // instances they dereference.
        system_.engine().load_scene("_PreviewScreen");
        system_.engine().run_frames(2);
        song_ = (data_.path() / "song.wav").string();
        write_silent_wav(song_, 45);
    }
    // The list is static and would carry its sprites into the next test. This body runs before the
    // members are destroyed, so the sprites are let go while the engine still exists.
    ~SlideshowTest() override { VideoMakerData::Card_GetImages.clear(); }

    Engine& engine() { return system_.engine(); }
    ShowToast& toast() { return *ShowToast::instance; }
    LoadSlideshow& loader() { return *LoadSlideshow::instance; }
    VideoMakerData& data() { return *VideoMakerData::instance; }
    MusicSelectFromSDCard& music() { return *MusicSelectFromSDCard::instance; }
    std::vector<Ref<Sprite>>& photos() { return VideoMakerData::Card_GetImages; }
    // Returns a plain pointer that is null once the panel is gone, unlike the reference accessors
    // above, which need a live object.
    GameObject* loading_panel() { return SettingController::instance->_MyLoadingPanel.get(); }
    GameObject* replay_button() {
        return SettingController::instance->ReplayButton_MainPreview.get();
    }

    // `count` photos, each of its own colour, joined as the host joins them.
    std::string photo_payload(int count) {
        std::string joined;
        for (int i = 0; i < count; ++i) {
            std::string path = (data_.path() / ("photo_" + std::to_string(i) + ".png")).string();
            // A picture's colour depends on its index alone, so a file written by an earlier call
            // can be used again; a second load in one test writes nothing new.
            if (!std::filesystem::exists(path)) {
                // Steps of 37 wrapped at 200 keep the level between 40 and 239, which fits a byte.
                // Photo 0 gets 40, photo 1 gets 77 and photo 6 gets 40 + 222 % 200 = 62. The
                // levels repeat only after 200 photos.
                auto level = static_cast<std::uint8_t>(40 + (i * 37) % 200);
                test::Colour colour{level, static_cast<std::uint8_t>(255 - level), 90, 255};
                // Four equal quadrants make a plain picture of one colour, 16 by 12 pixels.
                test::write_file(path, test::encode_png(test::quadrants(16, 12, colour, colour,
                                                                        colour, colour)));
            }
            joined += (i ? "?" : "") + path;
        }
        return joined;
    }

    // An archive holding the movie theme "Movie" and the story theme "Story".
    std::string theme_archive(const MovieShape& movie, const StoryShape& story = {},
                              const std::string& name = "themes.zip") {
        Json clips = Json::object();
        // Adds a clip without curves, so that its length is all that matters. An event, when
        // named, is placed at the very end of the clip; a null name leaves the events key out.
        auto add_clip = [&](const std::string& clip_name, double length, const char* event) {
            Json made = {{"length", length}, {"loop", false}, {"curves", Json::array()}};
            if (event) {
                made["events"] = Json::array({{{"time", length}, {"method", event}}});
            }
            clips[clip_name] = made;
        };
        Json movie_clips = Json::array();
        for (std::size_t i = 0; i < movie.clips.size(); ++i) {
            std::string clip_name = "Movie" + std::to_string(i);
            add_clip(clip_name, movie.clips[i], nullptr);
            // The reference has to spell the clip's key in the manifest exactly, with "clip/" in
            // front.
            movie_clips.push_back({{"$asset", "clip/" + clip_name}});
        }
        add_clip("StoryOpen", story.clips.at(0), nullptr);
        // With the default lengths StoryStop is raised 3 s into this clip, not 3 s into the theme,
        // as the opening clip comes first.
        add_clip("StoryShow", story.clips.at(1), "StoryStop");
        // Flags has a single state without a clip and exists for its three parameters, all off at
        // the start. Story goes from Open to Show by exit time alone, with no parameter to set.
        Json controllers = {
            {"Flags",
             {{"states", Json::array({{{"name", "Idle"}}})},
              {"default", "Idle"},
              {"parameters", {{"isLoop", false}, {"isFade", false}, {"isFinish", false}}}}},
            {"Story",
             {{"states", Json::array({{{"name", "Open"}, {"clip", "StoryOpen"}},
                                      {{"name", "Show"}, {"clip", "StoryShow"}}})},
              {"default", "Open"},
              {"transitions",
               Json::array({{{"from", "Open"}, {"to", "Show"}, {"exit_time", 1}}})}}}};
        // The file paths listed here must match the entry names passed to write_zip below, and the
        // keys Movie and Story are the theme names that payload takes.
        Json manifest = {{"format", 1},
                         {"templates",
                          {{"Movie", {{"file", "templates/Movie.json"}}},
                           {"Story", {{"file", "templates/Story.json"}}}}},
                         {"clips", clips},
                         {"controllers", controllers}};
        std::filesystem::path path = data_.path() / name;
        write_zip(path, {{"archive.json", bytes_of(manifest.dump())},
                         {"templates/Movie.json", bytes_of(movie_tree(movie, movie_clips).dump())},
                         {"templates/Story.json", bytes_of(story_tree(story).dump())}});
        return path.string();
    }

    // Sends the photos and the theme as the host does and runs until the theme is shown.
    void load(const std::string& photos, const std::string& theme_payload) {
        // The photos go first, so they are known by the time the theme that shows them is loaded.
        system_.send("LoadSlideshow", "ChangeImages", photos);
        system_.send("LoadSlideshow", "LoadThemeFromStorage", theme_payload);
        // Without this step the wait below could end at once on a theme left from an earlier load,
        // which still meets every condition.
        engine().step();  // the messages arrive
        ASSERT_TRUE(system_.run_until([&] { return theme_shown(); }, 300));
        engine().run_frames(2);  // the theme's first frame
    }
    // Tells whether loading has come to rest: no load is flagged, the images are in, a preview
    // exists and the loading task has ended. The instance is tested first because loader()
    // dereferences it. It asserts nothing, so it can be polled from the first frame.
    bool theme_shown() {
        return LoadSlideshow::instance && !loader().ISLoadingTemplate &&
               loader().AllImageLoadingDone && toast().showPreview &&
               !engine().has_task(loader(), "loadThemeFromStorage");
    }
    // With the defaults the text is archive?theme?song?1. `times` is appended right behind the
    // orientation without a separator, so text meant as a further field has to start with its own
    // "?".
    std::string payload(const std::string& archive, const std::string& theme,
                        const std::string& orientation = "1", const std::string& times = "") {
        return archive + "?" + theme + "?" + song_ + "?" + orientation + times;
    }

    // Usable while a movie theme is loaded; story() below is its counterpart for the story theme.
    VideoImageLoop& movie() { return *VideoImageLoop::instance; }
    BWThemeImageLoop& story() { return *BWThemeImageLoop::instance; }
    // Looks on the root of the shown theme. The movie tree puts this component there and the story
    // tree has none, so call it for movie themes.
    Anim_event& events() { return *toast().showPreview->get_component<Anim_event>(); }
    Animator& movie_animator() { return *movie().MainpreviewAnim; }
    // Which photo of the list a slot shows (-1: none of them).
    int photo_in(const Image& slot) {
        for (std::size_t i = 0; i < photos().size(); ++i) {
            if (photos()[i].get() == slot.sprite.get()) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // Declared before the system because members are built in this order and destroyed in reverse:
    // the system takes its path from the folder, and the files outlast the system.
    TemporaryFolder data_;
    SystemHarness system_;
    std::string song_;

  private:
    // Anchors at opposite corners with no extra size make an element fill its parent.
    static Json rect() {
        return {{"anchor_min", {0, 0}}, {"anchor_max", {1, 1}}, {"size_delta", {0, 0}}};
    }
    // Makes `count` text objects and does two things with them: it returns them as children for
    // the tree and appends a reference to each to `refs`, for the component that needs to find
    // them. `next` is taken by reference so that ids stay unique across calls.
    static Json texts(int& next, int count, const std::string& text, Json& refs) {
        Json made = Json::array();
        for (int i = 0; i < count; ++i) {
            int id = next++;
            made.push_back({{"name", "Text" + std::to_string(id)},
                            {"rect", rect()},
                            {"components",
                             Json::array({{{"id", id},
                                           {"type", "Text"},
                                           {"fields", {{"text", text + std::to_string(i)}}}}})}});
            refs.push_back({{"$ref", id}});
        }
        return made;
    }

    // Builds the object tree of the movie theme. References work by id, so objects and the
    // component fields that point at them have to use the same number.
    static Json movie_tree(const MovieShape& shape, const Json& anim) {
        // Counted ids start at 100 to stay clear of the fixed ones, 1, 2, 90 and 91. With the
        // default shape the slots take 100 to 102, the names 103 and 104, the days 105 and 106 and
        // the month 107.
        int next = 100;
        Json children = Json::array();
        Json slots = Json::array();
        for (int i = 0; i < shape.slots; ++i) {
            int id = next++;
            // Each slot has a child image that shows the same photo.
            children.push_back(
                {{"name", "Slot" + std::to_string(i)},
                 {"rect", rect()},
                 {"components", Json::array({{{"id", id}, {"type", "Image"}}})},
                 {"children",
                  Json::array({{{"name", "Echo"},
                                {"rect", rect()},
                                {"components", Json::array({{{"type", "Image"}}})}}})}});
            slots.push_back({{"$ref", id}});
        }
        // Filled as a side effect of the calls below, so they have to run before the component's
        // fields are put together.
        Json names = Json::array(), days = Json::array(), months = Json::array();
        // A braced list is evaluated from left to right, which fixes the order of the ids. Its
        // elements are constant, so the loop takes a copy of each.
        for (Json each :
             {texts(next, shape.names, "Name", names), texts(next, shape.days, "Day", days),
              texts(next, shape.months, "Month", months)}) {
            for (Json& child : each) {
                children.push_back(child);
            }
        }
        children.push_back({{"name", "Closing"},
                            {"rect", rect()},
                            {"components", Json::array({{{"id", 90}, {"type", "Image"}}})}});
        children.push_back({{"name", "Background"},
                            {"rect", rect()},
                            {"components", Json::array({{{"id", 91}, {"type", "Image"}}})}});
        // The keys are the component's field names, odd spellings included; a changed key would no
        // longer reach its field.
        Json loop = {{"VideoImg", slots},
                     {"MainpreviewAnim", {{"$ref", 2}}},
                     {"YourName_BDay_video", names},
                     {"Date_Bday_video", days},
                     {"Month_Bday_video", months},
                     {"isSpecialTheme", shape.special},
                     {"fadeImg", {{"$ref", 90}}},
                     {"bgImage", {{"$ref", 91}}},
                     {"anim", anim},
                     {"imgLength", shape.photo_times},
                     {"TotalTime", shape.base_time}};
        // The animator, Anim_event and StopCapturing sit on the root because tests fetch the last
        // two straight from the shown theme and its export copy.
        Json root = {
            {"name", "Movie"},
            {"rect", rect()},
            {"components",
             Json::array({{{"id", 1}, {"type", "Quillon.VideoImageLoop"}, {"fields", loop}},
                          {{"id", 2},
                           {"type", "Animator"},
                           {"fields", {{"controller", {{"$asset", "controller/Flags"}}}}}},
                          {{"type", "Quillon.Anim_event"}},
                          {{"type", "Quillon.StopCapturing"}}})},
            {"children", children}};
        return {{"objects", Json::array({root})}};
    }

    // Builds the object tree of the story theme, whose root carries the loop component and whose
    // children are the variants.
    static Json story_tree(const StoryShape& shape) {
        int next = 100;
        // The lists run in parallel: entry v of each belongs to variant v, so every pass of the
        // loop adds exactly one entry to each.
        Json variants = Json::array(), all = Json::array(), images = Json::array(),
             text_lists = Json::array(), anims = Json::array();
        // Ids run on through the variants. With the default shape variant 0 has slots 100 to 107,
        // texts 108 to 110, its own id 111 and its animator 112, so variant 1 starts at 113.
        for (int v = 0; v < BWThemeImageLoop::variant_count; ++v) {
            Json children = Json::array(), slots = Json::array(), names = Json::array();
            for (int i = 0; i < shape.slots; ++i) {
                int id = next++;
                children.push_back(
                    {{"name", "Slot" + std::to_string(i)},
                     {"rect", rect()},
                     {"components", Json::array({{{"id", id}, {"type", "Image"}}})}});
                slots.push_back({{"$ref", id}});
            }
            for (Json& child : texts(next, shape.texts, "Caption", names)) {
                children.push_back(child);
            }
            int variant_id = next++;
            int animator_id = next++;
            // Here the object itself has an id as well as its animator, because AllTheme points at
            // objects while storyAnim points at the component.
            variants.push_back(
                {{"id", variant_id},
                 {"name", "Variant" + std::to_string(v)},
                 {"rect", rect()},
                 {"components",
                  Json::array({{{"id", animator_id},
                                {"type", "Animator"},
                                {"fields", {{"controller", {{"$asset", "controller/Story"}}}}}},
                               {{"type", "Quillon.StopGridTheme"}}})},
                 {"children", children}});
            all.push_back({{"$ref", variant_id}});
            images.push_back({{"Images", slots}});
            text_lists.push_back({{"_Text", names}});
            // The variants share the two clips, but each entry points at that variant's own
            // animator.
            anims.push_back({{"AnimClip", Json::array({{{"$asset", "clip/StoryOpen"}},
                                                       {{"$asset", "clip/StoryShow"}}})},
                             {"Anim", {{"$ref", animator_id}}}});
        }
        Json loop = {{"isBlackTheme", shape.black},
                     {"AllTheme", all},
                     {"ImageList", images},
                     {"ThemeText", text_lists},
                     {"storyAnim", anims}};
        // The root has no animator of its own, unlike that of the movie theme; the animators are
        // in the variants.
        Json root = {
            {"name", "Story"},
            {"rect", rect()},
            {"components", Json::array({{{"type", "Quillon.BWThemeImageLoop"}, {"fields", loop}}})},
            {"children", variants}};
        return {{"objects", Json::array({root})}};
    }
};

}  // namespace tavo::testing
