#include "audiosync/sound_syncer.hpp"

#include "audiosync/spectrolizer.hpp"

namespace tavo {

void SoundSyncer::describe(Describer<SoundSyncer>& d) {
    d.field("Beats", &SoundSyncer::Beats)
        .field("timeStep", &SoundSyncer::timeStep)
        .field("timeToBeat", &SoundSyncer::timeToBeat)
        .field("restSmoothTime", &SoundSyncer::restSmoothTime)
        .field("m_previousAudioValue", &SoundSyncer::m_previousAudioValue)
        .field("m_audioValue", &SoundSyncer::m_audioValue)
        .field("m_timer", &SoundSyncer::m_timer)
        .field("m_isBeat", &SoundSyncer::m_isBeat);
}

const TypeInfo& SoundSyncer::type() const {
    return component_type<SoundSyncer>();
}

void SoundSyncer::reset_settings() {
    Beats = 10;
    timeStep = 0.005f;
    timeToBeat = 0.025f;
    restSmoothTime = 7;
}

float SoundSyncer::frame_time() const {
    return engine().time().delta_time;
}

void SoundSyncer::OnBeat() {
    m_timer = 0;
    m_isBeat = true;
}

void SoundSyncer::OnUpdate() {
    m_previousAudioValue = m_audioValue;
    m_audioValue = Spectrolizer::spectrumValue();
    if (m_previousAudioValue > Beats && m_audioValue <= Beats && m_timer > timeStep) {
        OnBeat();
    }
    if (m_previousAudioValue <= Beats && m_audioValue > Beats && m_timer > timeStep) {
        OnBeat();
    }
    m_timer += frame_time();
}

}  // namespace tavo
