// The preview scene as a user works it with the pointer: events delivered at the on-screen
// places of the real objects open and scroll the catalogue and pick from it, and the controls
// around the preview replay, cycle the layers and the fit modes, move the sliders, mark the
// favourite, open the setting panel and export.
#include <gtest/gtest.h>

#include "app/show_toast.hpp"
#include "audiosync/select_music.hpp"
#include "platform/visuals/pointer_events.hpp"
#include "platform/visuals/scene_renderer.hpp"
#include "preview/overlays.hpp"
#include "preview/seekbar_manager.hpp"
#include "tests/preview/live_preview_fixture.hpp"
#include "tests/support/bundled_samples.hpp"

namespace tavo::testing {
namespace {

using Kind = PointerEvent::Kind;

class PreviewByPointer : public ::testing::Test {
  protected:
    // The screen size is set before the renderer and the scene are made, and the same 360 by 640
    // is used by the layout queries and the frame checks. Changing it here alone would send
    // pointer events to the wrong places.
    PreviewByPointer() : system_(data_.path()) {
        engine().screen.width = 360;
        engine().screen.height = 640;
        renderer_ = std::make_shared<SceneRenderer>(engine(), true, 2);
        engine().provide(renderer_);
        engine().load_scene("_PreviewScreen");
        engine().run_frames(2);
    }

    Engine& engine() { return system_.engine(); }
    SettingController& controller() { return *SettingController::instance; }
    LivePreviewCreator& catalogue() { return *LivePreviewCreator::instance; }

    // The bundled beat template over one photo (or what `change` puts in the user data), the
    // song trimmed to `seconds`; done when `ready` holds once the loading panel is gone.
    void load_template(
        double seconds = 30, const std::function<void(Json&)>& change = [](Json&) {},
        const std::function<bool()>& ready =
            [] {
                // The live buttons must match the filter list one for one before a test indexes
                // them. Tests that wait for something else pass their own condition.
                return LivePreviewCreator::instance->LiveFilterButtonList.size() ==
                       LivePreviewCreator::instance->FilterList.size();
            }) {
        Json data = {{"imagesPath", {sample_photo(1)}},
                     {"ParticleBundlePath", (build_folder / "archives/beats.zip").string()},
                     {"PrefabName", "NeonPulse"},
                     {"SongPath", (samples_folder / "song.wav").string()},
                     {"AudioStartTime", "0"},
                     {"AudioEndTime", std::to_string(seconds)},
                     {"CurrentSize", "0"},
                     {"IsVideo", "0"}};
        // The change runs after the defaults are filled in, so a test can replace single entries
        // and keep the others.
        change(data);
        system_.send("TemplateLoader", "LoadWholeData", data.dump());
        const bool loaded = system_.run_until(
            [&] {
                // The particle is checked along with the panel, so a panel that is still hidden
                // before the load begins does not count as finished. The caller's condition is
                // evaluated last, once both of these hold.
                return controller()._CurrentParticle &&
                       !controller()._MyLoadingPanel->active_self() && ready();
            },
            900);
        // On a timeout the engine's log is copied into the test output, since the failed assertion
        // alone would not say which step of the load went wrong.
        if (!loaded) {
            for (const std::string& line : system_.log()) {
                ADD_FAILURE() << line;
            }
        }
        ASSERT_TRUE(loaded);
        engine().run_frames(2);
    }

    // The centre of an object as drawn on the screen; none when it is not drawn there.
    std::optional<render::Vector2> on_screen(const GameObject* object) {
        // The layout is asked for on every call, so the answer follows scrolling and sliding. The
        // local centre goes through the element's own transform, which takes scaling and offsets
        // into account.
        for (const UIPlace& place : renderer_->screen_layout(360, 640)) {
            if (place.object == object) {
                return place.element_to_pixels.apply(place.local.width / 2, place.local.height / 2);
            }
        }
        return std::nullopt;
    }
    // An object can have a place in the layout and still lie beyond the edge, so both are tested.
    // The right and bottom limits are exclusive: x = 360 is already outside.
    bool shown_within_frame(const GameObject* object) {
        auto at = on_screen(object);
        return at && at->x >= 0 && at->x < 360 && at->y >= 0 && at->y < 640;
    }
    bool send(Kind kind, double x, double y) {
        return deliver_pointer_event(engine(),
                                     {kind, static_cast<float>(x), static_cast<float>(y)});
    }
    // Presses and releases on the object's centre, then lets a frame run.
    void click(const GameObject* object) {
        // The place is looked up once, so press and release land on the same point with no move
        // between them. An object that is not drawn fails here with its name instead of sending
        // events nowhere.
        auto at = on_screen(object);
        ASSERT_TRUE(at) << (object ? object->name() : "no object") << " is not on the screen";
        send(Kind::press, at->x, at->y);
        send(Kind::release, at->x, at->y);
        engine().step();
    }
    void drag(double from_x, double from_y, double to_x, double to_y) {
        send(Kind::press, from_x, from_y);
        // The way is cut into five equal moves, so a drag from 300 to 60 passes 252, 204, 156, 108
        // and 60. No frame runs until after the release.
        for (int step = 1; step <= 5; ++step) {
            send(Kind::move, from_x + (to_x - from_x) * step / 5,
                 from_y + (to_y - from_y) * step / 5);
        }
        send(Kind::release, to_x, to_y);
        engine().step();
    }
    GameObject* live_picture(std::size_t button) {
        return part(catalogue().LiveFilterButtonList[button].get(), {0, 0, 0});
    }
    // Returns the bare sprite pointer, because the tests tell a selected button from an unselected
    // one by comparing it with the controller's two border sprites.
    const Sprite* border(std::size_t button) {
        return part(catalogue().LiveFilterButtonList[button].get(), {2})
            ->get_component<Image>()
            ->sprite.get();
    }
    void open_setting_panel() {
        click(controller()._SettingButton.get());
        // The slide takes several frames, and a place read too early would be that of a control
        // still moving.
        engine().run_frames(30);  // the panel slides in
    }

    TemporaryFolder data_;
    SystemHarness system_;
    std::shared_ptr<SceneRenderer> renderer_;
};

TEST_F(PreviewByPointer, ClickingTheSecondFiltersLivePicturePicksItAndDoneClosesThePanel) {
    load_template();
    EXPECT_FALSE(shown_within_frame(live_picture(1))) << "the panel is closed";
    system_.send("LivePreviewCreator", "ActivateFilterSelector");
    engine().run_frames(2);
    ASSERT_TRUE(shown_within_frame(live_picture(1)));
    // Kept only for comparing addresses after the pick. It must not be dereferenced then, as the
    // old template may be gone.
    GameObject* before = TemplateLoader::instance->CurrentSingleImageTemplate.get();
    click(live_picture(1));
    EXPECT_EQ(ExportController::instance->_CurrnetFilterSelctedIndex, 1);
    // The index changes with the click itself, but the border and the main preview follow later,
    // so the test waits for both the new border and the hidden loading panel.
    ASSERT_TRUE(system_.run_until(
        [&] {
            return border(1) == controller()._SelectedThemeBorder.get() &&
                   !controller()._MyLoadingPanel->active_self();
        },
        600));
    // The selection moves rather than adds: the first button has to give its border back.
    EXPECT_EQ(border(0), controller()._UnSelectedThemeBorder.get());
    EXPECT_NE(TemplateLoader::instance->CurrentSingleImageTemplate.get(), before)
        << "the main preview shows the new filter";
    click(catalogue().FilterSelectPanel->find_child("CloseButton"));
    EXPECT_FALSE(catalogue().FilterSelectPanel->active_self());
    EXPECT_FALSE(shown_within_frame(live_picture(1)));
}

TEST_F(PreviewByPointer, TheStripOfLivePicturesScrollsOnlyWhenWiderThanTheFrame) {
    for (std::size_t entries : {std::size_t{3}, std::size_t{12}}) {
        SCOPED_TRACE(std::to_string(entries) + " filters");
        std::vector<FilterList> filters = catalogue().FilterList;
        // The first three filters are repeated in turn, so entry 3 copies 0, entry 4 copies 1, and
        // entry 11 copies 2. This has to happen before the template loads, because the load makes
        // one button for each entry.
        while (catalogue().FilterList.size() < entries) {
            catalogue().FilterList.push_back(filters[catalogue().FilterList.size() % 3]);
        }
        load_template();
        system_.send("LivePreviewCreator", "ActivateFilterSelector");
        engine().run_frames(2);
        GameObject* last = live_picture(entries - 1);
        ASSERT_TRUE(on_screen(last));
        const double last_x = on_screen(last)->x, y = on_screen(last)->y;
        // Three pictures fit, so the last one's centre is inside the 360 pixels. With twelve it
        // starts beyond the right edge, which is what makes the strip scrollable.
        EXPECT_EQ(last_x < 360, entries == 3);
        // The pointer travels 240 pixels to the left at the height of the pictures, so press and
        // release both fall on the strip.
        drag(300, y, 60, y);
        engine().step();
        const double moved = on_screen(last)->x - last_x;
        if (entries == 3) {
            EXPECT_EQ(moved, 0) << "a strip that fits stays";
            EXPECT_EQ(ExportController::instance->_CurrnetFilterSelctedIndex, 0)
                << "a drag is no click";
            continue;
        }
        // Only the direction and a good part of the 240 pixels are asked for. The next check makes
        // sure that the last picture has really come into view, since the click needs it there.
        EXPECT_LT(moved, -100);
        ASSERT_TRUE(shown_within_frame(last));
        click(last);
        EXPECT_EQ(ExportController::instance->_CurrnetFilterSelctedIndex,
                  static_cast<int>(entries - 1));
        // The wheel takes the strip back to its start, and no further.
        deliver_pointer_event(engine(), {Kind::scroll, 180, static_cast<float>(y), 0, -100});
        engine().step();
        // last_x was measured before the drag, so coming back to it within half a pixel means the
        // large wheel step was stopped at the start of the strip.
        EXPECT_NEAR(on_screen(last)->x, last_x, 0.5);
    }
}

TEST_F(PreviewByPointer, TheControlsUnderThePreviewDoWhatTheyStandFor) {
    load_template();
    // The cases share one scene and run in this order, because the last one closes the panel that
    // the one before it opened. Controls are given as functions so that each is looked up only
    // when its turn comes.
    const struct {
        const char* name;
        std::function<GameObject*()> control;
        std::function<bool()> done;
    } cases[] = {
        {"the layer button shows the next layer", [&] { return controller()._LayerButton.get(); },
         [&] {
             // Both the index and the sprite are compared: the counter alone could advance while
             // the export still held the previous layer's picture.
             return LayerManagement::instance->CurrentLayer == 1 &&
                    ExportController::instance->_LayerSprite.get() ==
                        LayerManagement::instance->_BunchOfLayers[1].get();
         }},
        {"the favourite button asks the host", [&] { return controller()._FavouriteButton.get(); },
         [&] { return system_.calls_named("FavourtiteTemplateManager").size() == 1; }},
        {"the remove-watermark control takes the mark off the next export",
         [&] { return controller().WaterMarkRemover.get(); },
         [&] {
             // Clicking sets the flag for the export and also hides the control itself, so it
             // cannot be clicked a second time.
             return ExportController::instance->IsRemoveWaterMark &&
                    !controller().WaterMarkRemover->active_self();
         }},
        {"the setting button slides the setting panel in",
         [&] { return controller()._SettingButton.get(); },
         [&] {
             // This check runs frames of its own to let the panel finish sliding, so it must be
             // called once and after the click.
             engine().run_frames(30);
             return shown_within_frame(&controller().Beats->game_object());
         }},
        {"the setting button again slides it out",
         [&] { return controller()._SettingButton.get(); },
         [&] {
             engine().run_frames(30);
             return !shown_within_frame(&controller().Beats->game_object());
         }},
    };
    // The beat slider serves as the probe for the panel. It has to be out of the frame at first,
    // or the later check that it came in would prove nothing.
    EXPECT_FALSE(shown_within_frame(&controller().Beats->game_object()));
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        click(each.control());
        EXPECT_TRUE(each.done());
    }
}

TEST_F(PreviewByPointer, AButtonUnderThePointerLightsUpAndDarkensWhileHeld) {
    load_template();
    GameObject* layer = controller()._LayerButton.get();
    Button& button = *layer->get_component<Button>();
    Image& picture = *layer->get_component<Image>();
    // One position serves all the steps, as the button itself does not move while its colour
    // changes.
    const auto at = on_screen(layer);
    ASSERT_TRUE(at);
    // After the release the pointer is still over the button, so the colour goes back to
    // highlighted, not normal. Only the last step, which moves to x = 10, leaves the button.
    const struct {
        Kind kind;
        double x;
        Color shown;
    } steps[] = {{Kind::move, at->x, button.highlightedColor},
                 {Kind::press, at->x, button.pressedColor},
                 {Kind::release, at->x, button.highlightedColor},
                 {Kind::move, 10, button.normalColor}};
    for (const auto& step : steps) {
        send(step.kind, step.x, at->y);
        engine().step();
        EXPECT_EQ(picture.color.r, step.shown.r);
        EXPECT_EQ(picture.color.b, step.shown.b);
    }
    // If the two colours were equal, the steps above would pass even when the button ignored the
    // pointer.
    EXPECT_NE(button.highlightedColor.r, button.normalColor.r);
}

TEST_F(PreviewByPointer, TheFitButtonsOverTheUsersVideoCycleFillStretchFit) {
    load_template(
        30,
        [](Json& data) {
            // The photo list is emptied and IsVideo is switched to "1", so the template runs over
            // the video alone. Positions are passed as text, like the other values of the payload.
            data["imagesPath"] = Json::array();
            data["VideoPath"] = (samples_folder / "video_landscape.mp4").string();
            data["videoStartPosition"] = "0";
            data["videoEndPosition"] = "3000";
            data["IsVideo"] = "1";
        },
        [&] { return controller()._VideoPositionBtnParent->active_self(); });
    // The three buttons take turns in one place, and these pointers are kept because two of them
    // are hidden at any time.
    GameObject* fit = controller()._FitToScreenbtn.get();
    GameObject* fill = controller()._Fillbtn.get();
    GameObject* stretch = controller()._Stretchbtn.get();
    // The mode belongs to the button that appears, not to the one tapped: tapping fit shows fill
    // and sets ScaleAndCrop. Each row taps what the row before left showing, and the fourth
    // repeats the first to prove that the cycle closes.
    const struct {
        GameObject* tapped;
        GameObject* shown_after;
        const char* mode;
    } taps[] = {{fit, fill, "ScaleAndCrop"},
                {fill, stretch, "StretchToFill"},
                {stretch, fit, "ScaleToFit"},
                {fit, fill, "ScaleAndCrop"}};
    for (const auto& tap : taps) {
        SCOPED_TRACE(tap.mode);
        click(tap.tapped);
        // All three are checked after each tap, so exactly one is left active.
        for (GameObject* each : {fit, fill, stretch}) {
            EXPECT_EQ(each->active_self(), each == tap.shown_after) << each->name();
        }
        EXPECT_EQ(ExportController::instance->_ScaleMode, tap.mode);
    }
}

TEST_F(PreviewByPointer, ClickingTheSecondTransitionsLivePicturePicksIt) {
    load_template(
        30,
        [](Json& data) {
            // Two photos are given so that there is something to change between, and the wait is
            // for the transition buttons instead of the filter buttons.
            data["imagesPath"] = {sample_photo(1), sample_photo(2)};
        },
        [] {
            return LivePreviewCreator::instance->LiveTransitionButtonList.size() ==
                   LivePreviewCreator::instance->TransitionList.size();
        });
    system_.send("LivePreviewCreator", "ActivateTransitionSelector");
    engine().run_frames(2);
    GameObject* second = part(catalogue().LiveTransitionButtonList[1].get(), {0, 0, 0});
    click(second);
    EXPECT_EQ(ExportController::instance->TransitionID, 1);
    // The chosen index is stored at once, while the border is swapped some frames later, hence the
    // wait.
    EXPECT_TRUE(system_.run_until(
        [&] {
            return part(catalogue().LiveTransitionButtonList[1].get(), {2})
                       ->get_component<Image>()
                       ->sprite.get() == controller()._SelectedThemeBorder.get();
        },
        600));
}

TEST_F(PreviewByPointer, DraggingTheSlidersSetsTheTemplatesBeatAndSimulation) {
    load_template();
    open_setting_panel();
    // Targets outside the range 0 to 1 drag past the ends of the track and must stop at the limit:
    // 1.2 gives 20, and -0.5 gives 0. A quarter of the beat range is 0.25 * 20 = 5.
    const struct {
        const char* name;
        Slider* slider;
        double to;  // share of the slider's width from its left end
        float value;
        std::function<float()> applied;
    } cases[] = {
        {"beat to its right end", controller().Beats.get(), 1.2, 20,
         [] { return ExportController::instance->_beatsValue; }},
        {"beat to a quarter", controller().Beats.get(), 0.25, 5,
         [] { return ExportController::instance->_beatsValue; }},
        {"simulation to its left end", controller().Simmulation.get(), -0.5, 0,
         [] { return ExportController::instance->_sumulationValue; }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const GameObject& track = each.slider->game_object();
        GameObject* handle = each.slider->handleRect.get();
        // The handle and the track are dereferenced below, so a missing or undrawn one has to end
        // the test here.
        ASSERT_TRUE(handle && on_screen(handle) && on_screen(&track));
        const double width = 400 * 0.5;  // the track's canvas width on a half-size screen
        // The place found is the track's centre, so half of the 200 pixels is taken off to reach
        // its left end.
        const double left = on_screen(&track)->x - width / 2, y = on_screen(&track)->y;
        // The drag starts wherever the handle is now. The second case therefore begins at the
        // right end, where the first one left it.
        drag(on_screen(handle)->x, y, left + width * each.to, y);
        EXPECT_NEAR(each.slider->value, each.value, 0.2f);
        EXPECT_NEAR(each.applied(), each.value, 0.2f);
        // The handle stops with the value: for 1.2 it is expected at left + 200, not at left + 240
        // where the pointer was let go.
        EXPECT_NEAR(on_screen(handle)->x, left + width * std::clamp(each.to, 0.0, 1.0), 1.5);
    }
}

TEST_F(PreviewByPointer, AtTheSongsEndTheReplayButtonUnderTheLayerAndFrameRestartsThePlayThrough) {
    // A song of 1.5 seconds brings the end well within the 400 frames allowed below.
    load_template(1.5);
    // The layer picture and a frame lie over the preview and its replay button.
    system_.send("FrameManager", "loadMyFrame",
                 (build_folder / "archives/frames.zip").string() + "?GoldFrame");
    ASSERT_TRUE(system_.run_until([] { return FrameManager::instance->CurrentFrame.get(); }, 60));
    // Confirms that the layer is really there. If it were inactive, the click on the replay button
    // would not show that it gets through the pictures lying above.
    EXPECT_TRUE(controller()._LayerImage->game_object().active_in_hierarchy());
    GameObject* replay = controller().ReplayButton_MainPreview.get();
    EXPECT_FALSE(shown_within_frame(replay));
    ASSERT_TRUE(system_.run_until([&] { return replay->active_self(); }, 400));
    engine().step();
    // The click that follows arrives while the time scale is 0, so the button must answer without
    // any scaled time passing.
    EXPECT_EQ(engine().time().time_scale, 0);
    click(replay);
    engine().run_frames(2);
    EXPECT_EQ(engine().time().time_scale, 1);
    EXPECT_FALSE(replay->active_self());
    EXPECT_TRUE(SeekbarManager::instance->startTimeCalculation);
    // The timer had passed 1.5 at the end. A value below 0.5 two frames later shows that the count
    // began again instead of resuming.
    EXPECT_LT(SeekbarManager::instance->CurrentTimer, 0.5f);
}

TEST_F(PreviewByPointer, TheExportButtonLoadsTheExportScene) {
    load_template();
    click(engine().active_scene()->find("PreviewOverlays/PreviewButtons/ExportButton"));
    EXPECT_TRUE(system_.run_until([&] { return system_.active_scene() == "_ExportScene"; }, 120));
    // No quality is picked in this test, so 720 is what an export gets when the user goes straight
    // to the button.
    EXPECT_EQ(ExportController::instance->VideoQuality, 720);
}

}  // namespace
}  // namespace tavo::testing
