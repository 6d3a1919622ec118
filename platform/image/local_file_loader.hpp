#pragma once
// Reads pictures and sounds from "file://" addresses on a small pool of worker threads. The
// engine's frame tasks poll the returned requests once a frame; decoding never blocks them.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "platform/core/pixel_image.hpp"
#include "platform/image/photo.hpp"

namespace tavo {

// A handle on one load, cheap to copy; every copy sees the same state. Poll done(); once it is
// true, either error() is set or the result is there. Safe to poll from any thread.
class LocalFileRequest {
  public:
    LocalFileRequest() = default;

    bool valid() const { return state_ != nullptr; }
    const std::string& address() const;
    bool done() const;
    // Done and failed; error() says why.
    bool failed() const;
    // Empty while pending and after success.
    std::string error() const;
    // The decoded picture (picture requests) or sound (sound requests); null until done and
    // on failure.
    std::shared_ptr<const PixelImage> picture() const;
    std::shared_ptr<const audio::AudioClip> sound() const;
    // How a picture request decodes its file.
    const image::PhotoOptions& picture_options() const;

  private:
    friend class LocalFileLoader;
    struct State;
    explicit LocalFileRequest(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

class LocalFileLoader {
  public:
    struct Settings {
        int workers = 2;
        audio::AudioFormat sound_format{};  // the mixer's format
    };

    explicit LocalFileLoader(Settings settings);
    LocalFileLoader() : LocalFileLoader(Settings{}) {}
    // Finishes the loads already running, fails the queued ones ("the loader closed"), and
    // joins every worker.
    ~LocalFileLoader();
    LocalFileLoader(const LocalFileLoader&) = delete;
    LocalFileLoader& operator=(const LocalFileLoader&) = delete;

    // `address` is "file://" followed by the path as it is (no percent decoding). Anything
    // else fails the request at once.
    LocalFileRequest load_picture(const std::string& address,
                                  const image::PhotoOptions& options = {});
    // A sound keeps only `span` of its file (the whole file by default).
    LocalFileRequest load_sound(const std::string& address, audio::AudioSpan span = {});

    // Requests queued or running.
    std::size_t pending() const;

  private:
    LocalFileRequest submit(const std::string& address,
                            std::function<void(LocalFileRequest::State&, const std::string&)> work);
    void run_worker();

    Settings settings_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    struct Queued {
        std::shared_ptr<LocalFileRequest::State> state;
        std::function<void(LocalFileRequest::State&, const std::string&)> work;
    };
    std::deque<Queued> queue_;
    std::size_t running_ = 0;
    bool closing_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace tavo
