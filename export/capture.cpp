#include "export/capture.hpp"

namespace tavo {

void Capture::describe(Describer<Capture>& d) {
    using C = Capture;
    d.field("videoWidth", &C::videoWidth)
        .field("videoHeight", &C::videoHeight)
        .field("videoFrameRate", &C::videoFrameRate)
        .field("videoBitRate", &C::videoBitRate)
        .field("videoDir", &C::videoDir)
        .field("capturingObject", &C::capturingObject)
        .field("startTime", &C::startTime)
        .field("nextCaptureTime", &C::nextCaptureTime)
        .field("isRunning", &C::isRunning)
        .field("playerActivityContext", &C::playerActivityContext)
        .field("videopath", &C::videopath)
        .field("videopathFinal", &C::videopathFinal);
}

void Capture::Awake() {}
void Capture::OnDestroy() {
    frame_hook_ = 0;
}
void Capture::StartCapturing(int, int, const std::string&, const std::string&) {}
void Capture::StopCapturing() {}
void Capture::OnPictureRendered(int) {}
Task Capture::hand_off_audio() {
    co_return;
}
void Capture::take_frame() {}

}  // namespace tavo
