/*
 * Checks the flags and the file of a render over a video, then passes the user's choices on to the
 * running scenes. The first three checks go from cheap to costly: the flags alone, then the opened
 * file, whose measured length the trim check takes. The choices go out as messages through the
 * caller's `send`, and the last function is a test to poll until the effect they asked for is in
 * place. The functions that return a string use an empty one for success and otherwise a sentence
 * for the user.
 */
#include "cli/render_video.hpp"

#include <exception>
#include <sstream>

#include "platform/video/video_decoder.hpp"
#include "preview/live_preview_creator.hpp"
#include "preview/setting_controller.hpp"
#include "template/template_loader.hpp"

namespace tavo {
namespace {

// Stream formatting keeps up to six significant digits and drops trailing zeros, so 1.5 gives
// "1.5" and 2.0 gives "2", where std::to_string would give "1.500000".
std::string text_of(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

std::string video_flags_problem(const RenderOptions& options) {
    if (options.video.empty()) {
        // Only the first flag found is named: with both --zoom and --effect set, the message
        // speaks of --zoom. A --video-start of 0 counts as given, but --fit fit cannot be told
        // from the default and passes.
        const char* lone = options.video_start    ? "--video-start"
                           : options.video_end    ? "--video-end"
                           : options.zoom         ? "--zoom"
                           : options.effect       ? "--effect"
                           : options.fit != "fit" ? "--fit"
                                                  : nullptr;
        return lone ? std::string(lone) + " needs --video" : std::string();
    }
    if (!options.photos.empty()) {
        return "--photo and --video: the template goes over photos or over a video, not both";
    }
    if (options.size_code == "3") {
        return "--ratio 16:9: a template over a video is made in 9:16, 4:5 or 1:1";
    }
    if (options.filter || options.transition) {
        return std::string(options.filter ? "--filter" : "--transition") +
               " is for photos; a video takes --effect";
    }
    // Compared here only when both ends are given; a lone start is held against the real length in
    // video_trim_problem.
    if (options.video_start && options.video_end && *options.video_end <= *options.video_start) {
        return "--video-end must come after --video-start";
    }
    return {};
}

std::string video_problem(const std::filesystem::path& video, std::int64_t& duration_ms) {
    try {
        VideoDecoder decoder(video.string());
        // The length is written before the checks below, so the caller may use it only when the
        // result is empty.
        duration_ms = decoder.duration_ms();
        if (duration_ms <= 0) {
            return "cannot play the video " + video.string() +
                   ": it is a still picture or has no length";
        }
        // A file can open and report a length and still hold nothing decodable, so one frame is
        // really decoded. The decoder is local, so taking that frame costs later readers nothing.
        if (!decoder.next_frame()) {
            return "cannot play the video " + video.string() + ": no frame of it can be decoded";
        }
        return {};
    } catch (const std::exception& failure) {
        return "cannot play the video " + video.string() + ": " + failure.what();
    }
}

// Start, end and length are all milliseconds. With a video of 8000 ms, an end of 9000 or none
// becomes 8000, an end of 5000 stays, and a start of 8000 is refused because nothing would be left
// to play. On success `video_end` is always set.
std::string video_trim_problem(RenderOptions& options, std::int64_t duration_ms) {
    const auto length = static_cast<double>(duration_ms);
    const double start = options.video_start.value_or(0);
    if (start >= length) {
        return "--video-start " + text_of(start) + " is past the end of the video " +
               options.video.string() + " (" + std::to_string(duration_ms) + " ms)";
    }
    if (!options.video_end || *options.video_end > length) {
        options.video_end = length;
    }
    return {};
}

std::string send_video_choices(
    const RenderOptions& options, const std::filesystem::path& data_folder,
    const std::function<void(const std::string&, const std::string&, const std::string&)>& send) {
    // The default "fit" sends no message. Mode and zoom go out before the effect is checked, so
    // they have been sent even when a problem with the effect is returned.
    if (options.fit == "fill") {
        send("SelectVideo", "Fill", "");
    } else if (options.fit == "stretch") {
        send("SelectVideo", "Stretch", "");
    }
    if (options.zoom) {
        send("SettingController", "VideoSizeChange", text_of(*options.zoom));
    }
    if (!options.effect) {
        return {};
    }
    LivePreviewCreator* catalogue = LivePreviewCreator::instance.get();
    const std::size_t count = catalogue ? catalogue->VideoEffectList.size() : 0;
    // A negative index turns into a huge unsigned number and fails the same range check as one
    // that is too large. Without a catalogue the count is 0, so every index is refused.
    const auto index = static_cast<std::size_t>(*options.effect);
    if (index >= count) {
        return "--effect " + std::to_string(*options.effect) + ": the catalogue has " +
               std::to_string(count) + " video effects" +
               (count > 0 ? " (0 to " + std::to_string(count - 1) + ")" : std::string());
    }
    const ObjectTemplate* effect = catalogue->VideoEffectList[index].VideoEffect.get();
    if (!effect) {
        return "--effect " + std::to_string(*options.effect) + ": the effect is missing";
    }
    // The catalogue's effects live in the bundled photo-template archive, which the catalogue
    // keeps open; the effect is loaded from a copy of its own, as the host downloads one.
    const std::filesystem::path copy = data_folder / "video_effect.zip";
    // With an error code the copy reports failure here instead of throwing. A copy left by an
    // earlier run in the same folder is overwritten.
    std::error_code failed;
    std::filesystem::copy_file(options.archives / "photo_templates.zip", copy,
                               std::filesystem::copy_options::overwrite_existing, failed);
    if (failed) {
        return "--effect " + std::to_string(*options.effect) +
               ": cannot copy the effects' archive: " + failed.message();
    }
    send("LivePreviewCreator", "LoadVideoEffectWithID", std::to_string(*options.effect));
    // The text is the archive's path and the effect's name joined by "?".
    send("TemplateLoader", "LoadVideoEffect", copy.string() + "?" + effect->name());
    return {};
}

// Needs the loader to hold a current effect and the loading panel to be inactive. A missing
// controller or panel counts as no loading under way, while a missing loader means not shown.
bool video_effect_shown(const RenderOptions& options) {
    if (!options.effect) {
        return true;
    }
    TemplateLoader* loader = TemplateLoader::instance.get();
    SettingController* controller = SettingController::instance.get();
    GameObject* panel = controller ? controller->_MyLoadingPanel.get() : nullptr;
    return loader && loader->CurrentVideoEffect && (!panel || !panel->active_self());
}

}  // namespace tavo
