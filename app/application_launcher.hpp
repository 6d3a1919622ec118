#pragma once
#include <string>
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"

namespace tavo {

// A launch component the host triggers: shows its panel and loads the preview scene at once.
class ApplicationLauncher : public Behaviour<ApplicationLauncher> {
  public:
    static constexpr std::string_view type_name = "ApplicationLauncher";
    static inline Ref<ApplicationLauncher> instance;

    Ref<GameObject> LaunchPanel;

    static void describe(Describer<ApplicationLauncher>& d);
    void Awake() override;
    void LaunchMyScene(const std::string& nullParems);
};

}  // namespace tavo
