#pragma once
// What the video background needs of the preview controller, a component of a folder above:
// its loading panel, the mode buttons, the zoom values, the seek bar and the video-effect
// catalogue. The controller implements it; the video background finds it by its type name.
#include <string>

namespace tavo {

struct VideoZoom {
    float MinZoom = 0;
    float MaxZoom = 0;
    bool ZoomDependencyOnWidth = false;
    float RawImageWidth = 0;
    float RawImageHeight = 0;
};

class VideoControls {
  public:
    virtual ~VideoControls() = default;

    virtual void show_video_loading(bool shown) = 0;
    // The parent of the three mode buttons.
    virtual void show_video_buttons(bool shown) = 0;
    // The fit button alone of the three (fit mode is on; the next press fills).
    virtual void show_fit_button() = 0;
    // The parent and all three buttons.
    virtual void hide_video_buttons() = 0;
    virtual VideoZoom video_zoom() const = 0;
    virtual void set_video_zoom(const VideoZoom& zoom) = 0;
    virtual void start_seek_bar(float seconds) = 0;
    virtual void build_video_effects(const std::string& size) = 0;

    // The preview controller of the scenes, or null without one.
    static VideoControls* find();
};

}  // namespace tavo
