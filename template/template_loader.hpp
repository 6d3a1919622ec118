#pragma once
// The template loader of the preview scene: what it holds and the operations other components
// already call. Its loads (whole loads, template switches, video effects) are built on these.
#include <string>
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/visuals/ui_components.hpp"
#include "template/payloads.hpp"

namespace tavo {

class TemplateLoader : public Behaviour<TemplateLoader> {
  public:
    static constexpr std::string_view type_name = "TemplateLoader";
    static inline Ref<TemplateLoader> instance;

    Ref<GameObject> ParticleParent;
    Ref<Text> Console;
    Ref<GameObject> _VideoContainer;
    Ref<GameObject> _SingleImageContainer;
    Ref<GameObject> _MultipleImageContainer;
    Ref<GameObject> VideoEffectParent;
    Ref<GameObject> VideoEffectDefault;
    Ref<GameObject> SingleImageTemplateParent;
    Ref<GameObject> MultipleImageTemplateParent;
    bool IsDataLoading = true;
    UserData _UserData;
    MultipleImagesData multipleImagesData;
    FastTransitionImagesData fastTransitionImagesData;
    bool isImagesOrVideoLoadedComplete = false;
    Ref<GameObject> CurrentVideoEffect;
    Ref<GameObject> CurrentSingleImageTemplate;
    Ref<GameObject> CurrentMultipleImageTemplate;

    static void describe(Describer<TemplateLoader>& d);
    void Awake() override;

    // Restarts the photo sequence of the multi-photo template shown, in step with the song.
    void RestartTransactionInPrafab();
    // Placeholders until the photo-template switch lands: the filter and the transition of
    // these catalogue indexes in place of the ones shown.
    void ChangeImageTemplate(int FilterId);
    void ChangeTemplate(int Data);

    // Host messages: switch the template alone ("archive?object[?song]") and remove it.
    // Host message: back to the start state (no template, no photos, the scene's own song).
    void BackToHome(const std::string& nullParams);
    void LoadParticle(const std::string& _ParticleData);
    void DestroyParticle(const std::string& nullParams);
    // Host messages: the loading panel (left alone during a photo slideshow), and the photo
    // list of a fast transition, which is only kept.
    void ActivateLoadingPanel(const std::string& nullParams);
    void DeactivateLoadingPanel(const std::string& nullParams);
    void LoadFasttransitionWithImage(const std::string& Json);
    // Host messages: a video effect over the user's video ("archive?object"), and back to none.
    void LoadVideoEffect(const std::string& videoEffectData);
    void RemoveVideoEffect(const std::string& _null);

    // Opens a template archive, places its object template under `parent` in the variant of
    // the current size, points its cameras at the preview's target and, for a template switch,
    // restarts the song.
    Task LoadAssetBundle(std::string BundlePath, std::string PrefabName, Ref<GameObject> parent,
                         bool IsOnlyParticle, std::string SongPath);

    Ref<Object> video_effect_archive;

  private:
    void close_template_archive(bool with_objects);
    Task apply_beat_settings(Ref<GameObject> shown);
    // The template shown and its archive are the preview controller's; without one they are
    // kept here.
    Ref<GameObject>& shown_particle();
    Ref<Object>& shown_archive();
    Ref<GameObject> spare_particle_;
    Ref<Object> spare_archive_;
    Task load_video_effect(std::string archive_path, std::string object_name);
    // The effect's camera renders the video target of the size; its picture shows it.
    void point_at_video_target(GameObject& effect);
};

}  // namespace tavo
