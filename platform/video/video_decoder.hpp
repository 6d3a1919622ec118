#pragma once
// Frames of a video file, in presentation order, as upright premultiplied ARGB32 pictures.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/pixel_image.hpp"

namespace tavo {

struct DecodedFrame {
    std::shared_ptr<const PixelImage> image;
    std::int64_t time_ms = 0;      // presentation time from the start of the video
    std::int64_t duration_ms = 0;  // how long it stays on screen (at least 1)
};

// Reads one file's best video stream. Not thread-safe: one thread uses it at a time.
// The constructor throws std::runtime_error with a readable message for a missing file, a file
// that is not media, one without a video stream or with a codec that cannot be decoded.
class VideoDecoder {
  public:
    explicit VideoDecoder(const std::string& path);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Size of the frames as they come out, after the rotation was applied.
    int width() const;
    int height() const;
    // Clockwise turn (0, 90, 180 or 270) applied so that the frames show upright.
    int rotation_degrees() const;
    std::int64_t duration_ms() const;
    std::string codec_name() const;
    // Frames larger than width x height (upright) come out scaled down to fit it, keeping their
    // shape; their logical size stays the video's. 0 x 0 (the default) keeps every frame whole.
    void set_size_limit(int width, int height);

    // The next frame, or nothing at the end of the stream. A damaged packet is skipped; a read
    // failure (a truncated file) ends the stream.
    std::optional<DecodedFrame> next_frame();

    // After this, next_frame returns the frame on screen at time_ms, then the ones after it.
    void seek(std::int64_t time_ms);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tavo
