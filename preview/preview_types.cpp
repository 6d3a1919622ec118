/*
 * Adds the preview's component types to a TypeRegistry and chains the registration of the folders
 * below it. A new component of this folder needs its own add line here to be registered along with
 * the others.
 */
#include "preview/preview_types.hpp"

#include "preview/live_preview_creator.hpp"
#include "preview/overlays.hpp"
#include "preview/preview_manager.hpp"
#include "preview/seekbar_manager.hpp"
#include "preview/setting_controller.hpp"
#include "slideshow/slideshow_types.hpp"
#include "videobackground/videobackground_types.hpp"

namespace tavo {

void register_preview_types(TypeRegistry& types) {
    types.add<SettingController>();
    types.add<SeekbarManager>();
    types.add<PreviewManager>();
    types.add<VideoProgressManager>();
    types.add<LayerManagement>();
    types.add<FrameManager>();
    types.add<WaterMark>();
    types.add<LivePreviewCreator>();
}

void register_types_through_preview(TypeRegistry& types) {
    // The lower folders' types go in before the preview's own.
    register_types_through_videobackground(types);
    register_types_through_slideshow(types);
    register_preview_types(types);
}

}  // namespace tavo
