/*
 * Runs a video decoder as an engine component and draws its frames in the UI. Awake creates the
 * playback object that the other methods use without a check, so it has to run before them. Each
 * Update advances playback and then puts a new frame, if there is one, into a single long-lived
 * texture; playback events trigger the same refresh. The display reads that texture when it draws
 * and keeps no frame of its own.
 */
#include "platform/movie/video_player.hpp"

#include <filesystem>

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/files/data_folder.hpp"

namespace tavo {

void VideoPlayer::describe(Describer<VideoPlayer>& d) {
    d.TAVO_FIELD(path).TAVO_FIELD(autoStart).TAVO_FIELD(loop).TAVO_FIELD(mute).TAVO_FIELD(location);
}

void VideoPlayer::Awake() {
    VideoPlaybackOptions options;
    // A fixed-step clock outruns the decoder: each step waits for its frame, so exports keep
    // the video in step with everything else.
    options.wait_for_frames = engine().options().clock == Clock::fixed_step;
    options.log = [](const std::string& line) { log(line); };
    playback_ = std::make_unique<VideoPlayback>(options);
    // Subscribed first, so that the frame's texture exists when the others hear of it.
    playback_->subscribe([this](VideoEvent) { refresh_texture(); });
    // Opening comes last, since it needs the playback object and may already cause events.
    if (!path.empty()) {
        OpenMedia(location, path, autoStart);
    }
}

void VideoPlayer::OnDestroy() {
    // The playback object is null if the component goes away before Awake has run.
    if (playback_) {
        playback_->close();
    }
}

void VideoPlayer::Update() {
    // Copied on each update, so a change to the loop field takes effect while the video plays.
    playback_->set_loop(loop);
    // Unscaled time keeps the video at its own pace when game time is slowed or paused.
    playback_->advance(engine().time().unscaled_delta_time);
    refresh_texture();
}

void VideoPlayer::refresh_texture() {
    std::shared_ptr<const PixelImage> frame = playback_->current_frame();
    // Frames are compared by pointer. Holding the last one in shown_ keeps its memory from being
    // reused, so an equal pointer really means the same frame.
    if (!frame || frame == shown_) {
        return;
    }
    shown_ = frame;
    auto picture = std::make_shared<const render::Texture>(frame, true);  // video is opaque
    if (texture_) {
        // Only the inner texture is replaced: the Texture2D that callers got from texture() stays
        // the same object from frame to frame.
        texture_->texture = std::move(picture);
    } else {
        texture_ = std::make_unique<Texture2D>(std::move(picture));
        texture_->changes_every_frame = true;
        texture_->set_name(game_object().name() + " frame");
    }
}

// Records the file in the component's fields, resolves it against the data folder when asked, and
// opens it. Without a data folder service the path is used as given.
bool VideoPlayer::OpenMedia(int file_location, const std::string& file, bool auto_start) {
    path = file;
    location = file_location;
    std::string full = file;
    if (file_location == relative_to_data_folder) {
        if (const DataFolder* folder = engine().service<DataFolder>()) {
            full = (folder->root() / file).string();
        }
    }
    // Forgets the last frame, so the new file's first one counts as new. The texture keeps the old
    // picture until that frame arrives.
    shown_.reset();
    std::string error = playback_->open(full, auto_start);
    // An empty string means success, so this also clears the error of an earlier attempt.
    open_error_ = error;
    if (!error.empty()) {
        log("Video cannot be opened: " + error);
        return false;
    }
    // Applied here too, so the setting holds before the first Update after opening.
    playback_->set_loop(loop);
    playback_->poll();
    return true;
}

void VideoPlayer::CloseMedia() {
    playback_->close();
    // Lets go of the frame reference, but texture_ is kept, so the last picture can still be drawn
    // after closing.
    shown_.reset();
}

void VideoPlayer::Play() {
    playback_->play();
}

void VideoPlayer::Pause() {
    playback_->pause();
}

void VideoPlayer::Seek(std::int64_t milliseconds) {
    playback_->seek(milliseconds);
}

void VideoPlayer::ShowNow() {
    // A step of zero picks up the frame due now without moving the clock.
    playback_->advance(0);
    refresh_texture();
}

void VideoPlayer::SetLoopWindow(std::int64_t start_ms, std::int64_t end_ms) {
    playback_->set_loop_window(start_ms, end_ms);
}

void VideoPlayer::SetSizeLimit(int width, int height) {
    playback_->set_size_limit(width, height);
}

void VideoPlayer::ClearLoopWindow() {
    playback_->clear_loop_window();
}

std::int64_t VideoPlayer::GetCurrentTimeMs() const {
    return playback_->current_time_ms();
}

std::int64_t VideoPlayer::GetDurationMs() const {
    return playback_->duration_ms();
}

bool VideoPlayer::IsPlaying() const {
    return playback_->is_playing();
}

int VideoPlayer::Width() const {
    return playback_->width();
}

int VideoPlayer::Height() const {
    return playback_->height();
}

void VideoDisplay::describe(Describer<VideoDisplay>& d) {
    d.TAVO_FIELD(player).TAVO_FIELD(scaleMode).TAVO_FIELD(color);
}

void VideoDisplay::draw(const render::Affine2D& element_to_pixels, const render::Rectangle& local,
                        render::DrawList& list) const {
    const VideoPlayer* source = player.get();
    const Texture2D* frame = source ? source->texture() : nullptr;
    // Nothing is drawn without a player, before its first frame, or for an empty picture.
    if (!frame || !frame->texture || frame->texture->empty()) {
        return;
    }
    // The mode is a plain number field, so values outside the three modes are pulled to the
    // nearest: -1 becomes 0 and 7 becomes 2.
    auto mode = static_cast<ScaleMode>(std::clamp(scaleMode, 0, 2));
    DisplayRect drawn = drawn_rect(mode, frame->texture->width(), frame->texture->height(),
                                   {local.x, local.y, local.width, local.height});
    render::Picture picture{frame->texture,
                            {},
                            {static_cast<float>(drawn.x), static_cast<float>(drawn.y),
                             static_cast<float>(drawn.width), static_cast<float>(drawn.height)},
                            {color.r, color.g, color.b, color.a}};
    // Has to be set before the picture is moved into the list on the next line.
    picture.scale_once = false;  // a new frame every time
    render::DrawItem& item = list.add(std::move(picture), element_to_pixels);
    // Cropping: nothing outside the display's own rectangle.
    item.clip = render::bounding_box(element_to_pixels, local);
}

}  // namespace tavo
