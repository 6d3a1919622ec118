#pragma once
// The playback controller over the video player, in the preview and in the export scene: opens
// the file, keeps playback inside the trim window [videoStartTime, videoEndTime) (milliseconds)
// and hands the decoded frame to the pictures that show it.
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/movie/video_player.hpp"
#include "platform/visuals/assets.hpp"

namespace tavo {

class VCR : public Behaviour<VCR> {
  public:
    static constexpr std::string_view type_name = "VCR";
    static inline Ref<VCR> instance;

    Ref<VideoPlayer> _mediaPlayer;
    Ref<VideoPlayer> _loadingPlayer;  // always the same player as _mediaPlayer
    int _location = VideoPlayer::absolute_path;
    std::string path;
    float videoEndTime = 0;
    float videoStartTime = 0;
    // The player's widgets the scenes rely on: whether a file starts when opened, and whether
    // the video's own sound is heard (the song is the sound; the video stays muted).
    bool autoStartToggle = true;
    bool muteToggle = true;

    // The export scene's own use of the first frame: its pictures take the frame and its
    // assembly starts. Set by the export scene on its controller.
    std::function<void(Texture2D* frame)> first_frame_in_export;
    // ... and its end, when the video cannot be played: the reason.
    std::function<void(const std::string& reason)> failure_in_export;

    static void describe(Describer<VCR>& d);
    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    void getvideopath(const std::string& vidPath);
    void OnVideoSeekSlider();
    void OnPlayButton();
    void OnPauseButton();
    void OnVideoEvent(VideoEvent event);

  private:
    VideoPlayer* player() const;
    void subscribe(VideoPlayer* to);
    void unsubscribe();
    // Refuses a window the video cannot play: a start past its end.
    bool check_window(VideoPlayer& player);
    void fail(const std::string& reason);
    VideoPlayer* subscribed_ = nullptr;
    Ref<VideoPlayer> subscribed_ref_;
    int subscription_ = -1;
    bool waiting_for_first_frame_ = false;
};

}  // namespace tavo
