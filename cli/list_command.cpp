/*
 * Lists the names of bundled items and turns a name into its index. listed_names picks the source
 * by kind: archive_names loads templates from an archive and filters them by component type, while
 * scene_names reads a list out of the preview scene's JSON. Both list_command and index_named go
 * through it, so the index printed is the index a name resolves to. Failures travel as exceptions
 * up to those two, which turn them into an exit code or an error text.
 */
#include "cli/list_command.hpp"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "cli/options.hpp"
#include "cli/system_types.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/json.hpp"

namespace tavo {

namespace {

// An archive kind: its archive in the archives folder and the component type its items carry
// (empty: every template).
struct ArchiveKind {
    const char* kind;
    const char* archive;
    // One matching type is enough; a template need not carry them all.
    std::vector<std::string> types;
};

// Each kind here and in scene_kinds also needs its word in list_kinds. Without it, list_command
// refuses the kind; a word there without a row here or below makes listed_names throw.
const ArchiveKind archive_kinds[] = {
    {"templates", "beats.zip", {"Cadrel.ParticleData"}},
    {"fast-transitions", "fast_transitions.zip", {"Cadrel.TemplateData"}},
    {"themes", "slideshow_themes.zip", {"Quillon.BWThemeImageLoop", "Quillon.VideoImageLoop"}},
    {"frames", "frames.zip", {}},
};

// A scene kind: the preview scene's component, its list field and the entries' name field
// (empty: the entries are asset references, named by their last part).
struct SceneKind {
    const char* kind;
    const char* component;
    const char* list;
    const char* name;
};

// For "filters", the names are the FilterName of each entry in the FilterList field of the
// LivePreviewCreator component.
const SceneKind scene_kinds[] = {
    {"filters", "LivePreviewCreator", "FilterList", "FilterName"},
    {"transitions", "LivePreviewCreator", "TransitionList", "TransitionName"},
    {"effects", "LivePreviewCreator", "VideoEffectList", "VideoEffectName"},
    {"layers", "LayerManagement", "_BunchOfLayers", ""},
};

// Each call runs an engine of its own, which ends with the call; the names are returned as plain
// strings and do not depend on it.
std::vector<std::string> archive_names(const ArchiveKind& kind, const ListFolders& folders) {
    const std::filesystem::path path = folders.archives / kind.archive;
    Engine engine(Engine::Options{});
    engine.log().set_echo_to_stderr(false);
    register_system_types(engine.types());
    ArchiveOptions options;
    // Only names and component types are read, so decoding pictures would be wasted work.
    options.decode_pictures_ahead = false;
    std::vector<std::string> names;
    try {
        AssetArchive& archive = ArchiveLibrary::of(engine, options).open(path);
        for (const std::string& name : archive.template_names()) {
            std::vector<std::string> types = archive.load_template(name).component_types();
            // With no types given, as for frames, every template counts. Skipped templates take no
            // index: the numbers count the kept names only.
            if (kind.types.empty() ||
                std::find_first_of(types.begin(), types.end(), kind.types.begin(),
                                   kind.types.end()) != types.end()) {
                names.push_back(name);
            }
        }
        archive.close(ArchiveClose::destroy_objects);
    } catch (const std::exception& failure) {
        // Adds the path, which the inner failure may not mention.
        throw std::runtime_error("cannot read the archive " + path.string() + ": " +
                                 failure.what());
    }
    return names;
}

// Takes the list of the first component of the wanted type and looks no further, even when that
// list is empty.
std::vector<std::string> scene_names(const SceneKind& kind, const ListFolders& folders) {
    const std::filesystem::path path = folders.content / "scenes" / "_PreviewScreen.json";
    std::ifstream in(path);
    Json scene;
    try {
        // Thrown inside the try so that the handler below adds the kind and the path, as it does
        // for broken JSON and missing fields.
        if (!in) {
            throw std::runtime_error("cannot be read");
        }
        scene = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
        for (const Json& object : scene.at("objects")) {
            // An object without components is passed over instead of ending the search with an
            // exception.
            for (const Json& component : object.value("components", Json::array())) {
                if (component.value("type", "") != kind.component) {
                    continue;
                }
                std::vector<std::string> names;
                for (const Json& entry : component.at("fields").at(kind.list)) {
                    if (*kind.name) {
                        names.push_back(entry.at(kind.name).get<std::string>());
                    } else {
                        const std::string asset = entry.at("$asset").get<std::string>();
                        // Keeps what follows the last slash: "layers/Glow" gives "Glow". Without a
                        // slash rfind returns npos, and npos + 1 wraps to 0, so the whole text is
                        // kept.
                        names.push_back(asset.substr(asset.rfind('/') + 1));
                    }
                }
                return names;
            }
        }
        throw std::runtime_error(std::string("holds no ") + kind.component);
    } catch (const std::exception& failure) {
        throw std::runtime_error("cannot read the " + std::string(kind.kind) + " of the scene " +
                                 path.string() + ": " + failure.what());
    }
}

std::string lower(std::string text) {
    // Taken as unsigned char because std::tolower is undefined for negative values, which a plain
    // char may hold for bytes beyond ASCII.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

}  // namespace

// The order here is the order in which a listing of all kinds is printed.
const std::vector<std::string>& list_kinds() {
    static const std::vector<std::string> kinds = {
        "templates",        "filters", "transitions", "effects",
        "fast-transitions", "themes",  "frames",      "layers"};
    return kinds;
}

std::vector<std::string> listed_names(const std::string& kind, const ListFolders& folders) {
    for (const ArchiveKind& each : archive_kinds) {
        if (kind == each.kind) {
            return archive_names(each, folders);
        }
    }
    for (const SceneKind& each : scene_kinds) {
        if (kind == each.kind) {
            return scene_names(each, folders);
        }
    }
    throw std::runtime_error("unknown kind " + kind + "; the kinds are " + joined(list_kinds()));
}

// Finds the item's position in the list, ignoring case. An unreadable source and an unknown name
// both return nothing and put the reason in error; on success error is left as it was.
std::optional<int> index_named(const std::string& kind, const std::string& name,
                               const ListFolders& folders, std::string& error) {
    std::vector<std::string> names;
    try {
        names = listed_names(kind, folders);
    } catch (const std::exception& failure) {
        error = failure.what();
        return std::nullopt;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Among None and Sepia, "SEPIA" gives 1. When names differ only in case, the first one
        // wins.
        if (lower(names[i]) == lower(name)) {
            return static_cast<int>(i);
        }
    }
    error = "not one of the " + kind + ": " +
            (names.empty() ? std::string("none") : joined(names)) + " (see `tavo list " + kind +
            "`)";
    return std::nullopt;
}

int list_command(const std::vector<std::string>& args, const ListFolders& defaults) {
    ListFolders folders = defaults;
    std::vector<std::string> kinds;
    bool json = false;
    LogLevel level = LogLevel::quiet;
    Command command("list", "[KIND] [OPTIONS]",
                    "Lists the bundled items of a kind (all kinds without one) with the index\n"
                    "and the name the render flags take (--filter, --transition, --effect,\n"
                    "--layer take either; --prefab, --fast-transition, --slideshow and\n"
                    "--frame ARCHIVE?NAME the names). KIND is one of\n  " +
                        joined(list_kinds()),
                    "Exit codes: 0 listed, 1 the items cannot be read, 2 bad arguments or an\n"
                    "unknown kind.");
    command.add_positional("KIND", kinds, 1);
    command.add(folder_flag("--content",
                            "the scenes, whose catalogues are listed (default: the source\n"
                            "tree's content/)",
                            folders.content));
    command.add(folder_flag("--archives", "the archives listed (default: the build's archives/)",
                            folders.archives));
    command.add(
        switch_flag("--json", "one JSON object of kinds and their names, for programs", json));
    for (Flag& flag : log_flags(level)) {
        command.add(std::move(flag));
    }
    if (std::optional<int> code = parse_or_exit(command, args)) {
        return *code;
    }
    std::string error;
    route_library_log(level);
    // Checked before anything is read, so that a mistyped kind counts as a usage error and not as
    // a failed read, which returns 1.
    if (!kinds.empty() &&
        std::find(list_kinds().begin(), list_kinds().end(), kinds[0]) == list_kinds().end()) {
        return usage_error(std::cerr, "list",
                           "unknown kind " + kinds[0] + "; the kinds are " + joined(list_kinds()));
    }
    if (kinds.empty()) {
        kinds = list_kinds();
    }
    Json listing = Json::object();
    std::string text;
    // Both forms of output are built up and printed after the loop. If one kind cannot be read,
    // the command returns 1 with nothing on standard output, not even the kinds already read.
    for (const std::string& kind : kinds) {
        std::vector<std::string> names;
        try {
            names = listed_names(kind, folders);
        } catch (const std::exception& failure) {
            std::cerr << "tavo list: " << failure.what() << '\n';
            return 1;
        }
        listing[kind] = names;
        // Headings and indents appear only with several kinds; a single kind prints bare lines of
        // index, tab and name.
        const std::string indent = kinds.size() > 1 ? "  " : "";
        text += kinds.size() > 1 ? kind + ":\n" : "";
        for (std::size_t i = 0; i < names.size(); ++i) {
            text += indent + std::to_string(i) + "\t" + names[i] + "\n";
        }
    }
    std::cout << (json ? listing.dump() + "\n" : text);
    return 0;
}

}  // namespace tavo
