#include "platform/audio/audio_output.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <span>

namespace tavo::audio {

AudioOutput::AudioOutput(Mixer& mixer, Log log, int block_frames)
    : mixer_(mixer), block_frames_(std::clamp(block_frames, 64, 16384)) {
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
    wanted.samples = static_cast<Uint16>(block_frames_);
    wanted.callback = &AudioOutput::pull;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        const std::string reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        run_without_device(reason);
        return;
    }
    if (const char* name = SDL_GetCurrentAudioDriver()) {
        driver_ = name;
    }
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
    const std::span<float> block(reinterpret_cast<float*>(stream),
                                 static_cast<std::size_t>(bytes) / sizeof(float));
    output->mixer_.mix(block);
}

void AudioOutput::run_silent(std::stop_token stop) {
    std::vector<float> block(static_cast<std::size_t>(block_frames_) * mixer_.format().channels);
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(block_frames_) /
                                      mixer_.format().sample_rate));
    auto next = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
        next += period;
        if (!paused_.load()) {
            mixer_.mix(block);
        }
        std::this_thread::sleep_until(next);
    }
}

}  // namespace tavo::audio
