#pragma once
// A development aid: on its first frame it opens the listed template archives from the
// development folder (<data folder>/development), so that a scene can try them without a host.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"

namespace tavo {

struct ParticleBundle {
    static constexpr std::string_view type_name = "ParticleBundleLoad.ParticleBundle";
    std::string bundleName;
    Ref<Object> _LoadedBundle;
    static void describe(Describer<ParticleBundle>& d);
};

class ParticleBundleLoad : public Behaviour<ParticleBundleLoad> {
  public:
    static constexpr std::string_view type_name = "ParticleBundleLoad";

    std::vector<ParticleBundle> _MyParticleBundles;

    static void describe(Describer<ParticleBundleLoad>& d);
    void Start() override;
};

}  // namespace tavo
