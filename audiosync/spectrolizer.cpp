#include "audiosync/spectrolizer.hpp"

#include "platform/core/game_object.hpp"
#include "platform/sound/sound.hpp"

namespace tavo {

void Spectrolizer::describe(Describer<Spectrolizer>& d) {
    d.shared_field("spectrumValue", &shared_value_)
        .field("m_audioSpectrum", &Spectrolizer::m_audioSpectrum)
        .field("speed", &Spectrolizer::speed);
}

void Spectrolizer::Start() {
    m_audioSpectrum.assign(band_count, 0.0f);
}

void Spectrolizer::Update() {
    auto* player = get_component<AudioSource>();
    if (!player) {
        return;
    }
    if (m_audioSpectrum.size() != band_count) {
        m_audioSpectrum.assign(band_count, 0.0f);
    }
    player->GetSpectrumData(m_audioSpectrum, 0, audio::SpectrumWindow::hamming);
    if (!m_audioSpectrum.empty()) {
        shared_value_ = m_audioSpectrum[0] * speed;
    }
}

void AddInSpectrolizer::describe(Describer<AddInSpectrolizer>& d) {
    d.field("speed", &AddInSpectrolizer::speed);
}

void AddInSpectrolizer::Start() {
    Spectrolizer* analyser = game_object().add_component<Spectrolizer>();
    analyser->speed = speed;
}

}  // namespace tavo
