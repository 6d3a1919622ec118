#pragma once
// The parts of one recording as the recorder holds them: the platform recording (encoder,
// clock, camera and audio inputs in one), and views on its clock and inputs so that each can be
// paused, disposed or attached on its own. Shown in data by what they are, never read from it.
#include <memory>
#include <string>

#include "platform/capture/camera_recording.hpp"
#include "platform/core/reflection.hpp"

namespace tavo {

// The encoder of the current recording; null when none runs.
struct VideoRecorderHandle {
    std::shared_ptr<CameraRecording> recording;
    explicit operator bool() const { return recording != nullptr; }
};

// The clock whose timestamps the frames and samples carry; pausing stops it.
struct RecordingClockHandle {
    std::shared_ptr<CameraRecording> recording;
    bool paused = false;
    explicit operator bool() const { return recording != nullptr; }
};

// The frame source bound to the recorder, the clock and the main camera.
struct CameraInputHandle {
    std::shared_ptr<CameraRecording> recording;
    explicit operator bool() const { return recording != nullptr; }
};

// The sample source bound to the recorder, the clock and the song player.
struct AudioInputHandle {
    std::shared_ptr<CameraRecording> recording;
    explicit operator bool() const { return recording != nullptr; }
};

template <class H, const char* Label>
struct RecorderPartCodec {
    static Json write(const H& value, const WriteContext&) {
        return value ? Json(std::string(Label)) : Json(nullptr);
    }
    static void read(H& target, const Json& json, ReadContext&) {
        if (!json.is_null()) {
            throw FieldError("a recording part cannot be given in data");
        }
        target = H{};
    }
};

inline constexpr char video_recorder_label[] = "MP4Recorder";
inline constexpr char clock_label[] = "RealtimeClock";
inline constexpr char camera_input_label[] = "CameraInput";
inline constexpr char audio_input_label[] = "AudioInput";

template <>
struct FieldCodec<VideoRecorderHandle>
    : RecorderPartCodec<VideoRecorderHandle, video_recorder_label> {};
template <>
struct FieldCodec<RecordingClockHandle> : RecorderPartCodec<RecordingClockHandle, clock_label> {};
template <>
struct FieldCodec<CameraInputHandle> : RecorderPartCodec<CameraInputHandle, camera_input_label> {};
template <>
struct FieldCodec<AudioInputHandle> : RecorderPartCodec<AudioInputHandle, audio_input_label> {};

}  // namespace tavo
