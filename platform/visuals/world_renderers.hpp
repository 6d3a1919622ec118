#pragma once
// What cameras draw in the scene itself: sprites, lines, lights and flares.
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/visuals/assets.hpp"

namespace tavo {

class SpriteRenderer : public Behaviour<SpriteRenderer> {
  public:
    static constexpr std::string_view type_name = "SpriteRenderer";

    Ref<Sprite> sprite;
    Color color{1, 1, 1, 1};
    Ref<Material> material;
    int sortingOrder = 0;
    bool flipX = false;
    bool flipY = false;

    static void describe(Describer<SpriteRenderer>& d);
};

class LineRenderer : public Behaviour<LineRenderer> {
  public:
    static constexpr std::string_view type_name = "LineRenderer";

    std::vector<Vec3> positions;
    float width = 0.1f;  // scene units
    Color color{1, 1, 1, 1};
    bool useWorldSpace = true;
    int sortingOrder = 0;

    static void describe(Describer<LineRenderer>& d);
};

// A 2D light: an additive glow, and light for lit materials within its radius.
class Light2D : public Behaviour<Light2D> {
  public:
    static constexpr std::string_view type_name = "Light2D";

    Color color{1, 1, 1, 1};
    float intensity = 1;
    float pointOuterRadius = 1;  // scene units

    static void describe(Describer<Light2D>& d);
};

// A 3D light: lights lit materials within its range; it draws nothing itself.
class Light : public Behaviour<Light> {
  public:
    static constexpr std::string_view type_name = "Light";

    Color color{1, 1, 1, 1};
    float intensity = 1;
    float range = 10;

    static void describe(Describer<Light>& d);
};

// A lens flare: a glow whose size follows its brightness.
class LensFlare : public Behaviour<LensFlare> {
  public:
    static constexpr std::string_view type_name = "LensFlare";

    float brightness = 1;
    Color color{1, 1, 1, 1};

    static void describe(Describer<LensFlare>& d);
};

}  // namespace tavo
