#pragma once
#include <string_view>

#include "platform/core/component.hpp"

namespace tavo {

// Keeps its scene object alive across scene loads; a second one is destroyed at once.
class DoNotDestroy : public Behaviour<DoNotDestroy> {
  public:
    static constexpr std::string_view type_name = "DoNotDestroy";
    static inline Ref<DoNotDestroy> instance;
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace tavo
