#include <iostream>
#include <sstream>

#include "cli/archive_commands.hpp"
#include "cli/system_types.hpp"
#include "platform/anim/animator.hpp"
#include "platform/archive/asset_archive.hpp"
#include "platform/core/engine.hpp"

namespace {

constexpr const char* inspect_help = R"(usage: tavo inspect ARCHIVE

Lists what the asset archive holds: its object templates with their object counts and the
component types they use, then its sprites, textures, materials, audio clips, fonts,
animation clips (length, loop, events) and animator controllers (states, parameters).
Exit codes: 0 listed, 1 the archive cannot be read, 2 bad arguments.
)";

std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        joined += (joined.empty() ? "" : ", ") + part;
    }
    return joined.empty() ? "-" : joined;
}

std::string number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

void list(tavo::AssetArchive& archive, std::ostream& out) {
    const tavo::ArchiveContents& contents = archive.contents();
    out << "archive " << archive.path().string() << " (format " << contents.format << ")\n";
    out << "templates:\n";
    for (const std::string& name : archive.template_names()) {
        tavo::ObjectTemplate& made = archive.load_template(name);
        out << "  " << name << ": " << made.object_count() << " objects; components "
            << join(made.component_types()) << "\n";
    }
    out << "sprites:\n";
    for (const tavo::SpriteEntry& sprite : contents.sprites) {
        tavo::PictureSize size = contents.pictures.at(sprite.file);
        out << "  " << sprite.name << ": " << sprite.file << " " << size.width << "x"
            << size.height;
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
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::cout << inspect_help;
            return 0;
        }
        if (arg == "--render") {
            std::cerr << "tavo inspect: --render needs the renderer, which this build lacks\n";
            return 2;
        }
        positional.push_back(arg);
    }
    if (positional.size() != 1) {
        std::cerr << "tavo inspect: needs one ARCHIVE\nTry `tavo inspect --help`.\n";
        return 2;
    }
    try {
        tavo::Engine engine(tavo::Engine::Options{});
        engine.log().set_echo_to_stderr(false);
        tavo::register_system_types(engine.types());
        engine.types().add<tavo::Animator>();
        tavo::ArchiveOptions options;
        options.decode_pictures_ahead = false;
        tavo::AssetArchive& archive = tavo::ArchiveLibrary::of(engine, options).open(positional[0]);
        std::ostringstream listing;
        list(archive, listing);
        std::cout << listing.str();
    } catch (const std::exception& failure) {
        std::cerr << "tavo inspect: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
