/*
 * Adds the application's component classes to a type registry. register_types_through_app has the
 * visual types registered first and then calls register_app_types, so a caller that uses it must
 * not add the app types again.
 */
#include "app/app_types.hpp"

#include "app/application_launcher.hpp"
#include "app/database_management.hpp"
#include "app/do_not_destroy.hpp"
#include "app/export_controller.hpp"
#include "app/frame_rate_readouts.hpp"
#include "app/launch_app.hpp"
#include "app/loading_txt_controller.hpp"
#include "app/memory_optimize.hpp"
#include "app/preview_launcher.hpp"
#include "app/show_toast.hpp"
#include "platform/visuals/visual_types.hpp"

namespace tavo {

void register_app_types(TypeRegistry& types) {
    types.add<ExportController>();
    types.add<ShowToast>();
    types.add<LaunchApp>();
    types.add<PreviewLauncher>();
    types.add<ApplicationLauncher>();
    types.add<Loading_Txt_Controller>();
    types.add<MemoryOptimize>();
    types.add<DoNotDestroy>();
    types.add<DatabaseManagement>();
    // This type and the two after it share one header, app/frame_rate_readouts.hpp, instead of
    // having one each.
    types.add<LineRendererPositionUpdater>();
    types.add<FPSCounter>();
    types.add<FramesPerSecond>();
}

void register_types_through_app(TypeRegistry& types) {
    register_visual_types(types);
    register_app_types(types);
}

}  // namespace tavo
