#include "export/replay_cam.hpp"

namespace tavo {

void ReplayCam::describe(Describer<ReplayCam>& d) {
    using R = ReplayCam;
    d.field("videoWidth", &R::videoWidth)
        .field("videoHeight", &R::videoHeight)
        .field("microphoneSource", &R::microphoneSource)
        .field("recordMicrophone", &R::recordMicrophone)
        .field("videoRecorder", &R::videoRecorder)
        .field("Clock", &R::Clock)
        .field("cameraInput", &R::cameraInput)
        .field("audioInput", &R::audioInput)
        .field("CurrentFileName", &R::CurrentFileName)
        .field("IsRecording", &R::IsRecording)
        .field("IswRecordableInOldPlugin", &R::IswRecordableInOldPlugin)
        .field("CurrentSoundTime", &R::CurrentSoundTime)
        .field("isSoundPlaying", &R::isSoundPlaying)
        .field("isPaused", &R::isPaused)
        .method("PauseRecording", &R::PauseRecording)
        .method("ResumeRecording", &R::ResumeRecording);
}

void ReplayCam::Awake() {}
void ReplayCam::Start() {}
void ReplayCam::Update() {}
void ReplayCam::OnDestroy() {}
void ReplayCam::StartRecording(const std::string&, const std::string&) {}
void ReplayCam::StopRecording(const std::string&, const std::string&, const std::string&) {}
void ReplayCam::PauseRecording(const std::string&) {}
void ReplayCam::ResumeRecording(const std::string&) {}
void ReplayCam::OnReplay(const std::string&) {}
void ReplayCam::OnApplicationFocus(bool) {}
void ReplayCam::OnApplicationPause(bool) {}
std::optional<ReplayCam::Size> ReplayCam::recording_size(std::string_view, int) {
    return {};
}
std::int64_t ReplayCam::bit_rate(int, bool) {
    return base_bit_rate;
}
std::string ReplayCam::file_name_for(const std::tm&) {
    return {};
}
std::string ReplayCam::free_file_name(const std::filesystem::path&, const std::string& name) {
    return name;
}
std::filesystem::path ReplayCam::persistent_data_folder() {
    return {};
}
void ReplayCam::start_song() {}
Camera* ReplayCam::main_camera() const {
    return nullptr;
}
void ReplayCam::attach_camera_input() {}
void ReplayCam::on_recording_complete(const RecordingResult&) {}
void ReplayCam::call_host(const std::string&, const std::vector<std::string>&) {}

}  // namespace tavo
