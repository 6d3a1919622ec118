#pragma once
// The export's recorder: names the file, records in one of three modes chosen from the host's
// API level, starts and stops the recording and tells the host what to do with the file.
//   API >= 25  in-file audio: the MP4 recorder takes the main camera and the song's samples
//   API == 24  host capturer: `Capture` hands frames to the host, which adds the song later
//   API <  24  silent file: the MP4 recorder takes the main camera; the host adds the song
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/recorder_parts.hpp"
#include "platform/core/component.hpp"
#include "platform/files/unique_name.hpp"
#include "platform/sound/sound.hpp"
#include "platform/visuals/camera.hpp"

namespace tavo {

class ReplayCam : public Behaviour<ReplayCam> {
  public:
    static constexpr std::string_view type_name = "NorvikTavo.ReplayCam";
    static inline Ref<ReplayCam> instance;

    int videoWidth = 0;
    int videoHeight = 0;
    Ref<AudioSource> microphoneSource;
    bool recordMicrophone = false;
    VideoRecorderHandle videoRecorder;
    RecordingClockHandle Clock;
    CameraInputHandle cameraInput;
    AudioInputHandle audioInput;
    std::string CurrentFileName;
    bool IsRecording = false;
    bool IswRecordableInOldPlugin = false;
    float CurrentSoundTime = 0;
    bool isSoundPlaying = false;
    bool isPaused = false;

    // The base bit rate, and the rate used for a quality outside the table.
    static constexpr std::int64_t base_bit_rate = 5909760;
    static constexpr int frame_rate = 30;
    static constexpr int key_frame_interval = 3;

    static void describe(Describer<ReplayCam>& d);
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void StartRecording(const std::string& AudioPath, const std::string& videopath);
    void StopRecording(const std::string& audioPath, const std::string& videopath,
                       const std::string& fileName);
    // Host messages; the text is ignored.
    void PauseRecording(const std::string& nullParams);
    void ResumeRecording(const std::string& nullParams);
    // The file is complete: hands it to the host.
    void OnReplay(const std::string& path);
    // The app lost or regained focus, went to the background or came back.
    void OnApplicationFocus(bool hasFocus);
    void OnApplicationPause(bool pauseStatus);
    // The recording cannot be made: nothing reaches the host and the export ends, back in the
    // preview with the user told.
    void fail_export();

    // ---- tables and names (pure) ----
    struct Size {
        int width = 0;
        int height = 0;
    };
    // The recording size of a size code ("0".."3") and quality (720, 480, 360); nothing for
    // anything else.
    static std::optional<Size> recording_size(std::string_view size_code, int quality);
    // Bits per second by quality and device class.
    static std::int64_t bit_rate(int quality, bool gyroscope_or_shader_31);
    // "Tavo Music-ddMMyy-hhmmss.mp4" for that local time (12-hour clock).
    static std::string file_name_for(const std::tm& local_time);
    // How every recording's name begins.
    static constexpr std::string_view file_name_prefix = "Tavo Music-";
    // That name in `folder`, or, when a file of that name (or its recording in progress)
    // already exists there, the first free "Tavo Music-ddMMyy-hhmmss-N.mp4" from N = 2.
    static std::string free_file_name(const std::filesystem::path& folder, const std::string& name);
    // Where the recording is written: the app's persistent data folder.
    static std::filesystem::path persistent_data_folder();

    // The device facts the bit rate depends on (the desktop has neither by default).
    static inline bool device_has_gyroscope = false;
    static inline int device_shader_level = 30;

  private:
    void apply_size_table();
    // Reserves the recording's name in `folder` (free in the host's gallery too).
    NameReservation make_file_name(const std::filesystem::path& folder);
    // The host's folder for finished videos; empty when the host names none.
    static std::string camera_roll_folder();
    void start_song();
    void play_and_jump();
    Camera* main_camera() const;
    void on_recording_complete(const RecordingResult& result);
    void call_host(const std::string& method, const std::vector<std::string>& texts);
    void release_recording();

    bool size_applied_ = false;
    bool scene_ending_ = false;
    // Held from the start of a recording until its writer is done with the file.
    NameReservation file_name_;
};

}  // namespace tavo
