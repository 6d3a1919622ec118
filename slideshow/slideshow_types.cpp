/*
 * Enters the slideshow's component types in a type registry, either alone or together with the
 * types of the layers beneath.
 */
#include "slideshow/slideshow_types.hpp"

#include "audiosync/audiosync_types.hpp"
#include "slideshow/bw_theme_image_loop.hpp"
#include "slideshow/load_slideshow.hpp"
#include "slideshow/music_select_from_sdcard.hpp"
#include "slideshow/slideshow_data_export.hpp"
#include "slideshow/theme_parts.hpp"
#include "slideshow/video_image_loop.hpp"
#include "slideshow/video_maker_data.hpp"

namespace tavo {

void register_slideshow_types(TypeRegistry& types) {
    types.add<LoadSlideshow>();
    types.add<VideoMakerData>();
    types.add<MusicSelectFromSDCard>();
    types.add<VideoImageLoop>();
    types.add<Anim_event>();
    types.add<BWThemeImageLoop>();
    types.add<StopGridTheme>();
    types.add<VideoImageFlip>();
    types.add<CopyText>();
    types.add<CopyTextMesh>();
    types.add<ThemeData>();
    types.add<SlideshowDataExport>();
    types.add<StopCapturing>();
}

// Runs the audiosync registration first, then the slideshow's own, so the lower layers are in the
// registry before the types above them. A caller of this one needs no separate call to
// register_slideshow_types.
void register_types_through_slideshow(TypeRegistry& types) {
    register_types_through_audiosync(types);
    register_slideshow_types(types);
}

}  // namespace tavo
