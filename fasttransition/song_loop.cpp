/*
 * Restarts a song over a span by counting frame time. The playing flag and position belong to the
 * caller, so a temporary SongLoop can be made for each call.
 */
#include "fasttransition/song_loop.hpp"

namespace tavo {

void SongLoop::play(const Ref<AudioSource>& player, float start) {
    try {
        AudioSource& song = *player;
        song.Stop();
        song.game_object().set_active(true);
        song.set_time(start);
        song.mute = false;
        song.Play();
        playing_ = true;
        position_ = start;
    } catch (const std::exception&) {
        // Errors are ignored.
    }
}

void SongLoop::stop(const Ref<AudioSource>& player) {
    try {
        player->Stop();
    } catch (const std::exception&) {
    }
}

bool SongLoop::run_out(float end, float step) {
    if (!playing_) {
        return false;
    }
    // From 10 to an end of 12 in steps of 0.5, the fifth call returns true.
    if (position_ >= end) {
        playing_ = false;
        return true;
    }
    position_ += step;
    return false;
}

}  // namespace tavo
