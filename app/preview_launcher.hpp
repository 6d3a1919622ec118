#pragma once
#include <string_view>

#include "platform/core/component.hpp"

namespace tavo {

// A launch component that brings up the preview scene on its first frame.
class PreviewLauncher : public Behaviour<PreviewLauncher> {
  public:
    static constexpr std::string_view type_name = "PreviewLauncher";
    void Start() override;

  private:
    Task load_preview_scene();
};

}  // namespace tavo
