/*
 * Answers one question about a render's input per function, with a sentence for the user or an
 * empty string. The checks fall in three groups: those that look at the options and media files
 * alone, those that open an archive through look_into(), and those that read singletons or log
 * lines the preview leaves behind. The last group means something only once the template has
 * loaded: before that, a missing catalogue counts as empty and a missing transition as nothing to
 * object to.
 */
#include "cli/render_checks.hpp"

#include <algorithm>

#include "platform/archive/asset_archive.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/image/photo.hpp"
#include "preview/live_preview_creator.hpp"
#include "template/multiple_image_manager.hpp"
#include "template/template_loader.hpp"

namespace tavo {

namespace {

// The template kinds that carry a 16:9 variant; a beat template has three, all upright or square.
bool has_landscape_variant(const std::vector<std::string>& types) {
    return std::find(types.begin(), types.end(), "Cadrel.TemplateData") != types.end();
}

// Opens an archive with the engine's own reader for one look, and closes it again.
template <class Look>
std::string look_into(Engine& engine, const std::filesystem::path& path, Look look) {
    // Two nested try blocks: the inner one turns a failure of `look` into the problem text, so
    // that the close below it still runs. The outer one catches a failed open, where there is no
    // archive to close, and also a failed close.
    std::string problem;
    try {
        AssetArchive& archive = ArchiveLibrary::of(engine).open(path);
        try {
            problem = look(archive);
        } catch (const std::exception& failure) {
            problem = failure.what();
        }
        archive.close(ArchiveClose::destroy_objects);
    } catch (const std::exception& failure) {
        problem = "cannot open the archive " + path.string() + ": " + failure.what();
    }
    return problem;
}

// The match is exact, including upper and lower case.
bool holds(const AssetArchive& archive, const std::string& name) {
    std::vector<std::string> names = archive.template_names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string choice_problem(const RenderOptions& options) {
    const std::size_t photos = options.photos.size();
    // Having no photos, as a render over a video may, passes both tests.
    if (options.filter && photos > 1) {
        return "--filter " + std::to_string(*options.filter) + ": a filter is for one photo; " +
               std::to_string(photos) + " photos are shown with a --transition";
    }
    if (options.transition && photos == 1) {
        return "--transition " + std::to_string(*options.transition) +
               ": a transition is for several photos; one photo is shown with a --filter";
    }
    return {};
}

// Decodes every photo and throws the pictures away; only the failures matter. The loop goes on
// after a bad photo, so one run names them all.
std::string photo_problem(const std::vector<std::filesystem::path>& photos) {
    // Small bounds: the whole picture is still read, JPEGs at a fraction of the work.
    image::PhotoOptions options;
    options.max_width = 64;
    options.max_height = 64;
    std::string problems;
    for (const std::filesystem::path& photo : photos) {
        try {
            image::decode_photo_file(photo.string(), options);
        } catch (const std::exception& failure) {
            problems += (problems.empty() ? "" : "\n") + std::string(failure.what());
        }
    }
    return problems;
}

std::string template_problem(Engine& engine, const RenderOptions& options) {
    // The order counts: the name is looked up before the template is loaded for its component
    // types, so a wrong --prefab gets its own message rather than a loading error.
    return look_into(engine, options.archive, [&](AssetArchive& archive) -> std::string {
        if (!holds(archive, options.prefab)) {
            return "--prefab " + options.prefab + ": the archive " + options.archive.string() +
                   " holds no such template";
        }
        // Size code "3" is 16:9. The template is loaded only for that code, as the other ratios
        // need no look inside it.
        if (options.size_code == "3" &&
            !has_landscape_variant(archive.load_template(options.prefab).component_types())) {
            return "--ratio 16:9: the template " + options.prefab +
                   " has no 16:9 variant (it has 9:16, 4:5 and 1:1)";
        }
        return {};
    });
}

// `seconds` is meaningful only when the returned text is empty. Only AudioError becomes a message;
// another exception goes on to the caller.
std::string song_problem(const std::filesystem::path& song, double& seconds) {
    try {
        seconds = audio::AudioClip::probe_file(song.string());
        return {};
    } catch (const audio::AudioError& failure) {
        return "cannot read the song " + song.string() + ": " + failure.reason();
    }
}

std::optional<double> template_song_seconds(Engine& engine, const RenderOptions& options) {
    std::optional<double> seconds;
    // The problem text is dropped on purpose of the return type: an archive that does not open, a
    // missing asset and an asset of another kind all leave `seconds` empty. The song is looked up
    // by the template's name, so a template named Glow has its song at audio/Glow.
    look_into(engine, options.archive, [&](AssetArchive& archive) -> std::string {
        if (Object* packed = archive.find_asset("audio/" + options.prefab)) {
            if (auto* song = dynamic_cast<AudioClip*>(packed->as_kind(typeid(AudioClip)))) {
                seconds = song->length();
            }
        }
        return {};
    });
    return seconds;
}

std::string frame_problem(Engine& engine, const std::string& frame) {
    // Splits at the first '?' and ends the name at a second one: "f.zip?Gold?x" gives the path
    // f.zip and the name Gold. With no '?' at all, split is npos and split + 1 wraps to 0, so path
    // and name are both the whole text.
    const std::size_t split = frame.find('?');
    const std::filesystem::path path = frame.substr(0, split);
    const std::string rest = frame.substr(split + 1);
    const std::string name = rest.substr(0, rest.find('?'));
    return look_into(engine, path, [&](AssetArchive& archive) -> std::string {
        if (!holds(archive, name)) {
            return "--frame " + frame + ": the archive holds no frame " + name;
        }
        return {};
    });
}

namespace {

// The first flag given that only a beat template reads; null when there is none.
const char* template_only_flag(const RenderOptions& options) {
    // The order of this table decides which flag is named when several are given: with --text and
    // --beat the message speaks of --text.
    const std::pair<bool, const char*> template_only[] = {
        {options.filter.has_value(), "--filter"}, {options.transition.has_value(), "--transition"},
        {!options.texts.empty(), "--text"},       {!options.frame.empty(), "--frame"},
        {!options.prefab.empty(), "--prefab"},    {options.layer.has_value(), "--layer"},
        {options.beat.has_value(), "--beat"},     {options.simulation.has_value(), "--simulation"}};
    for (const auto& [given, flag] : template_only) {
        if (given) {
            return flag;
        }
    }
    return nullptr;
}

}  // namespace

std::string kind_problem(const RenderOptions& options) {
    // Only the kinds with a flag of their own are listed. Giving none of them is valid and means a
    // beat template over photos.
    const std::pair<bool, const char*> kinds[] = {
        {!options.video.empty(), "--video"},
        {!options.fast_transition.empty(), "--fast-transition"},
        {!options.slideshow.empty(), "--slideshow"}};
    std::vector<std::string> given;
    for (const auto& [chosen, flag] : kinds) {
        if (chosen) {
            given.push_back(flag);
        }
    }
    if (given.size() > 1) {
        return given[0] + " and " + given[1] + " make different kinds of video; give one";
    }
    // Without --slideshow its own flags are refused, whether the render is a beat template, a
    // video or a fast transition. The beat-template flags beside a fast transition are left to
    // fast_transition_problem().
    if (options.slideshow.empty()) {
        const std::pair<bool, const char*> slideshow_only[] = {{options.black, "--black"},
                                                               {!options.names.empty(), "--name"},
                                                               {!options.day.empty(), "--day"},
                                                               {!options.month.empty(), "--month"}};
        for (const auto& [chosen, flag] : slideshow_only) {
            if (chosen) {
                return std::string(flag) + " is for slideshows (--slideshow)";
            }
        }
        return {};
    }
    if (const char* flag = template_only_flag(options)) {
        return "--slideshow " + options.slideshow + ": " + flag +
               " is for beat templates, not slideshows";
    }
    return {};
}

// The checks on flags and ratio come first because they need no archive. Only then is the archive
// opened, for the name and after it the component type.
std::string fast_transition_problem(Engine& engine, const RenderOptions& options) {
    const std::string flag = "--fast-transition " + options.fast_transition;
    if (const char* other = template_only_flag(options)) {
        return flag + ": " + other + " is for beat templates, not fast transitions";
    }
    if (options.size_code == "3") {
        return flag + ": a fast transition has 9:16, 4:5 and 1:1, not 16:9";
    }
    const std::filesystem::path archive = fast_transition_archive(options);
    const std::string name = fast_transition_name(options);
    return look_into(engine, archive, [&](AssetArchive& opened) -> std::string {
        if (!holds(opened, name)) {
            return flag + ": the archive " + archive.string() + " holds no transition " + name;
        }
        // A name in the archive is not enough: the template must carry the component that marks a
        // transition, or loading it as one would have nothing to work with.
        std::vector<std::string> types = opened.load_template(name).component_types();
        if (std::find(types.begin(), types.end(), "Cadrel.TemplateData") == types.end()) {
            return flag + ": " + name + " in " + archive.string() + " is not a fast transition";
        }
        return {};
    });
}

std::string logged_photo_problem(const std::vector<std::string>& log_lines) {
    std::string problems;
    for (const std::string& line : log_lines) {
        // Keeps the whole log line, prefix included, as the message. This text must stay equal to
        // what the preview logs, or unreadable photos would go unreported here.
        if (line.starts_with("Error Load Image === ")) {
            problems += (problems.empty() ? "" : "\n") + line;
        }
    }
    return problems;
}

// With no catalogue both counts are 0, so any chosen index is refused rather than let through.
std::string catalogue_problem(const RenderOptions& options) {
    LivePreviewCreator* catalogue = LivePreviewCreator::instance.get();
    const std::size_t filters = catalogue ? catalogue->FilterList.size() : 0;
    const std::size_t transitions = catalogue ? catalogue->TransitionList.size() : 0;
    // The valid range is added only for a count above 0, since count - 1 would wrap round on an
    // unsigned 0. Twelve filters read "(0 to 11)".
    auto past = [](const char* flag, int index, std::size_t count, const char* kind) {
        return std::string(flag) + " " + std::to_string(index) + ": the catalogue has " +
               std::to_string(count) + " " + kind +
               (count > 0 ? " (0 to " + std::to_string(count - 1) + ")" : std::string());
    };
    // The cast turns a negative index into a huge one, so this single comparison refuses both ends
    // of the range.
    if (options.filter && static_cast<std::size_t>(*options.filter) >= filters) {
        return past("--filter", *options.filter, filters, "filters");
    }
    if (options.transition && static_cast<std::size_t>(*options.transition) >= transitions) {
        return past("--transition", *options.transition, transitions, "transitions");
    }
    return {};
}

std::string shown_photos_problem(const RenderOptions& options) {
    TemplateLoader* loader = TemplateLoader::instance.get();
    GameObject* shown = loader ? loader->CurrentMultipleImageTemplate.get() : nullptr;
    auto* manager = shown ? shown->get_component<MultipleImageManager>() : nullptr;
    // A single photo uses no transition slots, and a template without this manager has none to
    // count.
    if (options.photos.size() < 2 || !manager) {
        return {};
    }
    // The order must follow the size codes: '0' takes the portrait list, '1' the 4:5 one and '2'
    // the square one.
    const std::vector<ImageData>* groups[] = {&manager->_ImageDataPortrait,
                                              &manager->_ImageDataInstaPortrait,
                                              &manager->_ImageDataSquare};
    // Only the first character counts, and at() throws on an empty code. Code '3' gives index 3,
    // past the three lists, so the check is passed over.
    const std::size_t code = static_cast<std::size_t>(options.size_code.at(0) - '0');
    if (code >= std::size(groups)) {
        return {};
    }
    const std::size_t slots = groups[code]->size();
    // Five photos on a transition with three slots are refused; three or fewer pass. An empty list
    // says nothing about how many are shown, so it raises no objection.
    if (options.photos.size() <= slots || slots == 0) {
        return {};
    }
    const std::string count = std::to_string(slots);
    return std::to_string(options.photos.size()) + " photos given, but the transition shows " +
           count + ": only the first " + count + " would be used; give at most " + count;
}

}  // namespace tavo
