#pragma once
// A recording of the scene: every frame (at most the recorder's frame rate) the given cameras are
// drawn again at the recorder's size and committed with the recording clock's time; an audio
// player's output goes in with them. The engine's fixed-step clock is the recording clock when it
// runs fixed step; otherwise a real-time clock that can be paused.
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/record/mp4_recorder.hpp"
#include "platform/record/recording_clock.hpp"
#include "platform/sound/sound.hpp"
#include "platform/visuals/camera.hpp"
#include "platform/visuals/scene_renderer.hpp"

namespace tavo {

class CameraRecording {
  public:
    // `on_complete` is called on the main thread once the file is finished (or has failed).
    CameraRecording(Engine& engine, SceneRenderer& renderer, Mp4RecorderSettings settings,
                    std::vector<Ref<Camera>> cameras, Mp4Recorder::CompletionCallback on_complete);
    ~CameraRecording();
    CameraRecording(const CameraRecording&) = delete;
    CameraRecording& operator=(const CameraRecording&) = delete;

    // Taps the player: the recording gets exactly the samples it puts out.
    void attach_audio(AudioSource& source);
    // Stops taking the player's samples; the frames go on.
    void finish_audio();
    void pause();
    void resume();
    bool paused() const { return paused_; }
    // Stops taking frames and finishes the file in the background.
    void finish();
    // Stops taking frames and removes what was written: no file is made. The completion
    // reports a failure before this returns.
    void abandon();
    bool finished() const { return finishing_; }
    std::int64_t frames_committed() const { return recorder_->frames_committed(); }
    std::int64_t timestamp_ns() const { return clock_->timestamp_ns(); }
    const Mp4RecorderSettings& settings() const { return settings_; }

  private:
    class Tap;
    void commit_frame();

    Engine& engine_;
    SceneRenderer& renderer_;
    Mp4RecorderSettings settings_;
    std::vector<Ref<Camera>> cameras_;
    std::unique_ptr<RecordingClock> clock_;
    ManualClock* manual_clock_ = nullptr;
    RealTimeClock* real_clock_ = nullptr;
    std::unique_ptr<Mp4Recorder> recorder_;
    std::shared_ptr<Tap> tap_;
    std::shared_ptr<audio::Voice> tapped_;
    int frame_hook_ = 0;
    int poll_hook_ = 0;
    bool paused_ = false;
    bool finishing_ = false;
    std::int64_t next_frame_ns_ = 0;  // clock time the next frame is due
};

}  // namespace tavo
