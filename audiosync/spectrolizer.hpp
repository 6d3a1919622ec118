#pragma once
// The spectrum analyser on the object that plays the song: every frame it turns the lowest
// band of what that player puts out into the one shared spectrum value the synchronizers read.
// A template's analyser sits on the template, which has no player of its own; it listens to
// the player of the scene that is playing (the song of the preview or of the export).
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"

namespace tavo {

class AudioSource;

class Spectrolizer : public Behaviour<Spectrolizer> {
  public:
    static constexpr std::string_view type_name = "AudioSynchronizer.Spectrolizer";
    static constexpr std::size_t band_count = 128;

    // One value for the whole process; never reset, so it outlives scenes and analysers.
    static float spectrumValue() { return shared_value_; }
    static void spectrumValue(float value) { shared_value_ = value; }

    std::vector<float> m_audioSpectrum;  // allocated on the first frame
    float speed = 0;                     // gain on the lowest band

    static void describe(Describer<Spectrolizer>& d);
    void Start() override;
    void Update() override;

  private:
    static inline float shared_value_ = 0;
    // Its own object's player, else a playing player of its scene (kept while it plays).
    AudioSource* player();
    Ref<AudioSource> heard_;
};

// A template's way to put an analyser on its own song object.
class AddInSpectrolizer : public Behaviour<AddInSpectrolizer> {
  public:
    static constexpr std::string_view type_name = "Cadrel.AddInSpectrolizer";

    float speed = 0;

    static void describe(Describer<AddInSpectrolizer>& d);
    void Start() override;
};

}  // namespace tavo
