/*
 * Records a scene by hooking into the engine's frame: at the end of a frame commit_frame asks the
 * recording clock whether a picture is due, renders the cameras again and hands the image to the
 * recorder, while a tap passes on a player's samples. Both are stamped from the same clock, manual
 * under a fixed-step engine and real-time otherwise. The hooks and the tap point back into this
 * object and its recorder, so they have to be removed before the recorder goes.
 */
#include "platform/capture/camera_recording.hpp"

#include <cmath>

#include "platform/core/log.hpp"

namespace tavo {

// Hands a player's output to the recorder, stamped by sample count from the tap's start, so
// sound and pictures share one timeline whatever thread mixes.
class CameraRecording::Tap : public audio::AudioTap {
  public:
    Tap(Mp4Recorder& recorder, int sample_rate, std::int64_t start_ns)
        : recorder_(recorder), sample_rate_(sample_rate), start_ns_(start_ns) {}
    void receive(std::int64_t, std::span<const float> samples, int channels) override {
        // Samples that arrive during a pause are dropped and not counted, so the sound goes on
        // afterwards from the stamp where it stopped.
        if (paused.load()) {
            return;
        }
        // With 2 channels, 960 samples are 480 frames. The lower bound of 1 avoids a division by
        // zero.
        std::size_t frames = samples.size() / static_cast<std::size_t>(std::max(channels, 1));
        // Computed from the running total, so rounding does not add up: at 48000 Hz, 480 frames
        // received put the next block 10,000,000 ns after the start.
        std::int64_t at = start_ns_ + received_ * 1'000'000'000LL / sample_rate_;
        recorder_.commit_audio(samples.data(), frames, at);
        received_ += static_cast<std::int64_t>(frames);
    }
    std::atomic<bool> paused{false};

  private:
    Mp4Recorder& recorder_;
    int sample_rate_;
    std::int64_t start_ns_;
    std::int64_t received_ = 0;
};

CameraRecording::CameraRecording(Engine& engine, SceneRenderer& renderer,
                                 Mp4RecorderSettings settings, std::vector<Ref<Camera>> cameras,
                                 Mp4Recorder::CompletionCallback on_complete)
    : engine_(engine),
      renderer_(renderer),
      settings_(std::move(settings)),
      cameras_(std::move(cameras)) {
    if (engine_.options().clock == Clock::fixed_step) {
        // Length of one engine frame in nanoseconds: 60 frames per second give 16,666,667.
        auto step =
            static_cast<std::int64_t>(std::llround(1e9 / engine_.options().frames_per_second));
        auto manual = std::make_unique<ManualClock>(step);
        manual_clock_ = manual.get();
        clock_ = std::move(manual);
    } else {
        auto real = std::make_unique<RealTimeClock>();
        real_clock_ = real.get();
        clock_ = std::move(real);
    }
    // The default has to be in place before the recorder is built from these settings.
    if (!settings_.log) {
        settings_.log = [](const std::string& line) { log(line); };
    }
    recorder_ = std::make_unique<Mp4Recorder>(settings_, std::move(on_complete));
    frame_hook_ = engine_.add_frame_hook(FrameStage::end_of_frame, [this] { commit_frame(); });
    // Polling has its own hook, so it goes on while commit_frame is paused or finishing.
    poll_hook_ = engine_.add_frame_hook(FrameStage::render, [this] { recorder_->poll(); });
}

CameraRecording::~CameraRecording() {
    engine_.remove_frame_hook(frame_hook_);
    engine_.remove_frame_hook(poll_hook_);
    // The tap holds a plain reference to the recorder, so it must leave the voice before the
    // recorder is destroyed.
    if (tapped_ && tap_) {
        tapped_->detach_tap(tap_);
    }
    recorder_.reset();  // finishes the file and reports
}

void CameraRecording::attach_audio(AudioSource& source) {
    // The tap divides by the sample rate, so it is not created for a rate of zero or less.
    if (!source.voice() || settings_.audio_sample_rate <= 0) {
        return;
    }
    if (tapped_ && tap_) {
        tapped_->detach_tap(tap_);
    }
    // The tap starts at the clock's present time, so a player attached midway lines up with the
    // pictures.
    tap_ = std::make_shared<Tap>(*recorder_, settings_.audio_sample_rate, clock_->timestamp_ns());
    tapped_ = source.voice();
    tapped_->attach_tap(tap_);
}

void CameraRecording::finish_audio() {
    if (tapped_ && tap_) {
        tapped_->detach_tap(tap_);
    }
    tapped_.reset();
    tap_.reset();
}

void CameraRecording::commit_frame() {
    if (finishing_ || paused_) {
        return;
    }
    // At most the recording's frame rate: an engine drawing faster gives every n-th picture.
    const std::int64_t now = clock_->timestamp_ns();
    if (now < next_frame_ns_) {
        // A manual clock moves only when stepped, so a skipped frame must step it too or no later
        // frame would ever become due.
        if (manual_clock_) {
            manual_clock_->step();
        }
        return;
    }
    // 30 pictures per second give 33,333,333 ns. With a 60 fps engine the clock reads 0,
    // 16,666,667 and 33,333,334, so the first and third frames are taken and the second is
    // skipped.
    const std::int64_t interval = 1'000'000'000LL / std::max(settings_.frame_rate, 1);
    next_frame_ns_ += interval;
    if (next_frame_ns_ <= now) {
        next_frame_ns_ = now + interval;  // fell behind: no burst to catch up
    }
    std::vector<Camera*> cameras;
    for (const Ref<Camera>& camera : cameras_) {
        // References to cameras that no longer exist come back null and are left out.
        if (Camera* each = camera.get()) {
            cameras.push_back(each);
        }
    }
    std::shared_ptr<const PixelImage> frame =
        renderer_.render_cameras(cameras, settings_.width, settings_.height);
    // Without an image nothing is committed, but the clock below still moves on.
    if (frame) {
        recorder_->commit_frame(std::move(frame), now);
    }
    if (manual_clock_) {
        manual_clock_->step();
    }
}

void CameraRecording::pause() {
    // Under a manual clock this flag alone stops time, as commit_frame returns before stepping it.
    paused_ = true;
    if (real_clock_) {
        real_clock_->pause();
    }
    if (tap_) {
        tap_->paused = true;
    }
}

void CameraRecording::resume() {
    paused_ = false;
    if (real_clock_) {
        real_clock_->resume();
    }
    if (tap_) {
        tap_->paused = false;
    }
}

void CameraRecording::finish() {
    if (finishing_) {
        return;
    }
    finishing_ = true;
    // The tap goes first, so that no more samples are passed on once the recorder is told to
    // finish.
    if (tapped_ && tap_) {
        tapped_->detach_tap(tap_);
    }
    recorder_->finish();
}

void CameraRecording::abandon() {
    finishing_ = true;
    if (tapped_ && tap_) {
        tapped_->detach_tap(tap_);
    }
    recorder_->abandon();
}

}  // namespace tavo
