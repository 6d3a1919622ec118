/*
 * Registers the export scene's component types and connects the hooks through which its controller
 * reaches the fast-transition and slideshow exporters. The wider function adds the preview and
 * fast-transition types first.
 */
#include "export/export_types.hpp"

#include "export/apply_export_setting.hpp"
#include "export/capture.hpp"
#include "export/capture_controller.hpp"
#include "export/fast_transition_export.hpp"
#include "export/replay_cam.hpp"
#include "export/slideshow_export_link.hpp"
#include "fasttransition/fasttransition_types.hpp"
#include "preview/preview_types.hpp"

namespace tavo {

void register_export_types(TypeRegistry& types) {
    types.add<ApplyExportSetting>();
    types.add<ReplayCam>();
    types.add<Capture>();
    types.add<CaptureController>();
    // The hook is static, so it is in place before any ApplyExportSetting exists.
    ApplyExportSetting::fast_transition_export = hand_over_fast_transition;
    fill_slideshow_export_hooks();
}

void register_types_through_export(TypeRegistry& types) {
    register_types_through_preview(types);
    register_types_through_fasttransition(types);
    register_export_types(types);
}

}  // namespace tavo
