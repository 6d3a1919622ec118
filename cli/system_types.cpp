#include "cli/system_types.hpp"

#include "app/app_types.hpp"
#include "audiosync/audiosync_types.hpp"
#include "export/export_types.hpp"
#include "fasttransition/fasttransition_types.hpp"
#include "platform/anim/animator.hpp"
#include "platform/movie/video_player.hpp"
#include "platform/particles/particle_system.hpp"
#include "platform/sound/sound.hpp"
#include "platform/visuals/visual_types.hpp"
#include "preview/preview_types.hpp"
#include "slideshow/slideshow_types.hpp"
#include "template/component_types.hpp"
#include "template/template_records.hpp"
#include "videobackground/videobackground_types.hpp"

namespace tavo {

void register_system_types(TypeRegistry& types) {
    register_visual_types(types);
    types.add<ParticleSystem>();
    types.add<AudioSource>();
    types.add<VideoPlayer>();
    types.add<VideoDisplay>();
    types.add<Animator>();
    register_app_types(types);
    register_template_types(types);
    register_template_component_types(types);
    register_audiosync_types(types);
    register_preview_types(types);
    register_export_types(types);
    register_fasttransition_types(types);
    register_slideshow_types(types);
    register_videobackground_types(types);
}

}  // namespace tavo
