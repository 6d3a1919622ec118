/*
 * Runs the inspect command in one of two ways: it prints a text listing of an asset archive, or
 * places one template in an empty scene, runs it and saves a frame. inspect_command reads the
 * flags, routes the library logs, checks the number of arguments for the chosen way and then
 * either calls render_template or opens the archive itself and hands it to list. Each way sets up
 * its own engine and registers the component types before opening the archive. Exceptions from the
 * archive work end as one line on standard error and exit code 1.
 */
#include <algorithm>
#include <iostream>
#include <sstream>

#include "cli/archive_commands.hpp"
#include "cli/options.hpp"
#include "cli/system_types.hpp"
#include "platform/anim/animator.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/core/engine.hpp"
#include "platform/visuals/scene_renderer.hpp"

namespace {

constexpr const char* inspect_usage =
    "ARCHIVE\n       tavo inspect --render ARCHIVE NAME OUT.png [--size WxH] [--seconds S]";

// The defaults named in this text are set in inspect_command, so the two have to be changed
// together.
constexpr const char* inspect_description =
    R"(Lists what the asset archive holds: its object templates with their object counts and the
component types they use, then its sprites, textures, materials, audio clips, fonts,
animation clips (length, loop, events) and animator controllers (states, parameters).
With --render, places the object template NAME, runs it for S seconds (default 1) and writes
one frame of WxH pixels (default 720x1280) as PNG: the quickest look at a template.)";

constexpr const char* inspect_footer =
    "Exit codes: 0 done, 1 the archive or the template cannot be read or the file written, 2 bad\n"
    "arguments.";

// Places a template alone in a scene, runs it and writes one frame.
int render_template(const std::string& archive_path, const std::string& name,
                    const std::string& out, int width, int height, double seconds) {
    try {
        tavo::Engine::Options engine_options;
        // The frame count below multiplies the seconds by this same 30; changing one without the
        // other would make --seconds run for the wrong time.
        engine_options.frames_per_second = 30;
        tavo::Engine engine(engine_options);
        std::string problems;
        engine.log().set_echo_to_stderr(false);
        // The log is gathered instead of echoed, so its lines come out together once the outcome
        // of the screenshot is known. After an exception only the exception's own text is printed.
        engine.log().add_sink([&problems](const std::string& line) { problems += line + "\n"; });
        tavo::register_system_types(engine.types());
        // Set before the scene is loaded, so that every frame the template runs already has the
        // size of the picture.
        engine.screen.width = width;
        engine.screen.height = height;
        engine.register_scene("Inspect", tavo::Json::parse(R"({"objects": []})"));
        engine.load_scene("Inspect");
        // Stepped once between asking for the scene and using it, since active_scene() is
        // dereferenced below and has to be the scene just loaded.
        engine.step();
        tavo::AssetArchive& archive = tavo::ArchiveLibrary::of(engine).open(archive_path);
        archive.load_template(name).instantiate(*engine.active_scene());
        // At least one frame runs, even for --seconds 0. Fractions of a frame are dropped: 2.5
        // seconds give 75 frames, 0.05 seconds give 1.5 and so one.
        engine.run_frames(static_cast<std::uint64_t>(std::max(1.0, seconds * 30)));
        tavo::SceneRenderer renderer(engine, false);
        // A failed write is reported by its return value, not by an exception, so the gathered log
        // lines serve as the reason.
        if (!renderer.write_screenshot(out)) {
            std::cerr << "tavo inspect: " << problems;
            return 1;
        }
        std::cerr << problems;
    } catch (const std::exception& failure) {
        std::cerr << "tavo inspect: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}

// An empty list becomes "-", so that a heading such as "events" is not followed by nothing.
std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        joined += (joined.empty() ? "" : ", ") + part;
    }
    return joined.empty() ? "-" : joined;
}

// Stream formatting keeps six significant digits and drops trailing zeros: 0.5 prints as "0.5"
// where std::to_string would give "0.500000".
std::string number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Writes one section per kind of content, with its heading even when the section is empty. A file
// name absent from the pictures or entries tables makes at() throw, which ends the whole listing.
void list(tavo::AssetArchive& archive, std::ostream& out) {
    const tavo::ArchiveContents& contents = archive.contents();
    out << "archive " << archive.path().string() << " (format " << contents.format << ")\n";
    out << "templates:\n";
    for (const std::string& name : archive.template_names()) {
        // Templates are loaded one by one because the object count and component types come from
        // the loaded template, not from the table of contents.
        tavo::ObjectTemplate& made = archive.load_template(name);
        out << "  " << name << ": " << made.object_count() << " objects; components "
            << join(made.component_types()) << "\n";
    }
    out << "sprites:\n";
    for (const tavo::SpriteEntry& sprite : contents.sprites) {
        tavo::PictureSize size = contents.pictures.at(sprite.file);
        out << "  " << sprite.name << ": " << sprite.file << " " << size.width << "x"
            << size.height;
        // Only a sprite with a rectangle of its own gets this part; the size before it is that of
        // the whole picture file.
        if (sprite.rect) {
            out << " rect " << number((*sprite.rect)[0]) << "," << number((*sprite.rect)[1]) << ","
                << number((*sprite.rect)[2]) << "," << number((*sprite.rect)[3]);
        }
        out << " pivot " << number(sprite.pivot.x) << "," << number(sprite.pivot.y)
            << " pixels_per_unit " << number(sprite.pixels_per_unit) << "\n";
    }
    out << "textures:\n";
    for (const tavo::TextureEntry& texture : contents.textures) {
        tavo::PictureSize size = contents.pictures.at(texture.file);
        out << "  " << texture.name << ": " << texture.file << " " << size.width << "x"
            << size.height << "\n";
    }
    out << "materials:\n";
    for (const tavo::MaterialEntry& material : contents.materials) {
        std::vector<std::string> colors;
        for (const auto& [name, color] : material.colors) {
            colors.push_back(name);
        }
        out << "  " << material.name << ": shader " << material.shader << "; colours "
            << join(colors) << "; texture " << (material.texture.empty() ? "-" : material.texture)
            << "\n";
    }
    out << "audio:\n";
    for (const tavo::FileEntry& clip : contents.audio_clips) {
        out << "  " << clip.name << ": " << clip.file << " "
            << contents.entries.at(clip.file).size() << " bytes\n";
    }
    out << "fonts:\n";
    for (const tavo::FileEntry& font : contents.fonts) {
        out << "  " << font.name << ": " << font.file << " "
            << contents.entries.at(font.file).size() << " bytes\n";
    }
    out << "clips:\n";
    for (const tavo::DataEntry& entry : contents.animation_clips) {
        // Loaded objects are looked up under a prefixed name: the entry "Run" is found as
        // "clip/Run", and controllers likewise under "controller/".
        auto* clip = archive.find<tavo::AnimationClip>("clip/" + entry.name);
        std::vector<std::string> events;
        for (const tavo::AnimationEvent& event : clip->events()) {
            events.push_back(event.method + "@" + number(event.time));
        }
        out << "  " << entry.name << ": length " << number(clip->length()) << "s"
            << (clip->loop() ? " loop" : "") << "; " << clip->curves().size() << " curves; events "
            << join(events) << "\n";
    }
    out << "controllers:\n";
    for (const tavo::DataEntry& entry : contents.controllers) {
        auto* controller = archive.find<tavo::AnimatorController>("controller/" + entry.name);
        std::vector<std::string> states;
        for (const tavo::AnimatorState& state : controller->states()) {
            // The clip's own name follows in brackets, as in "Idle(IdleLoop)"; a state without a
            // clip shows its name alone.
            states.push_back(state.name + (state.clip ? "(" + state.clip->name() + ")" : ""));
        }
        std::vector<std::string> parameters;
        for (const auto& [name, value] : controller->parameters()) {
            parameters.push_back(name);
        }
        out << "  " << entry.name << ": states " << join(states) << "; default "
            << controller->default_state() << "; bools " << join(parameters) << "; "
            << controller->transitions().size() << " transitions\n";
    }
}

}  // namespace

int inspect_command(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    bool render = false;
    int width = 720, height = 1280;
    double seconds = 1;
    tavo::LogLevel level = tavo::LogLevel::quiet;
    tavo::Command command("inspect", inspect_usage, inspect_description, inspect_footer);
    // Three is the most either form takes. The exact count depends on --render, which may come
    // after the names, so it is checked once parsing is over.
    command.add_positional("ARCHIVE", positional, 3);
    command.add(
        tavo::switch_flag("--render", "place NAME, run it and write one frame to OUT.png", render));
    command.add(
        tavo::size_flag("--size", "the frame's size (default 720x1280)", 1, 8192, width, height));
    // The handler answers with the complaint, or with an empty string when the value is accepted;
    // seconds keeps its former value on a complaint.
    command.add({"--seconds", "S", "how long the template runs first (default 1)",
                 tavo::FlagKind::number, [&seconds](const std::string& value) {
                     std::optional<double> chosen = tavo::flag_number(value);
                     if (!chosen || *chosen < 0 || *chosen > 600) {
                         return std::string("takes a number of seconds (0 to 600)");
                     }
                     seconds = *chosen;
                     return std::string();
                 }});
    for (tavo::Flag& flag : tavo::log_flags(level)) {
        command.add(std::move(flag));
    }
    // A value here means the command is already finished, and it is the exit code to return.
    if (std::optional<int> code = tavo::parse_or_exit(command, args)) {
        return *code;
    }
    tavo::route_library_log(level);
    if (render) {
        if (positional.size() != 3) {
            std::cerr << "tavo inspect: --render needs ARCHIVE NAME OUT.png\nTry `tavo inspect "
                         "--help`.\n";
            return 2;
        }
        return render_template(positional[0], positional[1], positional[2], width, height, seconds);
    }
    if (positional.size() != 1) {
        std::cerr << "tavo inspect: needs one ARCHIVE\nTry `tavo inspect --help`.\n";
        return 2;
    }
    try {
        tavo::Engine engine(tavo::Engine::Options{});
        engine.log().set_echo_to_stderr(false);
        tavo::register_system_types(engine.types());
        tavo::ArchiveOptions options;
        // The listing needs the pictures' sizes, which it takes from the contents table, and not
        // their pixels.
        options.decode_pictures_ahead = false;
        tavo::AssetArchive& archive = tavo::ArchiveLibrary::of(engine, options).open(positional[0]);
        // Gathered in memory first, so an archive that fails halfway leaves nothing on standard
        // output.
        std::ostringstream listing;
        list(archive, listing);
        std::cout << listing.str();
    } catch (const std::exception& failure) {
        std::cerr << "tavo inspect: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
