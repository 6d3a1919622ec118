#pragma once
// The fill meter: a row of objects switched on one by one as the fill amount of the image on
// the meter's own object grows.
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"

namespace tavo {

class ImageFill : public Behaviour<ImageFill> {
  public:
    static constexpr std::string_view type_name = "AudioSynchronizer.ImageFill";

    std::vector<Ref<GameObject>> _Object;
    std::vector<float> _value;  // object i is on while its threshold is below the fill

    static void describe(Describer<ImageFill>& d);
    void Start() override;
    void Update() override;
};

}  // namespace tavo
