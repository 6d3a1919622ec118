#include "platform/audio/audio_output.hpp"

#include <SDL.h>

#include <span>

namespace tavo::audio {

AudioOutput::AudioOutput(Mixer& mixer, Log log, int block_frames) : mixer_(mixer) {
    const auto report = [&log](const std::string& text) {
        if (log) {
            log(text);
        }
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        report(std::string("audio output unavailable, running silent: ") + SDL_GetError());
        return;
    }
    subsystem_ = true;
    SDL_AudioSpec wanted{};
    wanted.freq = mixer.format().sample_rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(mixer.format().channels);
    wanted.samples = static_cast<Uint16>(block_frames);
    wanted.callback = &AudioOutput::pull;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        report(std::string("audio output unavailable, running silent: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        return;
    }
    if (const char* name = SDL_GetCurrentAudioDriver()) {
        driver_ = name;
    }
    SDL_PauseAudioDevice(device_, 0);
}

AudioOutput::~AudioOutput() {
    if (device_ != 0) {
        // Returns once the callback thread has stopped.
        SDL_CloseAudioDevice(device_);
    }
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioOutput::set_paused(bool paused) {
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

}  // namespace tavo::audio
