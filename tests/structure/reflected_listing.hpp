/*
 * Turns reflection data into one deterministic text that a test can compare with a stored table.
 * `reflected_listing` fills a fresh registry, prints its types, then prints a fixed list of
 * records that it names itself. Both passes go through `list_type`, so components and records
 * share one layout. Since the comparison is of the whole text, any change to a name, an order or
 * the layout here calls for the same change in the table.
 */
#pragma once
// The reflected tables of the whole system as text: every registered component type and every
// described record, by name, with its stored fields and host methods in declaration order.
#include <sstream>
#include <string>

#include "cli/system_types.hpp"
#include "fasttransition/transition_records.hpp"
#include "platform/particles/particle_system.hpp"
#include "platform/visuals/ui_components.hpp"
#include "preview/live_preview_creator.hpp"
#include "slideshow/bw_theme_image_loop.hpp"
#include "slideshow/video_maker_data.hpp"
#include "template/filter_data.hpp"
#include "template/multiple_image_manager.hpp"
#include "template/particle_bundle_load.hpp"
#include "template/payloads.hpp"
#include "template/set_language.hpp"
#include "template/template_records.hpp"

namespace tavo::structure {

// Writes the name on its own line and each member indented below it. Fields and methods keep the
// order of their vectors and are not sorted, so that swapping two fields shows up as a difference.
inline void list_type(std::ostringstream& out, const std::string& name, const TypeInfo& type) {
    out << name << '\n';
    for (const FieldInfo& field : type.fields) {
        out << "  field " << field.name << '\n';
    }
    for (const MethodInfo& method : type.methods) {
        // The suffix records whether the method takes text, so a change of that kind alters the
        // listing even when the name stays.
        out << "  method " << method.name << (method.takes_text ? "(text)" : "()") << '\n';
    }
}

// The registry is local, so the result depends on what `register_system_types` adds and not on
// types another test registered.
inline std::string reflected_listing() {
    std::ostringstream out;
    TypeRegistry types;
    register_system_types(types);
    for (const auto& [name, type] : types.all()) {
        list_type(out, name, *type);
    }
    // Records are not taken from the registry: a new one appears in the listing only once it is
    // added here. Entries are in byte order, capitals before small letters, which puts
    // `moviedetails` after `VideoEffectList`. The pairs hold references, so what `record_type`
    // returns has to outlive the loop below.
    const std::pair<const char*, const TypeInfo&> records[] = {
        {"record Burst", record_type<Burst>()},
        {"record ColorOverLifetimeModule", record_type<ColorOverLifetimeModule>()},
        {"record EditableTextData", record_type<EditableTextData>()},
        {"record EmissionModule", record_type<EmissionModule>()},
        {"record FastTransitionImagesData", record_type<FastTransitionImagesData>()},
        {"record FilterList", record_type<FilterList>()},
        {"record ImageData", record_type<ImageData>()},
        {"record ImagesManager", record_type<ImagesManager>()},
        {"record Language", record_type<Language>()},
        {"record LifetimeCurve", record_type<LifetimeCurve>()},
        {"record MainModule", record_type<MainModule>()},
        {"record MultipleImagesData", record_type<MultipleImagesData>()},
        {"record NoiseModule", record_type<NoiseModule>()},
        {"record ParticleBundle", record_type<ParticleBundle>()},
        {"record ParticleRendererModule", record_type<ParticleRendererModule>()},
        {"record ParticleSynchronizablePlugins", record_type<ParticleSynchronizablePlugins>()},
        {"record PersistentCall", record_type<PersistentCall>()},
        {"record ShapeModule", record_type<ShapeModule>()},
        {"record SizeOverLifetimeModule", record_type<SizeOverLifetimeModule>()},
        {"record TemplateSynchronizablePlugins", record_type<TemplateSynchronizablePlugins>()},
        {"record TextData", record_type<TextData>()},
        {"record ThemeAnim", record_type<ThemeAnim>()},
        {"record ThemeTextList", record_type<ThemeTextList>()},
        {"record TransitionList", record_type<TransitionList>()},
        {"record UserData", record_type<UserData>()},
        {"record UserImageList", record_type<UserImageList>()},
        {"record UserTextList", record_type<UserTextList>()},
        {"record VideoEffectList", record_type<VideoEffectList>()},
        {"record moviedetails", record_type<moviedetails>()},
        {"record transitionData", record_type<transitionData>()},
    };
    // Printed in array order, after all the registered types; moving an entry changes the text.
    for (const auto& [name, type] : records) {
        list_type(out, name, type);
    }
    return out.str();
}

}  // namespace tavo::structure
