// Using the catalogues: panels opening and closing, choosing an item, marking the chosen button
// and the user's photos on the live copies.
#include <gtest/gtest.h>

#include "tests/preview/live_preview_fixture.hpp"

namespace tavo::testing {
namespace {

// Gives null when the button lacks the child, so a wrong template fails the caller's check instead
// of crashing on a missing object.
Button* select_control(GameObject* button) {
    GameObject* control = part(button, {0, 2});
    return control ? control->get_component<Button>() : nullptr;
}

// Finds the control by name and not by position. The panel must have a child called CloseButton,
// as the three panels in the scene do.
Button* close_control(const Ref<GameObject>& panel) {
    return panel->find_child("CloseButton")->get_component<Button>();
}

TEST_F(LivePreviewTest, SelectControlsChooseTheirItem) {
    state->CurrentSize = "0";
    GameObject* panel = SettingController::instance->_MyLoadingPanel.get();
    TemplateLoader* loader = TemplateLoader::instance.get();

    // The buttons are pressed in their open panel.
    creator->GenerateLivePreviewForFilter("0");
    creator->ActivateFilterSelector("");
    // The flag is cleared and time is stopped before the press, so the checks below can pass only
    // if the press itself starts the loading and sets the time scale back to 1.
    loader->IsDataLoading = false;
    engine().set_time_scale(0);
    ASSERT_TRUE(select_control(creator->LiveFilterButtonList[1].get())->Press());
    EXPECT_EQ(state->_CurrnetFilterSelctedIndex, 1);
    EXPECT_TRUE(loader->IsDataLoading);
    EXPECT_EQ(engine().time().time_scale, 1);
    EXPECT_TRUE(panel->active_self());

    creator->GenerateLivePreviewForTransition("0");
    creator->ActivateTransitionSelector("");
    loader->IsDataLoading = false;
    // The filter choice above left the loading panel open. It is hidden again so that the
    // transition press has to show it by itself.
    panel->set_active(false);
    engine().set_time_scale(0);
    ASSERT_TRUE(select_control(creator->LiveTransitionButtonList[1].get())->Press());
    EXPECT_EQ(state->TransitionID, 1);
    EXPECT_TRUE(loader->IsDataLoading);
    EXPECT_EQ(engine().time().time_scale, 1);
    EXPECT_TRUE(panel->active_self());

    // The catalogue is built for size "3" while the state record still says "0"; choosing an
    // effect has to work all the same.
    creator->GenerateLivePreviewForVideoEffect("3");
    creator->ActivateVideoEffectSelector("");
    loader->IsDataLoading = false;
    panel->set_active(false);
    engine().set_time_scale(0);
    ASSERT_TRUE(select_control(creator->LiveVideoEffectButtonList[2].get())->Press());
    EXPECT_EQ(state->VideoEffectID, 2);
    EXPECT_TRUE(loader->IsDataLoading);
    EXPECT_EQ(engine().time().time_scale, 1);
    EXPECT_TRUE(panel->active_self());
}

// No catalogue is built in this test, so an index is judged against the entry lists of the scene
// and not against buttons. With two filters, "1" is the last index accepted and "2" is refused.
TEST_F(LivePreviewTest, HostMessagesChooseByDecimalIndexAndIgnoreAnythingElse) {
    struct Case {
        const char* method;
        const char* text;
        int filter, transition, effect;  // the state record's indexes afterwards
    };
    // The rows run in order on one state record, so each row's numbers include the effect of the
    // rows before. After the fourth row the record stays at 0, 1, 2, and every later text must
    // leave it so. "1x" and " 1" show that the whole text has to be digits, and the last text is
    // too large for a 32-bit int.
    const Case cases[] = {
        {"LoadFilterWithID", "1", 1, 0, 0},
        {"LoadTransitionWithID", "1", 1, 1, 0},
        {"LoadVideoEffectWithID", "2", 1, 1, 2},
        {"LoadFilterWithID", "0", 0, 1, 2},
        {"LoadFilterWithID", "one", 0, 1, 2},
        {"LoadTransitionWithID", "", 0, 1, 2},
        {"LoadVideoEffectWithID", "1x", 0, 1, 2},
        {"LoadVideoEffectWithID", " 1", 0, 1, 2},
        {"LoadFilterWithID", "2", 0, 1, 2},       // no such entry
        {"LoadTransitionWithID", "-1", 0, 1, 2},  // no such entry
        {"LoadVideoEffectWithID", "99999999999", 0, 1, 2},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.method) + " '" + each.text + "'");
        system_.send("LivePreviewCreator", each.method, each.text);
        // The message is sent by object and method name, as the host does it, and the step gives
        // the engine a frame to deliver it before the record is read.
        engine().step();
        EXPECT_EQ(state->_CurrnetFilterSelctedIndex, each.filter);
        EXPECT_EQ(state->TransitionID, each.transition);
        EXPECT_EQ(state->VideoEffectID, each.effect);
    }
}

TEST_F(LivePreviewTest, OnlyTheOpenPanelsStagesRenderAndClosingGivesTheFooterBack) {
    state->CurrentSize = "0";
    creator->GenerateLivePreviewForFilter("0");
    // Counts the stages whose camera object, child 0, is switched on. It reads the creator's
    // current list, so it also works after the next build.
    auto cameras_on = [&] {
        int on = 0;
        for (const Ref<GameObject>& stage : creator->LivePreviewList) {
            on += part(stage.get(), {0})->active_self();
        }
        return on;
    };
    system_.send("LivePreviewCreator", "ActivateTransitionSelector");
    engine().step();
    EXPECT_EQ(cameras_on(), 0) << "the stages are the filters'";
    // The panel is hidden directly and not through its close control, so this adds no footer call
    // to the counts below.
    creator->TransitionSelectPanel->set_active(false);

    system_.send("LivePreviewCreator", "ActivateFilterSelector");
    engine().step();
    EXPECT_TRUE(creator->FilterSelectPanel->active_self());
    EXPECT_EQ(cameras_on(), 2);
    for (const Ref<GameObject>& copy : creator->LiveFilterList) {
        EXPECT_TRUE(copy->active_self());
    }
    // The flag is false for this close and true for the transition close further down. The footer
    // call has to come in both cases.
    state->_IsMultiTransaction = false;
    ASSERT_TRUE(close_control(creator->FilterSelectPanel)->Press());
    EXPECT_FALSE(creator->FilterSelectPanel->active_self());
    EXPECT_EQ(cameras_on(), 0);
    for (const Ref<GameObject>& copy : creator->LiveFilterList) {
        EXPECT_FALSE(copy->active_self());
    }
    // One close gives one call, with a single empty string as its argument.
    ASSERT_EQ(system_.calls_named("ActivateFooter").size(), 1u);
    EXPECT_EQ(system_.calls_named("ActivateFooter")[0].args, (std::vector<std::string>{""}));

    // This build replaces the filter stages, so the cameras counted from here on belong to
    // transitions.
    creator->GenerateLivePreviewForTransition("0");
    state->_IsMultiTransaction = true;
    system_.send("LivePreviewCreator", "ActivateTransitionSelector");
    engine().step();
    EXPECT_TRUE(creator->TransitionSelectPanel->active_self());
    EXPECT_EQ(cameras_on(), 2);
    ASSERT_TRUE(close_control(creator->TransitionSelectPanel)->Press());
    EXPECT_FALSE(creator->TransitionSelectPanel->active_self());
    EXPECT_EQ(cameras_on(), 0);
    for (const Ref<GameObject>& copy : creator->LiveTransitionList) {
        EXPECT_TRUE(copy->active_self()) << "transition copies keep running";
    }

    system_.send("LivePreviewCreator", "ActivateVideoEffectSelector");
    engine().step();
    EXPECT_TRUE(creator->VideoEffectSelectPanel->active_self());
    ASSERT_TRUE(close_control(creator->VideoEffectSelectPanel)->Press());
    EXPECT_FALSE(creator->VideoEffectSelectPanel->active_self());
    // Three closes through the controls, one for each kind of panel, make three calls in total.
    EXPECT_EQ(system_.calls_named("ActivateFooter").size(), 3u);
}

TEST_F(LivePreviewTest, AFailedFooterCallIsLoggedAndThePanelClosesAllTheSame) {
    // An empty bridge pointer makes the footer call fail. The panel must still be hidden and the
    // failure must end in the log, or the user would be stuck in an open panel.
    engine().provide(std::shared_ptr<bridge::JavaBridge>());
    creator->ActivateVideoEffectSelector("");
    creator->DeactivateVideoEffectSelector();
    EXPECT_FALSE(creator->VideoEffectSelectPanel->active_self());
    EXPECT_TRUE(system_.logged("ERROR ActivateFooter === "));
}

TEST_F(LivePreviewTest, TheChosenButtonShowsTheSelectedBorderAndTheOthersTheOther) {
    Sprite* selected = SettingController::instance->_SelectedThemeBorder.get();
    Sprite* unselected = SettingController::instance->_UnSelectedThemeBorder.get();
    ASSERT_NE(selected, nullptr);
    // The two sprites have to differ, or the border comparisons below could not tell a chosen
    // button from the others.
    ASSERT_NE(unselected, selected);
    // Collects the border sprite, child 2, of each button in list order, so one comparison covers
    // both the chosen button and the ones that must have lost the mark.
    auto borders = [&](const std::vector<Ref<GameObject>>& buttons) {
        std::vector<Sprite*> shown;
        for (const Ref<GameObject>& button : buttons) {
            shown.push_back(part(button.get(), {2})->get_component<Image>()->sprite.get());
        }
        return shown;
    };
    state->CurrentSize = "2";
    creator->GenerateLivePreviewForFilter("2");
    creator->FilterSelector(1);
    EXPECT_EQ(borders(creator->LiveFilterButtonList), (std::vector<Sprite*>{unselected, selected}));
    creator->FilterSelector(2);  // as many as there are buttons: no button
    // Neither index out of range may clear the present mark: button 1 stays selected from the call
    // before.
    creator->FilterSelector(-1);
    EXPECT_EQ(borders(creator->LiveFilterButtonList), (std::vector<Sprite*>{unselected, selected}));
    creator->FilterSelector(0);
    EXPECT_EQ(borders(creator->LiveFilterButtonList), (std::vector<Sprite*>{selected, unselected}));

    creator->GenerateLivePreviewForTransition("2");
    creator->TransitionSelector(0);
    EXPECT_EQ(borders(creator->LiveTransitionButtonList),
              (std::vector<Sprite*>{selected, unselected}));

    creator->GenerateLivePreviewForVideoEffect("2");
    creator->VideoEffectSelector(2);
    EXPECT_EQ(borders(creator->LiveVideoEffectButtonList),
              (std::vector<Sprite*>{unselected, unselected, selected}));
    // The buttons built for size "2" are still there; only the state record changes. The choice
    // must then leave the borders alone, so the mark stays on button 2 and does not move to button
    // 0.
    state->CurrentSize = "3";
    creator->VideoEffectSelector(0);
    EXPECT_EQ(borders(creator->LiveVideoEffectButtonList),
              (std::vector<Sprite*>{unselected, unselected, selected}))
        << "the landscape size marks nothing";
}

TEST_F(LivePreviewTest, EveryLiveFilterShowsTheUserPhotoInEverySlotOfEveryVariant) {
    Sprite photo(render::Sprite{});
    Texture2D photo_texture(nullptr);
    state->CurrentSize = "0";
    creator->GenerateLivePreviewForFilter("0");
    state->_UserImage = &photo;
    creator->ApplyUserImageToLiveFilter();
    for (const Ref<GameObject>& copy : creator->LiveFilterList) {
        auto* data = copy->get_component<FilterData>();
        // Walks the photo groups of all three variants, including the two that are switched off at
        // size "0", so a later change of variant would find the photo already there.
        for (auto* groups : {&data->_ImageLists_Portrait, &data->_ImageLists_InstaPortrait,
                             &data->_ImageLists_Square}) {
            for (const UserImageList& group : *groups) {
                // Slots may hold different kinds of picture component. The cast picks out plain
                // images, and a slot of another kind is passed over.
                if (auto* image = dynamic_cast<Image*>(group._Images[0].get())) {
                    EXPECT_EQ(image->sprite.get(), &photo);
                }
            }
        }
    }
    // A texture goes into raw-image slots.
    state->_UserImage = &photo_texture;
    creator->ApplyUserImageToLiveFilter();
    auto* square = creator->LiveFilterList[0]->get_component<FilterData>();
    // The second slot of the Square group is the raw image in the filter template. It takes a
    // texture, while the first slot takes a sprite.
    auto* frame = dynamic_cast<RawImage*>(square->_ImageLists_Square[0]._Images[1].get());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->texture.get(), &photo_texture);
}

TEST_F(LivePreviewTest, TwoPhotosGoIntoTheFirstTwoOfFourGroupsAndEveryLiveTransitionRestarts) {
    Sprite first(render::Sprite{}), second(render::Sprite{});
    state->CurrentSize = "0";
    state->_UserImages = {&first, &second};
    creator->GenerateLivePreviewForTransition("0");
    // Each copy is first put into a used state: stopped, with a parameter set and the player in
    // Image1. Without this the restart checks below would pass on an untouched copy.
    for (const Ref<GameObject>& copy : creator->LiveTransitionList) {
        auto* manager = copy->get_component<MultipleImageManager>();
        manager->stop = true;
        manager->_AnimatorPortrait->set_bool("Image1", true);
        manager->_AnimatorPortrait->play("Image1");
    }
    // Remembers the sprite of the third group before the photos go in. Two photos reach groups 0
    // and 1, so groups 2 and 3 must still show this one afterwards.
    Sprite* authored = creator->LiveTransitionList[0]
                           ->get_component<MultipleImageManager>()
                           ->_ImageDataPortrait[2]
                           ._Image[0]
                           ->get_component<Image>()
                           ->sprite.get();
    ASSERT_NE(authored, nullptr);
    // The three numbers are the photo count, the clip length and the distance, and they have to
    // arrive unchanged in each copy's image manager.
    creator->ApplyUserImageToLiveTransition({2, 30, 15});
    for (const Ref<GameObject>& copy : creator->LiveTransitionList) {
        auto* manager = copy->get_component<MultipleImageManager>();
        auto shows = [&](std::size_t group) {
            return manager->_ImageDataPortrait[group]
                ._Image[0]
                ->get_component<Image>()
                ->sprite.get();
        };
        EXPECT_EQ(shows(0), &first);
        EXPECT_EQ(shows(1), &second);
        EXPECT_EQ(shows(2), authored);
        EXPECT_EQ(shows(3), authored);
        EXPECT_FALSE(manager->stop);
        EXPECT_TRUE(manager->DataReceived);
        EXPECT_EQ(manager->_imageManager._TotalImages, 2);
        EXPECT_EQ(manager->_imageManager.clipLength, 30);
        EXPECT_EQ(manager->_imageManager.distance, 15);
        Animator* player = manager->_AnimatorPortrait.get();
        // The player was in Image1, so being in Image0 shows that it went back to the start.
        EXPECT_EQ(player->current_state(), "Image0");
        // All five parameters are checked, though there are just two photos, because one left on
        // from an earlier run could still drive the player.
        for (int i = 0; i < 5; ++i) {
            EXPECT_FALSE(player->get_bool("Image" + std::to_string(i)));
        }
        // The other variants' groups are not touched.
        EXPECT_EQ(
            manager->_ImageDataInstaPortrait[0]._Image[0]->get_component<Image>()->sprite.get(),
            authored);
    }
}

}  // namespace
}  // namespace tavo::testing
