#pragma once
// The preview's song: loaded through the local-file loader, trimmed to its start and end, its
// choice recorded in the state record and the loader's user data, and played.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/sound/sound.hpp"
#include "template/loader_peers.hpp"

namespace tavo {

class SelectMusic : public Behaviour<SelectMusic>, public LoaderSong {
  public:
    static constexpr std::string_view type_name = "Tavo.SelectMusic";
    static inline Ref<SelectMusic> instance;

    Ref<AudioClip> _myClip;
    Ref<AudioClip> _myClipDefault;
    Ref<AudioSource> _AudioSource;
    bool isSoundPlaying = false;
    float CurrentSoundTime = 0;
    float _ClipLength = 0;
    bool isSoundLoaded = false;
    float n_StartTime = 0;
    float n_EndTime = 0;
    bool TimeFound = false;

    static void describe(Describer<SelectMusic>& d);
    void Awake() override;
    void Start() override;
    void Update() override;

    // Host message: the user picked a song ("path" or "path?start?end", seconds).
    void GetSelectedMusicPath(const std::string& musicPath);
    // Loads a song payload; plays it once loaded when `isSoundPlayable`. False (logged, the
    // loading panel hidden) when the payload is refused.
    bool LoadMySound(const std::string& _Path, bool isSoundPlayable) override;
    // Restarts the song at the start time.
    void PlaySound() override;

    // True while no song from the device is chosen: the template's own song plays.
    bool uses_template_song() const override;
    // Makes `clip` the song, from `start` to `end` seconds (the whole song when the span is not
    // inside it), in the player and the state record; with `restart` the preview starts over
    // on it (song, seek bar and photo transitions).
    void use_template_song(AudioClip& clip, bool restart, std::optional<float> start = {},
                           std::optional<float> end = {}) override;

    AudioSource* song_player() override { return _AudioSource.get(); }
    AudioClip* default_song() override { return _myClipDefault.get(); }
    AudioClip* chosen_song() override { return _myClip.get(); }
    float song_length() const override { return _ClipLength; }
    bool song_loaded() const override { return isSoundLoaded; }
    void set_song_loaded(bool loaded) override { isSoundLoaded = loaded; }
    void stop_loading() override { stop_task("LoadSound"); }

  private:
    Task load_song(std::string path, bool playable);
};

// Persistent: handles the host's answer once it has put the sound into an exported video.
class AddAudioLoding : public Behaviour<AddAudioLoding> {
  public:
    static constexpr std::string_view type_name = "AddAudioLoding";
    static inline Ref<AddAudioLoding> instance;

    static void describe(Describer<AddAudioLoding>& d);
    void Awake() override;
    void OnDestroy() override;

    void addAudioSuccess(const std::string& ignored);
    // The host could not finish the exported video: the export ends without one.
    void addAudioFail(const std::string& ignored);

  private:
    Task return_to_preview();
    Task give_up_export();
};

// The song last read from a file. The export scene plays it after the preview scene is gone,
// so the engine keeps it until the next song replaces it; and why the last one that could not
// be read was refused, for the export to say.
class LoadedSong {
  public:
    static LoadedSong& of(Engine& engine);
    AudioClip* replace(std::unique_ptr<AudioClip> clip) {
        clip_ = std::move(clip);
        refused_path_.clear();
        refusal_.clear();
        return clip_.get();
    }
    AudioClip* current() const { return clip_.get(); }
    void refuse(std::string path, std::string reason) {
        refused_path_ = std::move(path);
        refusal_ = std::move(reason);
    }
    // Why the song at `path` could not be read (the loader's message, naming the file); empty
    // unless it is the last song refused.
    std::string refusal(const std::string& path) const {
        return path == refused_path_ ? refusal_ : std::string();
    }

  private:
    std::unique_ptr<AudioClip> clip_;
    std::string refused_path_;
    std::string refusal_;
};

}  // namespace tavo
