#pragma once
#include <string>
#include <string_view>

#include "platform/core/component.hpp"

namespace tavo {

// The launch scene's progress label, driven by the host.
class Loading_Txt_Controller : public Behaviour<Loading_Txt_Controller> {
  public:
    static constexpr std::string_view type_name = "Loading_Txt_Controller";
    static inline Ref<Loading_Txt_Controller> instance;

    std::string value;      // the last text the host sent
    std::string labelText;  // what the label shows

    static void describe(Describer<Loading_Txt_Controller>& d);
    void Awake() override;
    void UpdateProgressVal(const std::string& text);
};

}  // namespace tavo
