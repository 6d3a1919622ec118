/*
 * Puts this folder's component types, and the platform's song player they work with, into a
 * TypeRegistry. register_audiosync_types adds only that set, while
 * register_types_through_audiosync first lets the template layer register its own chain and then
 * builds on it, so one call covers every layer up to this one. The functions keep no state of
 * their own; everything goes into the registry passed in.
 */
#include "audiosync/audiosync_types.hpp"

#include "audiosync/add_ins.hpp"
#include "audiosync/beat_applier.hpp"
#include "audiosync/image_fill.hpp"
#include "audiosync/select_music.hpp"
#include "audiosync/sound_syncer.hpp"
#include "audiosync/spectrolizer.hpp"
#include "audiosync/synchronize_color.hpp"
#include "audiosync/synchronizers.hpp"
#include "platform/particles/particle_system.hpp"
#include "platform/sound/sound.hpp"
#include "template/component_types.hpp"

namespace tavo {

void register_audiosync_types(TypeRegistry& types) {
    types.add<AudioSource>();  // the song's player, which the analyser listens to
    types.add<Spectrolizer>();
    types.add<SelectMusic>();
    types.add<AddAudioLoding>();
    types.add<AddInSpectrolizer>();
    // SoundSyncer has a describe() and a type() of its own, so it is registered beside the
    // synchronizers.
    types.add<SoundSyncer>();
    types.add<SynchronizeColor>();
    types.add<SynchronizeImageFill>();
    types.add<SynchronizeParticle>();
    types.add<SynchronizeParticleNoice>();
    types.add<SynchronizeParticleSpwamedSize>();
    types.add<SynchronizeParticleSize>();
    types.add<SynchronizePosition>();
    types.add<SynchronizeRotation>();
    types.add<SynchronizeScale>();
    types.add<SynchronizeUIGradient>();
    types.add<SynchronizeUiEffectToneMode>();
    types.add<SynchronizeVibration>();
    types.add<SynchronizeFlare>();
    types.add<SynchronizeLight>();
    types.add<ImageFill>();
    types.add<AddInSynchronizeColor>();
    types.add<AddInSynchronizeFlare>();
    types.add<AddInSynchronizeImageFill>();
    types.add<AddInSynchronizeLight>();
    types.add<AddInSynchronizeParticle>();
    types.add<AddInSynchronizeParticleNoice>();
    types.add<AddInSynchronizeParticleSize>();
    types.add<AddInSynchronizePosition>();
    types.add<AddInSynchronizeRotation>();
    types.add<AddInSynchronizeScale>();
    types.add<AddInSynchronizeUIGradient>();
    types.add<AddInSynchronizeUiEffectToneMode>();
    types.add<AddInSynchronizeVibration>();
    types.add<BeatApplier>();
}

void register_types_through_audiosync(TypeRegistry& types) {
    register_types_through_template(types);
    // ParticleSystem is added here and not in register_audiosync_types, so a caller that uses that
    // function alone does not get it from there.
    types.add<ParticleSystem>();
    register_audiosync_types(types);
}

}  // namespace tavo
