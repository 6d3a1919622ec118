#include "export/capture_controller.hpp"

namespace tavo {

void CaptureController::describe(Describer<CaptureController>& d) {
    using C = CaptureController;
    d.field("IsCapturing", &C::IsCapturing).field("isCapturedComplete", &C::isCapturedComplete);
}

void CaptureController::Awake() {}
void CaptureController::Update() {}
void CaptureController::OnDestroy() {}
AudioSource* CaptureController::song_player() const {
    return nullptr;
}

}  // namespace tavo
