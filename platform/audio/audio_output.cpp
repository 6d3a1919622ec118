/*
 * Pulls blocks out of the mixer in real time, on SDL's callback thread when a device opens and
 * otherwise on a thread that keeps the block pace and discards the sound. Both paths end in the
 * private mix, which counts frames, stamps the time and notes late blocks. Those counters are
 * atomics, so played_seconds can build a clock from them on another thread without a lock.
 */
#include "platform/audio/audio_output.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <span>

namespace tavo::audio {

namespace {

std::int64_t steady_nanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

AudioOutput::AudioOutput(Mixer& mixer, Log log, int block_frames)
    : mixer_(mixer),
      block_frames_(std::clamp(block_frames, 64, 16384)),
      opened_at_(steady_nanoseconds()) {
    const auto run_without_device = [&](const std::string& reason) {
        if (log) {
            log("audio output unavailable, running silent: " + reason);
        }
        silent_clock_ = std::jthread([this](std::stop_token stop) { run_silent(stop); });
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        run_without_device(SDL_GetError());
        return;
    }
    subsystem_ = true;
    SDL_AudioSpec wanted{};
    wanted.freq = mixer.format().sample_rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(mixer.format().channels);
    // The constructor's clamp to 64..16384 keeps this within 16 bits.
    wanted.samples = static_cast<Uint16>(block_frames_);
    wanted.callback = &AudioOutput::pull;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        // Copied first, because quitting the subsystem can replace SDL's message.
        const std::string reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        run_without_device(reason);
        return;
    }
    if (const char* name = SDL_GetCurrentAudioDriver()) {
        driver_ = name;
    }
    // SDL opens a device paused, so the callback first runs here, once driver_ is set.
    SDL_PauseAudioDevice(device_, 0);
}

AudioOutput::~AudioOutput() {
    if (silent_clock_.joinable()) {
        silent_clock_.request_stop();
        silent_clock_.join();
    }
    if (device_ != 0) {
        // Returns once the callback thread has stopped.
        SDL_CloseAudioDevice(device_);
    }
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioOutput::set_paused(bool paused) {
    paused_.store(paused);
    if (device_ != 0) {
        SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    }
}

void AudioOutput::pull(void* self, unsigned char* stream, int bytes) {
    auto* output = static_cast<AudioOutput*>(self);
    output->mix(std::span<float>(reinterpret_cast<float*>(stream),
                                 static_cast<std::size_t>(bytes) / sizeof(float)));
}

void AudioOutput::mix(std::span<float> block) {
    const std::int64_t started = steady_nanoseconds();
    mixer_.mix(block);
    const auto frames = static_cast<std::int64_t>(block.size()) / mixer_.format().channels;
    const std::int64_t took = steady_nanoseconds() - started;
    // Both sides are multiplied out to stay in integers: 1024 frames at 48000 Hz last 21.33 ms, so
    // a block that took 22 ms counts.
    if (took * mixer_.format().sample_rate > frames * 1'000'000'000) {
        ++underruns_;
    }
    last_block_at_.store(started);
    frames_played_.fetch_add(frames);
}

double AudioOutput::played_seconds() const {
    const double rate = mixer_.format().sample_rate;
    const double block = block_frames_ / rate;
    const std::int64_t at = last_block_at_.load();
    if (at == 0) {
        return static_cast<double>(steady_nanoseconds() - opened_at_) / 1e9;  // none asked yet
    }
    // What was handed over less the block still playing, then that block as it plays; a
    // device that stops asking (stalled, paused) leaves the clock to the steady clock.
    const double since = static_cast<double>(steady_nanoseconds() - at) / 1e9;
    // With 1024-frame blocks at 48000 Hz, ten blocks make 213.3 ms, less one block 192 ms. 5 ms
    // after the last request this gives 197 ms; it holds at 213.3 ms if the next is late, and from
    // 85.3 ms on the full time since is added.
    const double played = static_cast<double>(frames_played_.load()) / rate - block;
    return played + (since < 4 * block ? std::min(since, block) : since);
}

void AudioOutput::run_silent(std::stop_token stop) {
    std::vector<float> block(static_cast<std::size_t>(block_frames_) * mixer_.format().channels);
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(block_frames_) /
                                      mixer_.format().sample_rate));
    auto next = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
        // Each deadline builds on the previous one, so mixing time adds no drift, and late blocks
        // run back to back until caught up. Deadlines also advance while paused, so resuming
        // causes no burst.
        next += period;
        if (!paused_.load()) {
            mix(block);
        }
        std::this_thread::sleep_until(next);
    }
}

}  // namespace tavo::audio
