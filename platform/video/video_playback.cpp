/*
 * Plays a video against a clock that advance() moves, while a second thread decodes frames ahead
 * into a short queue. The caller's thread owns the clock, the current frame and the pending
 * events; the queue, the requests and the done flags pass between both threads under mutex_. Seeks
 * are requests that the decoding thread carries out, and a generation number sorts out frames
 * decoded before them. For a looping span a second decoder, the spare, holds the span's first
 * frames ready, so that a wrap swaps decoders instead of waiting for a seek.
 */
#include "platform/video/video_playback.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

namespace tavo {
namespace {

// Frame times are whole milliseconds, rounded (33, 67, 100 for 30 fps), while the clock steps
// exactly (33.33, 66.67): a frame up to half a millisecond ahead of the clock is due, or a
// 30 fps video would show every third frame twice and skip the next.
constexpr double time_tolerance_ms = 0.5;

}  // namespace

VideoPlayback::VideoPlayback(VideoPlaybackOptions options) : options_(std::move(options)) {
    // With room for 0 frames decode_loop would never decode anything.
    options_.queue_frames = std::max<std::size_t>(1, options_.queue_frames);
}

VideoPlayback::~VideoPlayback() {
    close();
}

std::string VideoPlayback::open(const std::string& path, bool auto_start) {
    // Joins the old thread before its fields are set up anew, and leaves the playback closed if
    // opening fails. The loop span and the handlers stay.
    close();
    try {
        decoder_ = std::make_unique<VideoDecoder>(path);
    } catch (const std::exception& error) {
        return error.what();
    }
    decoder_->set_size_limit(limit_width_, limit_height_);
    path_ = path;
    width_ = decoder_->width();
    height_ = decoder_->height();
    duration_ = decoder_->duration_ms();
    open_ = true;
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        seek_request_.reset();
        decoder_done_ = false;
        lap_done_ = false;
        stop_ = false;
        spare_frames_.clear();
        spare_at_ = -1;
        spare_ready_ = false;
        spare_failed_ = false;
        swap_request_ = false;
        ++generation_;
    }
    thread_ = std::thread([this] { decode_loop(); });
    pending_events_.push_back(VideoEvent::ReadyToPlay);
    if (auto_start) {
        play();
    }
    return {};
}

void VideoPlayback::close() {
    if (thread_.joinable()) {
        {
            // Set under the mutex, so the thread cannot miss the wake-up between testing stop_ and
            // starting to wait. The decoders go only after the join, as the thread uses them
            // without the lock.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        decoder_wake_.notify_all();
        thread_.join();
    }
    decoder_.reset();
    spare_.reset();
    open_ = false;
    width_ = height_ = 0;
    duration_ = 0;
    std::vector<std::string> logs;
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        spare_frames_.clear();
        spare_at_ = -1;
        spare_ready_ = false;
        logs.swap(thread_logs_);
    }
    for (const std::string& line : logs) {
        log(line);
    }
    playing_ = false;
    time_ms_ = 0;
    current_ = {};
    shown_since_seek_ = false;
    first_frame_sent_ = false;
    pending_events_.clear();
}

void VideoPlayback::decode_loop() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // A swap comes before a seek: a seek asked for after a wrap is meant for the decoder the
        // wrap brings in. The spare comes last, once the queue is full or has nothing more to get.
        if (swap_request_) {
            // The spare already stands after the frames it handed over: it plays on from
            // there, and the old decoder becomes the spare, to be sought back to the start.
            swap_request_ = false;
            std::swap(decoder_, spare_);
            spare_at_ = -1;
            continue;
        }
        if (seek_request_) {
            const std::int64_t target = *seek_request_;
            seek_request_.reset();
            lock.unlock();
            decoder_->seek(target);
            lock.lock();
            continue;
        }
        if (!decoder_done_ && !lap_done_ && queue_.size() < options_.queue_frames) {
            decode_one(lock);
        } else if (spare_wanted()) {
            prepare_spare(lock);
        } else {
            decoder_wake_.wait(lock);
        }
    }
}

void VideoPlayback::decode_one(std::unique_lock<std::mutex>& lock) {
    const std::uint64_t generation = generation_;
    lock.unlock();
    std::optional<DecodedFrame> frame;
    std::string failure;
    try {
        frame = decoder_->next_frame();
    } catch (const std::exception& error) {
        // The frame stays empty, so below an error counts as the end of the stream.
        failure = error.what();
    }
    lock.lock();
    if (!failure.empty()) {
        thread_logs_.push_back(failure);
    }
    if (generation != generation_ || seek_request_ || swap_request_) {
        return;  // decoded before a seek: not wanted any more
    }
    if (!frame) {
        decoder_done_ = true;
    } else if (window_ && window_->end_ms > window_->start_ms &&
               frame->time_ms >= window_->end_ms) {
        lap_done_ = true;  // past the span: the next frames come from its start
    } else {
        queue_.push_back(std::move(*frame));
    }
    // Also wakes the waiter when no frame came, so that it sees the done flags.
    frames_ready_.notify_all();
}

bool VideoPlayback::spare_wanted() const {
    return window_ && !spare_failed_ && !spare_ready_;
}

// Decodes one frame per call, so decode_loop can refill the main queue in between. The first call
// for a span seeks and notes the place in spare_at_; later ones carry on from there. With
// queue_frames at 3, the third frame sets spare_ready_.
void VideoPlayback::prepare_spare(std::unique_lock<std::mutex>& lock) {
    const std::uint64_t window_generation = window_generation_;
    const std::int64_t start = window_->start_ms;
    const bool seek_first = spare_at_ != start;
    lock.unlock();
    std::optional<DecodedFrame> frame;
    std::string failure;
    try {
        if (!spare_) {
            spare_ = std::make_unique<VideoDecoder>(path_);
            spare_->set_size_limit(limit_width_, limit_height_);
        }
        if (seek_first) {
            spare_->seek(start);
        }
        frame = spare_->next_frame();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    lock.lock();
    if (!failure.empty()) {
        // Without a spare the span still loops, through a plain seek at each wrap.
        thread_logs_.push_back("video: the loop's start cannot be prepared: " + failure);
        spare_failed_ = true;
        return;
    }
    if (window_generation != window_generation_) {
        return;  // the span changed meanwhile
    }
    if (seek_first) {
        spare_frames_.clear();
        spare_at_ = start;
    }
    if (frame) {
        spare_frames_.push_back(std::move(*frame));
    }
    if (!frame || spare_frames_.size() >= options_.queue_frames) {
        // A stream that ends early is ready with fewer frames; with none at all it counts as
        // failed, which stops spare_wanted from asking again for this span.
        spare_ready_ = !spare_frames_.empty();
        spare_failed_ = spare_frames_.empty();
    }
}

void VideoPlayback::play() {
    if (!open_ || playing_) {
        return;
    }
    bool at_end = false;
    {
        std::lock_guard lock(mutex_);
        // A video paused during its last frame goes on from there. If that frame starts at 960 and
        // lasts 40, play starts over once the clock is at 999.5 or later.
        at_end = decoder_done_ && queue_.empty() && shown_since_seek_ &&
                 time_ms_ + time_tolerance_ms >=
                     static_cast<double>(current_.time_ms + current_.duration_ms);
    }
    if (at_end) {
        restart_from(0);  // play after the end starts again from the beginning
    }
    playing_ = true;
    pending_events_.push_back(VideoEvent::Started);
}

void VideoPlayback::pause() {
    playing_ = false;
}

void VideoPlayback::seek(std::int64_t time_ms) {
    if (!open_) {
        return;
    }
    time_ms = std::max<std::int64_t>(0, time_ms);
    if (duration_ > 0) {
        time_ms = std::min(time_ms, duration_);
    }
    if (window_ && time_ms == window_->start_ms) {
        wrap_to_window_start();
        return;
    }
    restart_from(time_ms);
}

// Only leaves a request for the decoding thread. The clock jumps at once, while the old frame
// stays current until take_frames gets a new one. In a video of 5000 ms a seek to 5000 sets the
// clock there but decodes from 4999.
void VideoPlayback::restart_from(std::int64_t time_ms) {
    // At the very end the last frame is the one to show.
    const std::int64_t decode_from = duration_ > 0 ? std::min(time_ms, duration_ - 1) : time_ms;
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        seek_request_ = decode_from;
        decoder_done_ = false;
        lap_done_ = false;
        ++generation_;
    }
    decoder_wake_.notify_all();
    time_ms_ = static_cast<double>(time_ms);
    shown_since_seek_ = false;
}

void VideoPlayback::set_loop_window(std::int64_t start_ms, std::int64_t end_ms) {
    start_ms = std::max<std::int64_t>(0, start_ms);
    if (duration_ > 0) {
        start_ms = std::min(start_ms, std::max<std::int64_t>(0, duration_ - 1));
    }
    if (window_ && window_->start_ms == start_ms && window_->end_ms == end_ms) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        window_ = Window{start_ms, end_ms};
        // Tells a prepare_spare now running without the lock that its frame belongs to the old
        // span. The -1 in spare_at_ equals no start, so the next call seeks.
        ++window_generation_;
        spare_frames_.clear();
        spare_at_ = -1;
        spare_ready_ = false;
        spare_failed_ = false;
        lap_done_ = false;
    }
    decoder_wake_.notify_all();
}

void VideoPlayback::clear_loop_window() {
    {
        std::lock_guard lock(mutex_);
        window_.reset();
        ++window_generation_;
        spare_frames_.clear();
        spare_ready_ = false;
        lap_done_ = false;
    }
    decoder_wake_.notify_all();
}

// Makes the spare's frames the queue and asks the thread to swap decoders, or falls back on a seek
// when they are not ready. The swap cannot meet a prepare_spare at work, as that runs only while
// spare_ready_ is false.
void VideoPlayback::wrap_to_window_start() {
    const std::int64_t start = window_->start_ms;
    bool prepared = false;
    {
        std::lock_guard lock(mutex_);
        if (spare_ready_ && spare_at_ == start) {
            queue_ = std::move(spare_frames_);
            spare_frames_.clear();
            spare_ready_ = false;
            swap_request_ = true;
            // A seek still waiting is older than this wrap and would move the new decoder away
            // from the frames just queued.
            seek_request_.reset();
            decoder_done_ = false;
            lap_done_ = false;
            ++generation_;
            prepared = true;
        }
    }
    if (!prepared) {
        restart_from(start);
        return;
    }
    decoder_wake_.notify_all();
    time_ms_ = static_cast<double>(start);
    shown_since_seek_ = false;
}

bool VideoPlayback::loop_start_ready() {
    std::lock_guard lock(mutex_);
    return window_ && spare_ready_ && spare_at_ == window_->start_ms;
}

bool VideoPlayback::ended_without_frames() {
    if (!open_ || first_frame_sent_ || shown_since_seek_) {
        return false;
    }
    std::lock_guard lock(mutex_);
    return decoder_done_ && queue_.empty();
}

std::int64_t VideoPlayback::current_time_ms() const {
    return open_ ? static_cast<std::int64_t>(std::llround(time_ms_)) : 0;
}

std::int64_t VideoPlayback::duration_ms() const {
    return duration_;
}

int VideoPlayback::width() const {
    return width_;
}

int VideoPlayback::height() const {
    return height_;
}

void VideoPlayback::advance(double real_seconds) {
    if (open_) {
        if (playing_ && real_seconds > 0) {
            time_ms_ += real_seconds * 1000.0;
        }
        if (playing_ && window_) {
            const double start = static_cast<double>(window_->start_ms);
            double end = window_->end_ms > window_->start_ms ? static_cast<double>(window_->end_ms)
                                                             : static_cast<double>(duration_);
            if (duration_ > 0) {
                end = std::min(end, static_cast<double>(duration_));
            }
            if (end > start && time_ms_ + time_tolerance_ms >= end) {
                // Keeps the loop in time when a step passes the end: in a span from 1000 to 3000,
                // 3010 becomes 1010 and 7500 becomes 1500. The tolerance can wrap just before the
                // end, where the negative rest counts as 0.
                const double overshoot = std::fmod(std::max(0.0, time_ms_ - end), end - start);
                wrap_to_window_start();
                time_ms_ = start + overshoot;
            }
        }
        // Runs while paused too, so a seek made during a pause still brings up its frame.
        take_frames();
        handle_end();
    }
    poll();
}

void VideoPlayback::take_frames() {
    const auto deadline = std::chrono::steady_clock::now() + options_.wait_limit;
    std::unique_lock lock(mutex_);
    while (true) {
        bool taken = false;
        // The first frame after a seek is taken whatever its time. After that each due frame
        // replaces the one before: with 33, 67, 100 and 133 queued and the clock at 100, the frame
        // at 100 is kept and 133 stays.
        while (!queue_.empty() &&
               (!shown_since_seek_ ||
                static_cast<double>(queue_.front().time_ms) <= time_ms_ + time_tolerance_ms)) {
            current_ = std::move(queue_.front());
            queue_.pop_front();
            shown_since_seek_ = true;
            taken = true;
        }
        if (taken) {
            decoder_wake_.notify_all();
        }
        // A frame left in the queue is not due yet, so the current one is right; with an empty
        // queue the current one must last beyond the clock.
        const bool covered =
            shown_since_seek_ &&
            (!queue_.empty() || static_cast<double>(current_.time_ms + current_.duration_ms) >
                                    time_ms_ + time_tolerance_ms);
        if (!options_.wait_for_frames || decoder_done_ || lap_done_ || covered) {
            break;
        }
        if (frames_ready_.wait_until(lock, deadline) == std::cv_status::timeout) {
            thread_logs_.push_back("video: the decoder fell behind; showing an older frame");
            break;
        }
    }
    if (shown_since_seek_ && !first_frame_sent_) {
        first_frame_sent_ = true;
        pending_events_.push_back(VideoEvent::FirstFrameReady);
    }
}

void VideoPlayback::handle_end() {
    bool drained = false;
    {
        std::lock_guard lock(mutex_);
        drained = decoder_done_ && queue_.empty();
    }
    if (!drained || !playing_ || window_) {
        return;  // a span that loops never finishes
    }
    // The last frame keeps its full duration: one at 960 lasting 40 ends at 1000, and the clock is
    // set to exactly that on finishing.
    const double end =
        shown_since_seek_ ? static_cast<double>(current_.time_ms + current_.duration_ms) : time_ms_;
    if (time_ms_ + time_tolerance_ms < end) {
        return;
    }
    if (loop_) {
        restart_from(0);
        take_frames();
        return;
    }
    playing_ = false;
    time_ms_ = end;
    pending_events_.push_back(VideoEvent::FinishedPlaying);
}

void VideoPlayback::log(const std::string& message) {
    if (options_.log) {
        options_.log(message);
    }
}

void VideoPlayback::poll() {
    std::vector<std::string> logs;
    {
        std::lock_guard lock(mutex_);
        logs.swap(thread_logs_);
    }
    for (const std::string& line : logs) {
        log(line);
    }
    // A handler may play, seek or unsubscribe; events it causes are delivered in the same poll.
    for (int round = 0; round < 8 && !pending_events_.empty(); ++round) {
        // Handlers add their events to the emptied list, for the next round. What is left after 8
        // rounds waits for the next poll, so handlers that keep causing events cannot hold the
        // caller here forever.
        std::vector<VideoEvent> events;
        events.swap(pending_events_);
        for (VideoEvent event : events) {
            std::vector<int> ids;
            for (const auto& [id, handler] : handlers_) {
                ids.push_back(id);
            }
            for (int id : ids) {
                // Looked up anew, as an earlier handler may have unsubscribed this one, and called
                // through a copy, as it may erase itself while it runs.
                auto found = handlers_.find(id);
                if (found != handlers_.end()) {
                    EventHandler handler = found->second;
                    handler(event);
                }
            }
        }
    }
}

int VideoPlayback::subscribe(EventHandler handler) {
    const int id = next_handler_id_++;
    handlers_[id] = std::move(handler);
    return id;
}

void VideoPlayback::unsubscribe(int id) {
    handlers_.erase(id);
}

}  // namespace tavo
