#include "export/export_types.hpp"

#include "export/capture.hpp"
#include "export/capture_controller.hpp"
#include "export/replay_cam.hpp"

namespace tavo {

void register_export_types(TypeRegistry& types) {
    types.add<ReplayCam>();
    types.add<Capture>();
    types.add<CaptureController>();
}

}  // namespace tavo
