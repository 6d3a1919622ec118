#pragma once
// Writes committed frames and float samples into an MP4 file: H.264 (libx264, yuv420p) and AAC,
// moov atom at the front. The file grows under a temporary name beside the output path and is
// renamed when complete, so the output path never holds half a file; the temporary file is held
// (FileHold) while it grows, so no sweep of stale files takes it.
//
// Encoding runs on worker threads behind bounded queues: pictures (conversion and x264) on one,
// sound (AAC) on another, so the picture encoder never waits for the sound. commit_frame and
// commit_audio wait when their queue is full, so memory stays flat however long the recording.
// The completion callback runs on the caller's thread, inside poll(), wait() or the destructor.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/pixel_image.hpp"
#include "platform/files/stale_files.hpp"

namespace tavo {

struct Mp4RecorderSettings {
    int width = 0;
    int height = 0;
    int frame_rate = 30;
    std::int64_t bit_rate = 0;  // video, bits per second
    double key_frame_interval_seconds = 3;
    int audio_sample_rate = 0;  // 0 and 0: no audio track
    int channel_count = 0;
    std::string output_path;
    // Frames waiting for the encoder (each width x height x 4 bytes).
    std::size_t queue_frames = 3;
    std::function<void(const std::string&)> log;
};

struct RecordingResult {
    bool success = false;
    std::string path;   // the final path on success
    std::string error;  // why it failed otherwise
    // How long the picture encoder ran, and how much of it it spent waiting for a frame.
    double encoder_seconds = 0;
    double encoder_wait_seconds = 0;
};

class Mp4Recorder {
  public:
    using CompletionCallback = std::function<void(const RecordingResult&)>;

    // Opens the encoders and the temporary file at once. A failure (bad settings, a folder that
    // cannot be written) does not throw: failed() tells, commits are refused and the callback
    // is told of the failure.
    Mp4Recorder(Mp4RecorderSettings settings, CompletionCallback on_complete);
    Mp4Recorder(int width, int height, int frame_rate, std::int64_t bit_rate,
                double key_frame_interval_seconds, int audio_sample_rate, int channel_count,
                std::string output_path, CompletionCallback on_complete);
    // Finishes the file if finish() was not called, waits for the worker and delivers the
    // completion.
    ~Mp4Recorder();
    Mp4Recorder(const Mp4Recorder&) = delete;
    Mp4Recorder& operator=(const Mp4Recorder&) = delete;

    // A frame of exactly width x height, stamped in nanoseconds of the recording clock. The
    // picture is shared, not copied: the caller must not change it afterwards. False when the
    // frame is refused (wrong size, recording failed or finished).
    bool commit_frame(std::shared_ptr<const PixelImage> frame, std::int64_t timestamp_ns);
    // The same from a raw premultiplied ARGB32 buffer (rows stride_pixels apart), copied.
    bool commit_frame(const std::uint32_t* pixels, std::size_t stride_pixels,
                      std::int64_t timestamp_ns);
    // Interleaved samples, channel_count per frame; timestamp_ns is the time of the first one.
    // Samples continue the track; a jump in time of more than 50 ms is filled with silence, and
    // samples stamped more than 50 ms before the track's end (the clock was paused while the
    // source played on) are left out.
    bool commit_audio(const float* interleaved, std::size_t sample_frames,
                      std::int64_t timestamp_ns);

    // No more input: the worker flushes the encoders, completes and renames the file.
    void finish();
    // No more input and no file: what was written is removed, never renamed into place, and
    // the completion reports the recording as failed. Returns once the file is gone.
    void abandon();
    // Delivers the completion if it is ready; true once it has been delivered.
    bool poll();
    // Blocks until the file is complete (or failed) and delivers the completion.
    void wait();

    bool failed() const;
    std::string error() const;
    std::int64_t frames_committed() const;
    const std::string& temporary_path() const { return temporary_path_; }

    // The x264 settings of every recording (the benchmark gives the same to the command line).
    static constexpr const char* video_preset = "superfast";
    static constexpr int video_lookahead_frames = 0;

  private:
    struct Encoder;
    struct Task {
        std::shared_ptr<const PixelImage> frame;
        std::vector<float> samples;
        std::int64_t timestamp_ns = 0;
    };

    bool push(Task task, bool is_frame);
    void work();
    void work_on_sound();
    // Takes the next task of `queue`; false once it is empty and no more is coming.
    bool take(std::deque<Task>& queue, Task& task);
    void fail(const std::string& message);

    Mp4RecorderSettings settings_;
    CompletionCallback on_complete_;
    std::string temporary_path_;
    FileHold temporary_hold_;
    std::unique_ptr<Encoder> encoder_;
    std::thread worker_;
    std::thread sound_worker_;

    mutable std::mutex mutex_;
    std::condition_variable queue_changed_;
    std::deque<Task> queue_;        // frames
    std::deque<Task> sound_queue_;  // samples
    std::size_t queued_frames_ = 0;
    std::size_t queued_samples_ = 0;
    std::int64_t frames_committed_ = 0;
    bool finishing_ = false;
    bool failed_ = false;
    std::string error_;
    bool result_ready_ = false;
    bool result_delivered_ = false;
    std::int64_t encoder_wait_ns_ = 0;  // the picture worker's time waiting for a frame
    RecordingResult result_;
};

}  // namespace tavo
