#pragma once
// A video player core: a decode thread fills a small queue, the caller's clock picks the frame.
//
// Every method is called from one thread (the caller's, usually the engine's main thread). Time
// moves only by advance(real_seconds), so a fixed-step export keeps the video in step with its
// frames. Events are queued and handed to the subscribers inside poll() and advance(), on the
// caller's thread, never from the decode thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/pixel_image.hpp"
#include "platform/video/video_decoder.hpp"

namespace tavo {

enum class VideoEvent { ReadyToPlay, Started, FirstFrameReady, FinishedPlaying };

struct VideoPlaybackOptions {
    // Decoded frames held ahead of the clock (each is width x height x 4 bytes).
    std::size_t queue_frames = 4;
    // When set, advance() waits for the decode thread to deliver the frame of the new time, up
    // to wait_limit, so a fixed-step export never shows a stale frame. Off for live preview.
    bool wait_for_frames = false;
    std::chrono::milliseconds wait_limit{2000};
    // Decoding problems met on the decode thread; delivered on the caller's thread.
    std::function<void(const std::string&)> log;
};

class VideoPlayback {
  public:
    using EventHandler = std::function<void(VideoEvent)>;

    explicit VideoPlayback(VideoPlaybackOptions options = {});
    ~VideoPlayback();
    VideoPlayback(const VideoPlayback&) = delete;
    VideoPlayback& operator=(const VideoPlayback&) = delete;

    // Opens a file (closing the previous one). Returns an empty text on success, otherwise the
    // reason (missing file, not media, no video stream, unsupported codec); the player then
    // stays closed. ReadyToPlay follows on the next poll; with auto_start, playback starts.
    std::string open(const std::string& path, bool auto_start = false);
    // Stops and joins the decode thread; the current frame and the queued events are dropped,
    // log lines still waiting are delivered.
    void close();
    bool is_open() const { return open_; }

    void play();
    void pause();
    bool is_playing() const { return playing_; }
    // Jumps to time_ms (clamped to the video); the frame there is shown as soon as it is decoded.
    void seek(std::int64_t time_ms);
    void set_loop(bool loop) { loop_ = loop; }
    bool loop() const { return loop_; }
    // Plays [start_ms, end_ms) over and over: when the clock reaches the end it goes on at the
    // start, keeping the overshoot. A second decoder holds the first frames of the span ready
    // before the wrap, so the picture goes on without a stall. An end at or before the start
    // (or past the video) ends the span at the video's end; clear_loop_window() stops looping.
    void set_loop_window(std::int64_t start_ms, std::int64_t end_ms);
    // Frames made no larger than this (see VideoDecoder::set_size_limit), from the next open.
    void set_size_limit(int width, int height) {
        limit_width_ = width;
        limit_height_ = height;
    }
    void clear_loop_window();
    // The span's first frames are prepared: the next wrap goes on without a stall.
    bool loop_start_ready();

    std::int64_t current_time_ms() const;
    std::int64_t duration_ms() const;
    // Upright frame size (rotation applied); 0 when closed.
    int width() const;
    int height() const;
    // The picture on screen now; empty until the first frame is ready.
    std::shared_ptr<const PixelImage> current_frame() const { return current_.image; }
    // The stream ended before a single frame could be decoded (a damaged file).
    bool ended_without_frames();

    // Moves the clock by real_seconds if playing, takes the frame for the new time, handles the
    // end (loop back or FinishedPlaying) and delivers the queued events.
    void advance(double real_seconds);
    // Delivers queued events and log lines.
    void poll();

    int subscribe(EventHandler handler);
    void unsubscribe(int id);

  private:
    void decode_loop();
    void take_frames();
    void handle_end();
    void restart_from(std::int64_t time_ms);
    // At the span's end: the prepared frames of its start, or a plain seek when none are ready.
    void wrap_to_window_start();
    // Decode-thread steps: one frame of the playing decoder, or one step of preparing the spare.
    void decode_one(std::unique_lock<std::mutex>& lock);
    void prepare_spare(std::unique_lock<std::mutex>& lock);
    bool spare_wanted() const;
    void log(const std::string& message);

    VideoPlaybackOptions options_;
    std::unique_ptr<VideoDecoder> decoder_;  // after open, used by the decode thread only
    std::unique_ptr<VideoDecoder> spare_;    // the decode thread's, positioned at the span start
    std::string path_;
    int limit_width_ = 0;
    int limit_height_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::int64_t duration_ = 0;
    bool open_ = false;
    std::thread thread_;

    // Shared with the decode thread, under mutex_.
    std::mutex mutex_;
    std::condition_variable decoder_wake_;
    std::condition_variable frames_ready_;
    std::deque<DecodedFrame> queue_;
    std::optional<std::int64_t> seek_request_;
    std::uint64_t generation_ = 0;
    bool decoder_done_ = false;
    bool stop_ = false;
    struct Window {
        std::int64_t start_ms = 0;
        std::int64_t end_ms = 0;
    };
    std::optional<Window> window_;
    std::uint64_t window_generation_ = 0;
    bool lap_done_ = false;                  // the playing decoder reached the span's end
    std::deque<DecodedFrame> spare_frames_;  // the span's first frames, from the spare
    std::int64_t spare_at_ = -1;             // where the spare was sought to; -1: not yet
    bool spare_ready_ = false;
    bool spare_failed_ = false;
    bool swap_request_ = false;  // the spare takes over as the playing decoder
    std::vector<std::string> thread_logs_;

    // The caller's thread only.
    bool playing_ = false;
    bool loop_ = false;
    double time_ms_ = 0;
    DecodedFrame current_;
    bool shown_since_seek_ = false;
    bool first_frame_sent_ = false;
    std::vector<VideoEvent> pending_events_;
    std::map<int, EventHandler> handlers_;
    int next_handler_id_ = 1;
};

}  // namespace tavo
