#pragma once
// Story themes: six variants (square, portrait, landscape, each white and black) of which the one
// of ShowToast.videoSizeNumber is shown; its slots take the photos once, its name texts the movie
// texts, its clips give the length, and its last keyframe ends the theme.
#include <string_view>
#include <vector>

#include "platform/anim/animator.hpp"
#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/task.hpp"
#include "platform/visuals/ui_components.hpp"

namespace tavo {

// The story theme's own slot record; its name is shared with the transition scenes' picture
// group component, hence a namespace of its own.
namespace story {
struct ImageManager {
    std::vector<Ref<Image>> Images;
    static void describe(Describer<ImageManager>& d);
};
}  // namespace story

struct ThemeTextList {
    std::vector<Ref<Text>> _Text;
    static void describe(Describer<ThemeTextList>& d);
};

struct ThemeAnim {
    std::vector<Ref<AnimationClip>> AnimClip;
    Ref<Animator> Anim;
    static void describe(Describer<ThemeAnim>& d);
};

class BWThemeImageLoop : public Behaviour<BWThemeImageLoop> {
  public:
    static constexpr std::string_view type_name = "Quillon.BWThemeImageLoop";
    static inline Ref<BWThemeImageLoop> instance;
    static constexpr int variant_count = 6;

    bool isBlackTheme = false;
    std::vector<Ref<GameObject>> AllTheme;
    std::vector<story::ImageManager> ImageList;
    std::vector<ThemeTextList> ThemeText;
    std::vector<ThemeAnim> storyAnim;

    static void describe(Describer<BWThemeImageLoop>& d);
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void StartStoryTheme();
    void themeComplate();
    void GridCardAnimPause();
    // Only the variant `index` stays on.
    void show_variant(int index);
    // The name texts of the shown variant (empty when it has none).
    std::vector<Text*> shown_texts() const;

    // The story loop of a placed theme, when it is one.
    static BWThemeImageLoop* of(GameObject* theme);

  private:
    Task end_preview_after_a_frame();
};

class StopGridTheme : public Behaviour<StopGridTheme> {
  public:
    static constexpr std::string_view type_name = "Quillon.StopGridTheme";
    static inline Ref<StopGridTheme> instance;

    static void describe(Describer<StopGridTheme>& d);
    void Start() override;
    void OnDestroy() override;
    // Animation event at the story theme's last keyframe.
    void StoryStop();
};

}  // namespace tavo
