#pragma once
// The user's own video behind a template in the preview: takes the host's "path?start?end"
// payload, opens it through the playback controller (VCR), fits it in one of three scale modes
// over a blurred, enlarged copy of itself, and offers the host the zoom range of the fit box.
#include <string>
#include <string_view>

#include "platform/archive/object_template.hpp"
#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/visuals/ui_components.hpp"
#include "template/video_background.hpp"
#include "videobackground/video_fitting.hpp"

namespace tavo {

class SelectVideo : public Behaviour<SelectVideo>, public VideoBackground {
  public:
    static constexpr std::string_view type_name = "Tavo.SelectVideo";
    static inline Ref<SelectVideo> instance;

    Ref<GameObject> VideoRenderer;  // parent of the three boxes
    Ref<RawImage> _SetOriginal;     // the fit box; the zoom slider sizes it
    Ref<RawImage> _SetFitTOScale;   // the fill box
    Ref<RawImage> _SetStretch;      // the stretch box
    Ref<RawImage> VideoRendererBack;
    Ref<GameObject> _VideoDisplay;  // carries the display whose scale mode follows the mode
    Ref<ObjectTemplate> MediaPlayer;
    Ref<GameObject> LastMediaPlayer;
    float _VideoWidth = 0;
    float _VideoHeight = 0;
    float _RendererWith = 0;
    float _RendererHeight = 0;
    bool isPlayStart = false;

    static void describe(Describer<SelectVideo>& d);
    void Awake() override;
    void OnDestroy() override;

    // Host messages.
    void LoadVideoToLyrics(const std::string& VideoData);
    void ClearVideo(const std::string& ignored) override;
    void FitToScreen(const std::string& ignored = {});
    void Fill(const std::string& ignored = {});
    void Stretch(const std::string& ignored = {});

    void LoadVideoProcess(const std::string& VideoData, bool isSoundPlayable) override;
    // The playback controller's first frame: loading is over, playback starts.
    void WaitForPrepareVideo();
    // The playback controller could not open or decode the video: said in the log, the
    // loading panel hidden, the host's footer back, the preview left usable.
    void VideoFailed(const std::string& path, const std::string& reason);

  private:
    Task PlayVideoNow();
    void DelayVideoPlay();
    void LoadVideo(const std::string& path, bool isSoundPlayable);
    // W and H of the video, from the backdrop's texture; false while it has none.
    bool read_video_size();
    // Shows `shown` of the three boxes, hides the others, and sets the display's mode.
    void show_box(RawImage* shown, int display_mode);
    void set_box_size(RawImage* box, Vec2 size);
    // The fit box at its size for this video and size code, shown or not.
    std::optional<FitPlacement> size_fit_box();
    // The pictures under `container` show the video target of the size.
    static void show_video_target(GameObject* container);
};

}  // namespace tavo
