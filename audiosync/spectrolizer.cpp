/*
 * Turns the sound of one audio source into a single process-wide number. On each frame the
 * analyser settles on a source, fills its bands from it and stores the lowest band times its gain
 * in the shared value; with no source to hear, that value keeps what was last written. The add-in
 * puts an analyser on its own object at start and hands over its gain.
 */
#include "audiosync/spectrolizer.hpp"

#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"
#include "platform/sound/sound.hpp"

namespace tavo {

void Spectrolizer::describe(Describer<Spectrolizer>& d) {
    d.shared_field("spectrumValue", &shared_value_).TAVO_FIELD(m_audioSpectrum).TAVO_FIELD(speed);
}

void Spectrolizer::Start() {
    m_audioSpectrum.assign(band_count, 0.0f);
}

AudioSource* Spectrolizer::player() {
    if (auto* own = get_component<AudioSource>()) {
        return own;
    }
    if (AudioSource* kept = heard_.get(); kept && kept->isPlaying()) {
        return kept;
    }
    heard_.reset();
    Scene* scene = game_object().scene();
    if (!scene) {
        return nullptr;
    }
    // The stack pops the last root first, and later the last child first, which decides the source
    // heard when several are playing.
    std::vector<GameObject*> stack;
    for (const auto& root : scene->roots()) {
        stack.push_back(root.get());
    }
    while (!stack.empty()) {
        GameObject* object = stack.back();
        stack.pop_back();
        if (auto* each = object->get_component<AudioSource>(); each && each->isPlaying()) {
            heard_ = each;
            return each;
        }
        for (const auto& child : object->children()) {
            stack.push_back(child.get());
        }
    }
    return nullptr;
}

void Spectrolizer::Update() {
    AudioSource* player = this->player();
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
    d.TAVO_FIELD(speed);
}

void AddInSpectrolizer::Start() {
    Spectrolizer* analyser = game_object().add_component<Spectrolizer>();
    analyser->speed = speed;
}

}  // namespace tavo
