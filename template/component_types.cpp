/*
 * Makes the template engine's components known to the type registry, either alone or together with
 * the types beneath them. register_types_through_template is the full path: app types first, then
 * the animator and audio source, then the template types and components.
 */
#include "template/component_types.hpp"

#include "app/app_types.hpp"
#include "platform/anim/animator.hpp"
#include "platform/sound/sound.hpp"
#include "template/filter_data.hpp"
#include "template/multiple_image_manager.hpp"
#include "template/particle_bundle_load.hpp"
#include "template/projector.hpp"
#include "template/select_text.hpp"
#include "template/set_language.hpp"
#include "template/set_resolution.hpp"
#include "template/template_loader.hpp"
#include "template/template_records.hpp"
#include "template/texture_add.hpp"

namespace tavo {

void register_template_component_types(TypeRegistry& types) {
    types.add<TemplateLoader>();
    types.add<MultipleImageManager>();
    types.add<FilterData>();
    types.add<Projector>();
    types.add<SetResolution>();
    types.add<TextureAdd>();
    types.add<SelectText>();
    types.add<LanguageInput>();
    types.add<SetLanguage>();
    types.add<ParticleBundleLoad>();
}

// Already includes register_template_component_types, so a caller that uses both adds those types
// twice. A new template component belongs in that function.
void register_types_through_template(TypeRegistry& types) {
    register_types_through_app(types);
    types.add<Animator>();
    types.add<AudioSource>();
    register_template_types(types);
    register_template_component_types(types);
}

}  // namespace tavo
