/*
 * Opens one video file at a time in the player that SelectVideo provides and keeps it running
 * inside its trim. The trim times and the player references must be set before getvideopath, which
 * subscribes to the player, opens the file, checks the trim and sets the loop window. The first
 * frame then arrives as an event and goes to SelectVideo in the preview or to a callback during an
 * export. Failures split the same way in fail, while Update watches for files without frames and
 * holds the loop.
 */
#include "videobackground/vcr.hpp"

#include <cmath>
#include <exception>

#include "app/export_controller.hpp"
#include "platform/core/log.hpp"
#include "videobackground/select_video.hpp"

namespace tavo {
namespace {

// Rounds to the nearest whole number, halves away from zero: 1499.5 becomes 1500.
std::int64_t milliseconds(float value) {
    return static_cast<std::int64_t>(std::llround(value));
}

// Without a state record this counts as the preview.
bool exporting() {
    ExportController* state = ExportController::instance.get();
    return state && state->IsExport;
}

}  // namespace

void VCR::describe(Describer<VCR>& d) {
    d.TAVO_FIELD(_mediaPlayer, "the playing video player")
        .TAVO_FIELD(_loadingPlayer, "the player that opens files (the same one)")
        .TAVO_FIELD(_location, "how the player resolves the path")
        .TAVO_FIELD(path, "file path last opened")
        .TAVO_FIELD(videoEndTime, "end of the video's trim, milliseconds")
        .TAVO_FIELD(videoStartTime, "start of the video's trim, milliseconds")
        .TAVO_FIELD(autoStartToggle,
                    "the auto-start toggle, whose state goes with each opened file")
        .TAVO_FIELD(muteToggle, "the mute toggle")
        .method("getvideopath", &VCR::getvideopath, "opens the video of that path in the player",
                "video path")
        .method("OnVideoSeekSlider", &VCR::OnVideoSeekSlider,
                "seeks the video to the seek slider's position")
        .method("OnPlayButton", &VCR::OnPlayButton, "plays the video")
        .method("OnPauseButton", &VCR::OnPauseButton, "pauses the video");
}

void VCR::Awake() {
    instance = this;
}

void VCR::OnDestroy() {
    // The player's callback holds a pointer to this object, so it must be removed before the
    // object goes.
    unsubscribe();
    if (instance.get() == this) {
        instance.reset();
    }
}

// Gives the playing player, but only while the loading one exists too; otherwise callers get null
// and do nothing.
VideoPlayer* VCR::player() const {
    VideoPlayer* playing = _mediaPlayer.get();
    return playing && _loadingPlayer.get() ? playing : nullptr;
}

void VCR::subscribe(VideoPlayer* to) {
    if (!to) {
        return;
    }
    subscription_ = to->subscribe([this](VideoEvent event) { OnVideoEvent(event); });
    // The raw pointer is kept to compare with the reference later, which shows whether the player
    // still exists.
    subscribed_ = to;
    subscribed_ref_ = to;
}

void VCR::unsubscribe() {
    // A destroyed player took its subscribers with it.
    if (subscription_ >= 0 && subscribed_ref_.get() == subscribed_) {
        subscribed_->unsubscribe(subscription_);
    }
    // -1 means no subscription, so calling this again does nothing.
    subscription_ = -1;
    subscribed_ = nullptr;
    subscribed_ref_.reset();
}

void VCR::getvideopath(const std::string& vidPath) {
    unsubscribe();
    path = vidPath;
    VideoPlayer* playing = _mediaPlayer.get();
    VideoPlayer* loading = _loadingPlayer.get();
    // Subscribed before the file is opened, so events raised during the opening are heard.
    subscribe(playing);
    if (loading && loading != playing) {
        subscribe(loading);
    }
    if (playing) {
        autoStartToggle = playing->autoStart;
    }
    if (!loading) {
        fail("no video player to open it with");
        return;
    }
    loading->path = vidPath;
    // An empty path closes the current media and is not reported as a failure.
    if (vidPath.empty()) {
        loading->CloseMedia();
        return;
    }
    waiting_for_first_frame_ = false;
    if (!loading->OpenMedia(_location, vidPath, autoStartToggle)) {
        fail(loading->OpenError());
        return;
    }
    // The length is known only after opening, so the trim is checked here. check_window has
    // already reported the reason, so only the closing is left.
    if (!check_window(*loading)) {
        loading->CloseMedia();
        return;
    }
    loading->SetLoopWindow(milliseconds(videoStartTime), milliseconds(videoEndTime));
    waiting_for_first_frame_ = true;
}

bool VCR::check_window(VideoPlayer& opened) {
    const std::int64_t duration = opened.GetDurationMs();
    if (duration <= 0) {
        fail("it is a still picture or has no length");
        return false;
    }
    // A start of 12000 in a video of 10000 ms is refused, and so is one of exactly 10000. The end
    // is not checked here.
    if (milliseconds(videoStartTime) >= duration) {
        fail("the start " + std::to_string(milliseconds(videoStartTime)) +
             " ms lies past the video's end (" + std::to_string(duration) + " ms)");
        return false;
    }
    return true;
}

void VCR::fail(const std::string& reason) {
    // Cleared first, so Update does not report the same failure again on the next frame.
    waiting_for_first_frame_ = false;
    if (exporting() || !SelectVideo::instance) {
        log("Video Load Error === " + path + ": " + reason);
        if (failure_in_export) {
            failure_in_export(reason);
        }
        return;
    }
    SelectVideo::instance->VideoFailed(path, reason);
}

void VCR::OnVideoEvent(VideoEvent event) {
    VideoPlayer* playing = player();
    switch (event) {
        case VideoEvent::Started:
            if (playing) {
                playing->mute = muteToggle;
            }
            break;
        case VideoEvent::FirstFrameReady: {
            waiting_for_first_frame_ = false;
            Texture2D* frame = playing ? playing->texture() : nullptr;
            if (exporting()) {
                if (first_frame_in_export) {
                    first_frame_in_export(frame);
                }
            } else if (SelectVideo* selector = SelectVideo::instance.get()) {
                // Hidden boxes get the frame too, so a change of mode needs no reload. The
                // backdrop must have it before WaitForPrepareVideo, whose scale modes read the
                // size there.
                for (RawImage* picture :
                     {selector->VideoRendererBack.get(), selector->_SetOriginal.get(),
                      selector->_SetFitTOScale.get(), selector->_SetStretch.get()}) {
                    if (picture) {
                        picture->texture = Ref<Object>(frame);
                    }
                }
                selector->WaitForPrepareVideo();
            }
            // Runs for preview and export alike, so both begin at the trim's start.
            OnVideoSeekSlider();
            std::swap(_mediaPlayer, _loadingPlayer);  // one object: nothing changes
            break;
        }
        case VideoEvent::ReadyToPlay:
            log("Video ready to play === " + path);
            break;
        case VideoEvent::FinishedPlaying:
            log("Video finished playing === " + path);
            break;
    }
}

void VCR::Update() {
    VideoPlayer* playing = player();
    if (!playing) {
        return;
    }
    // The flag goes off with the first frame or a failure, so a video that has shown a picture is
    // not reported here.
    if (waiting_for_first_frame_ && playing->EndedWithoutFrames()) {
        fail("no frame of it can be decoded");
        return;
    }
    ExportController* state = ExportController::instance.get();
    if (!state || !state->IsSelectedVideo) {
        return;
    }
    try {
        // Set again on each update, so a changed trim takes effect without reopening the file.
        playing->SetLoopWindow(milliseconds(videoStartTime), milliseconds(videoEndTime));
        // Returns to the start once the end is reached: with an end of 5000, a position of 5010
        // triggers it. An end that is not after the start turns this check off.
        if (videoEndTime > videoStartTime &&
            static_cast<float>(playing->GetCurrentTimeMs()) >= videoEndTime) {
            OnVideoSeekSlider();
        }
    } catch (const std::exception& failure) {
        log(std::string("Video Trim Error === ") + failure.what());
    }
}

void VCR::OnVideoSeekSlider() {
    VideoPlayer* playing = player();
    if (!playing) {
        return;
    }
    try {
        // Seeks to the trim's start and plays, even if the video was paused.
        playing->Seek(milliseconds(videoStartTime));
        playing->Play();
    } catch (const std::exception& failure) {
        log(std::string("Video Seek Error === ") + failure.what());
    }
}

void VCR::OnPlayButton() {
    if (VideoPlayer* playing = player()) {
        playing->Play();
    }
}

void VCR::OnPauseButton() {
    if (VideoPlayer* playing = player()) {
        playing->Pause();
    }
}

}  // namespace tavo
