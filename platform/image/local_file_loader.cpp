/*
 * Runs file decoding on worker threads and lets callers poll for the outcome. submit() pairs a
 * shared State with a work function and queues both; run_worker() takes them in order, runs the
 * work unlocked and marks the State finished. The queue, the running count and the closing flag
 * are guarded by one mutex, while results pass to pollers through the atomic finished flag alone.
 * A State is shared between its job and its handles, so requests stay readable after the loader is
 * gone.
 */
#include "platform/image/local_file_loader.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string_view>

namespace tavo {

// Written by one worker, then published by `finished`; read by pollers after they see it.
struct LocalFileRequest::State {
    std::string address;
    std::atomic<bool> finished{false};
    std::string error;
    std::shared_ptr<const PixelImage> picture;
    image::PhotoOptions picture_options;  // how a picture request decodes
    std::shared_ptr<const audio::AudioClip> sound;

    // The reason must not be empty, because failed() recognises a failure by its text. It is
    // written before the release store, so a thread that sees finished also sees the text.
    void fail(std::string reason) {
        error = std::move(reason);
        finished.store(true, std::memory_order_release);
    }
};

namespace {
// address() returns a reference, so a default-made request needs a string that outlives the call.
const std::string no_address;
constexpr std::string_view scheme = "file://";
}  // namespace

const std::string& LocalFileRequest::address() const {
    return state_ ? state_->address : no_address;
}

bool LocalFileRequest::done() const {
    // The acquire pairs with the release stores in fail() and run_worker(). The other accessors
    // test done() before they touch the result fields, which a worker may still be writing.
    return state_ && state_->finished.load(std::memory_order_acquire);
}

bool LocalFileRequest::failed() const {
    return done() && !state_->error.empty();
}

std::string LocalFileRequest::error() const {
    return done() ? state_->error : std::string();
}

const image::PhotoOptions& LocalFileRequest::picture_options() const {
    // Needs a valid request, as state_ is not tested. It need not wait for done(): load_picture
    // sets the options before it returns the handle, and no worker touches them.
    return state_->picture_options;
}

std::shared_ptr<const PixelImage> LocalFileRequest::picture() const {
    return done() ? state_->picture : nullptr;
}

std::shared_ptr<const audio::AudioClip> LocalFileRequest::sound() const {
    return done() ? state_->sound : nullptr;
}

LocalFileLoader::LocalFileLoader(Settings settings) : settings_(settings) {
    // With no worker a queued request would never finish, so zero or a negative setting becomes
    // one.
    const int count = std::max(1, settings_.workers);
    workers_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        workers_.emplace_back([this] { run_worker(); });
    }
}

LocalFileLoader::~LocalFileLoader() {
    std::deque<Queued> abandoned;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        // Taken out under the lock, so no worker can start these jobs. They are failed below,
        // since their pollers would otherwise wait for ever.
        abandoned.swap(queue_);
    }
    wake_.notify_all();
    for (auto& queued : abandoned) {
        queued.state->fail("'" + queued.state->address + "': the loader closed before it ran");
    }
    for (auto& worker : workers_) {
        worker.join();
    }
}

LocalFileRequest LocalFileLoader::submit(
    const std::string& address,
    std::function<void(LocalFileRequest::State&, const std::string&)> work) {
    auto state = std::make_shared<LocalFileRequest::State>();
    state->address = address;
    // The scheme with no path after it is refused too. Such a request is done when it is returned
    // and never enters the queue or pending().
    if (!address.starts_with(scheme) || address.size() == scheme.size()) {
        state->fail("'" + address + "' is not a \"file://\" address");
        return LocalFileRequest(state);
    }
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({state, std::move(work)});
    }
    wake_.notify_one();
    return LocalFileRequest(state);
}

LocalFileRequest LocalFileLoader::load_picture(const std::string& address,
                                               const image::PhotoOptions& options) {
    // The options are captured by value, because the caller's object may be gone by the time a
    // worker runs this.
    LocalFileRequest request =
        submit(address, [options](LocalFileRequest::State& state, const std::string& path) {
            state.picture =
                std::make_shared<const PixelImage>(image::decode_photo_file(path, options));
        });
    request.state_->picture_options = options;
    return request;
}

LocalFileRequest LocalFileLoader::load_sound(const std::string& address, audio::AudioSpan span) {
    const audio::AudioFormat format = settings_.sound_format;
    return submit(address, [format, span](LocalFileRequest::State& state, const std::string& path) {
        state.sound = std::make_shared<const audio::AudioClip>(audio::AudioClip::decode_file(
            path, format, audio::AudioClip::longest_song_seconds, span));
    });
}

std::size_t LocalFileLoader::pending() const {
    std::lock_guard lock(mutex_);
    // A job moves from the queue to running_ under one lock, so it is never missed in between. It
    // may still be counted for a moment after its request reports done().
    return queue_.size() + running_;
}

void LocalFileLoader::run_worker() {
    for (;;) {
        Queued job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            // Closing wins over waiting work; a worker in the middle of a job gets here only after
            // finishing it.
            if (closing_) {
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
            ++running_;
        }
        LocalFileRequest::State& state = *job.state;
        try {
            job.work(state, state.address.substr(scheme.size()));
            state.finished.store(true, std::memory_order_release);
        } catch (const std::exception& error) {
            state.fail(error.what());
        } catch (...) {
            // An exception that left the thread function would end the whole program, so even
            // unknown types become a failed request.
            state.fail("'" + state.address + "': unknown failure while loading");
        }
        std::lock_guard lock(mutex_);
        --running_;
    }
}

}  // namespace tavo
