#include "videobackground/videobackground_types.hpp"

#include "platform/core/type_registry.hpp"
#include "videobackground/select_video.hpp"
#include "videobackground/vcr.hpp"

namespace tavo {

void register_videobackground_types(TypeRegistry& types) {
    types.add<SelectVideo>();
    types.add<VCR>();
}

}  // namespace tavo
