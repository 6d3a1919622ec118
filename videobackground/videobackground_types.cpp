/*
 * Registers component types from the lower layers upward: audio sync first, then the player and
 * its display, then this folder's own two, which can also be added alone through the narrower
 * function.
 */
#include "videobackground/videobackground_types.hpp"

#include "audiosync/audiosync_types.hpp"
#include "platform/core/type_registry.hpp"
#include "platform/movie/video_player.hpp"
#include "videobackground/select_video.hpp"
#include "videobackground/vcr.hpp"

namespace tavo {

void register_videobackground_types(TypeRegistry& types) {
    types.add<SelectVideo>();
    types.add<VCR>();
}

void register_types_through_videobackground(TypeRegistry& types) {
    register_types_through_audiosync(types);
    types.add<VideoPlayer>();
    types.add<VideoDisplay>();
    register_videobackground_types(types);
}

}  // namespace tavo
