#pragma once
// The filter, transition and video-effect catalogues of the preview: the entries (the index of
// an entry is its identifier everywhere), the strip of buttons for the current catalogue and
// the small live pictures of filters and transitions, rendered off screen.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/object_template.hpp"
#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/visuals/assets.hpp"
#include "template/loader_peers.hpp"

namespace tavo {

struct FilterList {
    static constexpr std::string_view type_name = "FilterList";
    std::string FilterName;
    Ref<ObjectTemplate> Filter;
    bool isNew = false;
    static void describe(Describer<FilterList>& d);
};

struct TransitionList {
    static constexpr std::string_view type_name = "TransitionList";
    std::string TransitionName;
    Ref<ObjectTemplate> Transition;
    bool isNew = false;
    static void describe(Describer<TransitionList>& d);
};

struct VideoEffectList {
    static constexpr std::string_view type_name = "VideoEffectList";
    std::string VideoEffectName;
    Ref<ObjectTemplate> VideoEffect;
    Ref<Sprite> Thumb;
    bool isNew = false;
    static void describe(Describer<VideoEffectList>& d);
};

class LivePreviewCreator : public Behaviour<LivePreviewCreator>, public PreviewCatalogue {
  public:
    static constexpr std::string_view type_name = "LivePreviewCreator";
    static inline Ref<LivePreviewCreator> instance;

    std::vector<tavo::FilterList> FilterList;
    std::vector<Ref<GameObject>> InstantiatedFilterList;
    std::vector<Ref<GameObject>> LiveFilterList;
    std::vector<Ref<GameObject>> LiveFilterButtonList;
    std::vector<tavo::TransitionList> TransitionList;
    std::vector<Ref<GameObject>> InstantiatedTransitionList;
    std::vector<Ref<GameObject>> LiveTransitionList;
    std::vector<Ref<GameObject>> LiveTransitionButtonList;
    std::vector<tavo::VideoEffectList> VideoEffectList;
    std::vector<Ref<GameObject>> InstantiatedVideoEffectList;
    std::vector<Ref<GameObject>> LiveVideoEffectList;
    std::vector<Ref<GameObject>> LiveVideoEffectButtonList;
    Ref<ObjectTemplate> LivePreviewContainer;
    int CurrentXPos = 0;
    Ref<ObjectTemplate> ThemeContainer_Portrait;
    Ref<ObjectTemplate> ThemeContainer_InstaPortrait;
    Ref<ObjectTemplate> ThemeContainer_Square;
    Ref<ObjectTemplate> ThemeContainer_Video;
    Ref<GameObject> ThemePreviewParent;
    std::vector<Ref<GameObject>> LivePreviewList;
    Ref<GameObject> FilterSelectPanel;
    Ref<GameObject> TransitionSelectPanel;
    Ref<GameObject> VideoEffectSelectPanel;

    static void describe(Describer<LivePreviewCreator>& d);
    void Awake() override;
    // Wires the close control of each panel (its child "CloseButton") to closing it.
    void Start() override;
    void OnDestroy() override;

    // Builds a catalogue for a size code: live stages and buttons (filters, transitions) or
    // thumbnail buttons (video effects). Every build clears all three first.
    void GenerateLivePreviewForFilter(const std::string& size) override;
    void GenerateLivePreviewForTransition(const std::string& size) override;
    void GenerateLivePreviewForVideoEffect(const std::string& size);
    // Every live filter shows the user's photo; every live transition the photos, restarted.
    void ApplyUserImageToLiveFilter() override;
    void ApplyUserImageToLiveTransition(const std::vector<float>& DataList) override;
    // Marks the chosen button of a catalogue.
    void FilterSelector(int filterIndexNo) override;
    void TransitionSelector(int transitionIndexNo) override;
    void VideoEffectSelector(int videoEffectIndexNo);
    // Clears the transition and filter lists (the reset of a whole load).
    void ClearAll() override;
    // The object template of entry `index` of the filters or transitions; null when none.
    ObjectTemplate* filter_template(int index) override;
    ObjectTemplate* transition_template(int index) override;

    // Choosing an item: the select control of a button, or the host by index.
    void OnSelectFilter(int filterIndexNo);
    void OnSelectTransition(int transitionIndexNo);
    void OnSelectVideoEffect(int videoEffectIndexNo);
    // Host messages; the index as decimal text, anything else does nothing.
    void LoadFilterWithID(const std::string& indexNo);
    void LoadTransitionWithID(const std::string& indexNo);
    void LoadVideoEffectWithID(const std::string& indexNo);
    // Host messages: open a catalogue panel; its stages render while it is open.
    void ActivateFilterSelector(const std::string& nullParams);
    void ActivateTransitionSelector(const std::string& nullParams);
    void ActivateVideoEffectSelector(const std::string& nullParams);
    // The panels' close controls: the filter panel with one photo, the transition panel with
    // several; each gives the host its footer back.
    void DeactivateFilterOrTransitions();
    void DeactivateVideoEffectSelector();

    // The render targets of the stages, in catalogue order (for inspection).
    const std::vector<std::shared_ptr<RenderTexture>>& stage_targets() const { return targets_; }

  private:
    enum class Stages { none, filters, transitions };
    // Makes the stages, live copies and buttons of a filter or transition catalogue.
    void build_live_catalogue(bool filters, const std::string& size);
    GameObject* make_button(const Ref<ObjectTemplate>& button_template, const std::string& name,
                            bool is_new, Object* picture, std::function<void()> select);
    void set_stage_cameras(bool on);
    void close_filter_panel();
    // The strip of buttons shows while a catalogue panel is open, and only then.
    void show_strip_with_panels();
    void close_transition_panel();
    void activate_footer();
    void mark_button(const std::vector<Ref<GameObject>>& buttons, int index);

    std::vector<std::shared_ptr<RenderTexture>> targets_;
    Stages stages_ = Stages::none;
};

}  // namespace tavo
