#pragma once
// The overlays on top of the composition: layer pictures, the decorative frame and the
// watermark.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/visuals/assets.hpp"
#include "template/loader_peers.hpp"

namespace tavo {

class LayerManagement : public Behaviour<LayerManagement>, public PreviewLayers {
  public:
    static constexpr std::string_view type_name = "LayerManagement";
    static inline Ref<LayerManagement> instance;

    std::vector<Ref<Sprite>> _BunchOfLayers;
    int CurrentLayer = 0;
    Ref<Sprite> _LSprite;

    static void describe(Describer<LayerManagement>& d);
    void Awake() override;
    void Start() override;

    void OnLayerButtonClicked();
    void EnableLayer() override;
    void DisableLayer();
};

class FrameManager : public Behaviour<FrameManager> {
  public:
    static constexpr std::string_view type_name = "FrameManager";
    static inline Ref<FrameManager> instance;

    Ref<GameObject> CurrentFrame;
    Ref<GameObject> FrameParent;

    static void describe(Describer<FrameManager>& d);
    void Awake() override;

    // Host messages: a frame from an archive ("path?name"), and none.
    void loadMyFrame(const std::string& BundleData);
    void RemoveFrame(const std::string& nullParams);

  private:
    void release_frame();
    Task load_frame(std::string path, std::string name);
};

class WaterMark : public Behaviour<WaterMark> {
  public:
    static constexpr std::string_view type_name = "WaterMark";
    static inline Ref<WaterMark> instance;

    std::vector<Ref<GameObject>> _TopRandom;
    std::vector<Ref<GameObject>> _BottomRandom;
    std::vector<Ref<GameObject>> _Random;
    Ref<GameObject> _TopLeft;
    Ref<GameObject> _TopRight;
    Ref<GameObject> _BottomLeft;
    Ref<GameObject> _BottomRight;

    static void describe(Describer<WaterMark>& d);
    void Awake() override;
    // Shows one mark at the named position, unless the user removed the watermark.
    // A random position draws its mark from the engine's random choices: another on each
    // export, the same on a seeded run.
    void SetWaterMark(const std::string& WaterMarkPos);
};

}  // namespace tavo
