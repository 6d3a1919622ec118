/*
 * Turns the shared spectrum value into beats. OnUpdate keeps this frame's value and the last one,
 * compares both with the threshold, and calls OnBeat on a crossing; it has to run once per frame
 * for the pair to be neighbours.
 */
#include "audiosync/sound_syncer.hpp"

#include "audiosync/spectrolizer.hpp"

namespace tavo {

void SoundSyncer::describe(Describer<SoundSyncer>& d) {
    d.TAVO_FIELD(Beats, "beat threshold: a beat fires when the spectrum value crosses it upward",
                 {0, 20})
        .TAVO_FIELD(timeStep, "seconds after a beat before another crossing counts")
        .TAVO_FIELD(timeToBeat, "seconds the beat move takes")
        .TAVO_FIELD(restSmoothTime, "rate, per second, of the easing back to rest between beats")
        .TAVO_FIELD(m_previousAudioValue, "run-time: the spectrum value of the previous frame")
        .TAVO_FIELD(m_audioValue, "run-time: the spectrum value of this frame")
        .TAVO_FIELD(m_timer, "run-time: seconds since the last beat")
        .TAVO_FIELD(m_isBeat, "run-time: true from a beat until its move has finished");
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
    // Saved before the new value is read, or no crossing could be seen.
    m_previousAudioValue = m_audioValue;
    m_audioValue = Spectrolizer::spectrumValue();
    // A fall through the threshold counts as well as a rise: with Beats at 10, both 12 to 9 and 9
    // to 12 fire.
    if (m_previousAudioValue > Beats && m_audioValue <= Beats && m_timer > timeStep) {
        OnBeat();
    }
    if (m_previousAudioValue <= Beats && m_audioValue > Beats && m_timer > timeStep) {
        OnBeat();
    }
    // Added after the checks, so a beat's own frame already counts toward timeStep.
    m_timer += frame_time();
}

}  // namespace tavo
