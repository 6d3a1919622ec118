#pragma once
// The desktop stand-in for the phone host: the Java classes the system calls
// (com.root.bridge.AndroidPluginClass and com/root/bridge/Capturing), a record of every call,
// the activity, a data folder and a gallery folder. It finishes exported videos as the phone
// does: the capturer really encodes the frames it is given; prepareSongForCreateVideo cuts the
// chosen song to its trimmed span, createVideo lays that under a silent recording and
// WithAudiocreateVideo takes a recording that has its sound; the finished video goes into the
// gallery under a name no other export holds, and the host answers with the host message
// addAudioSuccess naming the stored file (addAudioFail with the reason when it cannot). The
// recording it is handed is the host's from then on: stored in the gallery, or removed when the
// video cannot be finished. Its own temporary files (the prepared songs) are held while it needs
// them and removed at the latest with the host.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/bridge/java_bridge.hpp"
#include "platform/core/engine.hpp"
#include "platform/files/stale_files.hpp"

namespace tavo {

struct HostCall {
    std::uint64_t frame = 0;
    double time = 0;
    std::string name;
    std::vector<std::string> args;  // as texts, the activity left out
};

// A Java method of the host that the system calls.
struct HostCallInfo {
    std::string java_class;
    std::string name;  // as the host records the call
    std::string signature;
    std::string meaning;
};

class DesktopHost {
  public:
    static constexpr const char* plugin_class = "com.root.bridge.AndroidPluginClass";
    static constexpr const char* capturing_class = "com/root/bridge/Capturing";
    // The methods the host registers, which are every call the system makes of these classes.
    static std::vector<HostCallInfo> host_calls();

    struct Options {
        std::filesystem::path data_folder;
        std::filesystem::path gallery;
        // Where a template's own song ("<clip name>.mp3") is found when it is no file path;
        // else it is the audio clip of that name in a template archive the engine has open.
        std::vector<std::filesystem::path> song_folders = {};
    };

    DesktopHost(bridge::JavaBridge& bridge, Options options);
    // Waits for song preparations still running.
    ~DesktopHost();
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // The song the user chose in the host and its trim, seconds (end 0: to the song's end); an
    // empty path stands for the template's own song. The host lays this span under a silent
    // recording.
    void choose_song(const std::string& path, double start, double end);
    // One more folder where template songs are found by name.
    void add_song_folder(const std::filesystem::path& folder);
    // Sends a host message to the engine and notes what the host itself chose in it (the song
    // of GetSelectedMusicPath, "path" or "path?start?end").
    void send(Engine& engine, HostMessage message);
    void note_message(const HostMessage& message);

    // Host messages the host answers with when a video is finished.
    static constexpr const char* answer_object = "AddAudioLoding";

    // Called for every host call, on the thread that made it.
    std::function<void(const HostCall&)> on_call;
    // Called for every toast shown.
    std::function<void(const std::string& text)> on_toast;
    // Called with every answer as it is sent: addAudioSuccess carries the full path of the
    // video stored in the gallery, addAudioFail the reason it could not be made.
    std::function<void(const HostMessage&)> on_answer;

    std::vector<HostCall> calls() const;
    const Options& options() const { return options_; }

  private:
    struct SongChoice {
        std::string path;
        double start = 0;
        double end = 0;
    };
    struct HeldFile {
        std::filesystem::path path;
        FileHold hold;
    };
    // A song cut for a recording: the reason when it could not be, else held.
    struct PreparedSong {
        std::string error;
        FileHold hold;
    };

    void record(const std::string& name, std::vector<std::string> args);
    void register_plugin_class();
    void register_capturing_class();
    // The finishing calls, after they were recorded; on the caller's thread.
    void act(const std::string& name, const std::vector<std::string>& texts);
    void prepare_song(const std::vector<std::string>& texts);
    void create_video(const std::vector<std::string>& texts);
    void take_video_with_sound(const std::vector<std::string>& texts);
    // Writes the trimmed span of the song into `prepared`; throws when it cannot.
    void write_prepared_song(const std::string& song_path, const std::filesystem::path& prepared,
                             double length_hint) const;
    std::filesystem::path resolve_song(const std::string& song_path) const;
    // Writes a template's own song out of the engine's open archives next to the recording, for
    // resolve_song to find; on the main thread, where the archives live.
    void take_template_song(const std::string& song_path, const std::filesystem::path& folder,
                            const std::string& file_name);
    void drop_template_song(const std::string& song_path);
    static std::filesystem::path prepared_song_path(const std::filesystem::path& folder,
                                                    const std::string& file_name);
    // The path it stored the video under.
    std::filesystem::path store_in_gallery(const std::filesystem::path& recording,
                                           const std::string& file_name, bool with_song,
                                           const std::filesystem::path& prepared);
    void answer(const std::string& method, const std::string& text);
    void host_log(const std::string& line) const;

    bridge::JavaBridge& bridge_;
    Options options_;
    mutable std::mutex mutex_;
    std::vector<HostCall> calls_;
    std::optional<SongChoice> song_;
    std::map<std::string, std::string> capture_failures_;  // by recording path: why it failed
    mutable std::mutex prepare_mutex_;
    std::map<std::string, std::future<PreparedSong>> preparing_;  // by prepared path
    std::map<std::string, HeldFile> template_songs_;              // by song name: its copy
};

}  // namespace tavo
