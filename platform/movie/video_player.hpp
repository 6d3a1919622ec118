#pragma once
// The video player component over the decoder, paced by the engine's real clock, and the
// display that shows its frame in a UI rectangle with one of three scale modes.
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/video/scale_mode.hpp"
#include "platform/video/video_playback.hpp"
#include "platform/visuals/assets.hpp"
#include "platform/visuals/scene_renderer.hpp"

namespace tavo {

class VideoPlayer : public Behaviour<VideoPlayer> {
  public:
    static constexpr std::string_view type_name = "VideoPlayer";
    // How a path is found: as given, or under the app's persistent data folder.
    enum Location { absolute_path = 0, relative_to_data_folder = 1 };

    std::string path;
    bool autoStart = true;
    bool loop = false;
    bool mute = false;
    int location = absolute_path;

    static void describe(Describer<VideoPlayer>& d);
    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    // Opens a file; false (and the reason logged) when it cannot be played.
    bool OpenMedia(int file_location, const std::string& file, bool auto_start);
    // Why the last OpenMedia failed; empty after a success.
    const std::string& OpenError() const { return open_error_; }
    // The opened file ended before a single frame could be decoded.
    bool EndedWithoutFrames() const { return playback_->ended_without_frames(); }
    void CloseMedia();
    void Play();
    void Pause();
    void Seek(std::int64_t milliseconds);
    // Takes the frame of the current time at once, not with the next Update (after a seek that
    // must show in this very frame).
    void ShowNow();
    // Loops [start, end) without a stall at the wrap (see VideoPlayback::set_loop_window).
    void SetLoopWindow(std::int64_t start_ms, std::int64_t end_ms);
    // Frames decoded no larger than this (upright pixels), from the next OpenMedia: a video
    // drawn small costs less to convert and to draw. 0 x 0 keeps them whole.
    void SetSizeLimit(int width, int height);
    void ClearLoopWindow();
    std::int64_t GetCurrentTimeMs() const;
    std::int64_t GetDurationMs() const;
    bool IsPlaying() const;
    int Width() const;
    int Height() const;
    // The current frame as a texture; absent until the first frame.
    Texture2D* texture() const { return texture_.get(); }

    int subscribe(VideoPlayback::EventHandler handler) {
        return playback_->subscribe(std::move(handler));
    }
    void unsubscribe(int id) { playback_->unsubscribe(id); }

  private:
    void refresh_texture();
    std::unique_ptr<VideoPlayback> playback_;
    std::unique_ptr<Texture2D> texture_;
    std::shared_ptr<const PixelImage> shown_;
    std::string open_error_;
};

class VideoDisplay : public Behaviour<VideoDisplay>, public UIDrawable {
  public:
    static constexpr std::string_view type_name = "VideoDisplay";

    Ref<VideoPlayer> player;
    int scaleMode = static_cast<int>(ScaleMode::ScaleToFit);
    Color color{1, 1, 1, 1};

    static void describe(Describer<VideoDisplay>& d);
    void draw(const render::Affine2D& element_to_pixels, const render::Rectangle& local,
              render::DrawList& list) const override;
};

}  // namespace tavo
