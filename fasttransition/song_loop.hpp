#pragma once
// The fast transition's song, looping over its span in the preview and in the export alike: it
// restarts at the span's start whenever the frame time counted since reaches the span's end.
#include "platform/sound/sound.hpp"

namespace tavo {

class SongLoop {
  public:
    SongLoop(bool& playing, float& position) : playing_(playing), position_(position) {}

    // Stops the player, shows and unmutes it and plays from `start`; errors are ignored.
    void play(const Ref<AudioSource>& player, float start);
    static void stop(const Ref<AudioSource>& player);
    // One frame of `step` seconds: true when the song is due to start again.
    bool run_out(float end, float step);

  private:
    bool& playing_;
    float& position_;
};

}  // namespace tavo
