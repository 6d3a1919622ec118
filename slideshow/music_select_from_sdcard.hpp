#pragma once
// The slideshow's song: the theme's own music or one the user picked, loaded from the device,
// played between a start and an end in an endless loop counted on scaled frame time, and kept in
// the state record for the export.
#include <string>
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/core/task.hpp"
#include "platform/sound/sound.hpp"

namespace tavo {

class MusicSelectFromSDCard : public Behaviour<MusicSelectFromSDCard> {
  public:
    static constexpr std::string_view type_name = "Quillon.MusicSelectFromSDCard";
    static inline Ref<MusicSelectFromSDCard> instance;

    Ref<AudioSource> MovieMusicSource;
    Ref<AudioClip> MoviemusicClips;
    std::string moviemusicDir;
    bool isSoundPlaying = false;
    float CurrentSoundTime = 0;

    static void describe(Describer<MusicSelectFromSDCard>& d);
    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    // The theme's music (ShowToast.AudioPath), after a theme load.
    void LoadMovieMusic();
    // Host message: path?start?end of another song.
    void GetSelectedMusicPath(const std::string& musicPath);
    // Restarts the song at the trim start.
    void PlayAudio();

    // The slideshow's player, when there is one (each step that touches it is guarded).
    static AudioSource* player();

  private:
    Task load_theme_music(bool whole_song);
    Task load_chosen_music();
    // Decodes moviemusicDir (the span of the trim, or the whole file); null on failure, logged.
    Task read_song(bool whole_song, Ref<AudioClip>* clip);
};

}  // namespace tavo
