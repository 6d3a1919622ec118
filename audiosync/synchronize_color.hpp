#pragma once
// The colour synchronizer: the colour of its own object's image, text, particle tint or light,
// or (list mode) of every listed image, text, particle system and light.
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include "audiosync/sound_syncer.hpp"
#include "platform/particles/particle_system.hpp"
#include "platform/visuals/ui_components.hpp"
#include "platform/visuals/world_renderers.hpp"

namespace tavo {

class SynchronizeColor : public Synchronizer<SynchronizeColor> {
  public:
    static constexpr std::string_view type_name = "AudioSynchronizer.SynchronizeColor";
    static constexpr const char* tint_name = "_TintColor";

    bool UseWithoutSelf = false;
    LightType _LigthType = LightType::_2D;  // kept for templates; nothing reads it
    std::vector<Color> beatColors;
    Color restColor;
    int m_randomIndx = 0;
    // Found on the first frame.
    Ref<Image> m_image;
    Ref<Text> m_text;
    Ref<ParticleSystem> m_particleSystem;
    Ref<Material> m_particleMaterial;
    Ref<Light> m_light;
    Ref<Light2D> m_light2D;
    std::vector<Ref<Material>> _m_particleMaterial;
    std::vector<Ref<Image>> _ImageList;
    std::vector<Ref<Text>> _TextList;
    std::vector<Ref<ParticleSystem>> _ParticleSystem;
    std::vector<Ref<Light>> _Lights;
    std::vector<Ref<Light2D>> _light2D;

    static void describe(Describer<SynchronizeColor>& d);
    // Its own first-frame step, in place of OnStart.
    void Start() override;
    void OnBeat() override;
    void OnUpdate() override;
    // Gives the particle systems their shared materials back, as the copies go with it.
    void OnDestroy() override;

  private:
    Color pick_beat_color();
    // A particle system's own copy of its material, so tinting it leaves other users alone.
    Material* own_material(ParticleSystem& particles);
    Task move_own(Color target);
    Task move_lists(Color target);
    Task move_tint(Ref<Material> material, Color target);

    struct Instance {
        std::unique_ptr<Material> copy;
        Ref<ParticleSystem> owner;
        Ref<Material> shared;
    };
    std::vector<Instance> instances_;
    std::mt19937 random_{11};
};

}  // namespace tavo
