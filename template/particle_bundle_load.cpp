/*
 * Opens each listed archive from the development folder when the component starts and keeps a
 * reference to it in its list entry. A bad name or a failed open is logged and leaves that entry's
 * reference as it was, and the loop goes on to the next.
 */
#include "template/particle_bundle_load.hpp"

#include "platform/archive/asset_archive.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/files/data_folder.hpp"

namespace tavo {

void ParticleBundle::describe(Describer<ParticleBundle>& d) {
    d.TAVO_FIELD(bundleName).TAVO_FIELD(_LoadedBundle);
}

void ParticleBundleLoad::describe(Describer<ParticleBundleLoad>& d) {
    d.TAVO_FIELD(_MyParticleBundles);
}

void ParticleBundleLoad::Start() {
    const DataFolder* data = engine().service<DataFolder>();
    if (!data) {
        log("Error Load Bundle === no data folder");
        return;
    }
    const std::filesystem::path folder = data->root() / "development";
    for (ParticleBundle& bundle : _MyParticleBundles) {
        // A bare file name: the folder is fixed.
        const std::filesystem::path name(bundle.bundleName);
        // An empty name or "." would point at the folder itself, ".." at the one above, and a name
        // such as "a/b" has a parent path, so all of these are skipped.
        if (bundle.bundleName.empty() || name.has_parent_path() || name == "." || name == "..") {
            log("Error Load Bundle === '" + bundle.bundleName + "' is not a file name");
            continue;
        }
        try {
            // A thrown error is caught per entry, so one unreadable archive does not keep the rest
            // from opening.
            bundle._LoadedBundle = Ref<Object>(&ArchiveLibrary::of(engine()).open(folder / name));
        } catch (const std::exception& failure) {
            log(std::string("Error Load Bundle === ") + failure.what());
        }
    }
}

}  // namespace tavo
