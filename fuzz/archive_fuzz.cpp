// libFuzzer target for the archive reader. The first byte picks what the rest is: a whole zip
// (entries, sizes, the manifest inside), a manifest over a fixed set of entries, or an object
// tree of a template. Bad input must end in ArchiveError / TreeError / ClipError, never a crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/anim/animator_controller.hpp"
#include "platform/archive/archive_format.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/type_registry.hpp"

namespace {

std::vector<std::byte> bytes_of(std::string_view text) {
    std::vector<std::byte> bytes(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[i] = static_cast<std::byte>(text[i]);
    }
    return bytes;
}

// What a manifest may point at: a picture header, a template, a sound.
std::map<std::string, std::vector<std::byte>> fixed_entries() {
    static const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0,
                                        0,    13,  'I', 'H', 'D',  'R',  0,    0,    0, 4,
                                        0,    0,   0,   4,   8,    6,    0,    0,    0};
    std::vector<std::byte> picture(sizeof png);
    for (std::size_t i = 0; i < sizeof png; ++i) {
        picture[i] = static_cast<std::byte>(png[i]);
    }
    return {{"pictures/a.png", picture},
            {"templates/t.json", bytes_of(R"({"objects": [{"id": 1, "name": "A"}]})")},
            {"sounds/s.wav", bytes_of("RIFF")}};
}

// Makes the clips and controllers the way an archive does, then reads each template tree.
void use(const tavo::ArchiveContents& contents, const tavo::TypeRegistry& types) {
    std::map<std::string, std::unique_ptr<tavo::AnimationClip>> clips;
    for (const tavo::DataEntry& entry : contents.animation_clips) {
        try {
            clips[entry.name] = tavo::AnimationClip::parse(entry.data, entry.name);
        } catch (const tavo::ClipError&) {
        }
    }
    for (const tavo::DataEntry& entry : contents.controllers) {
        try {
            tavo::AnimatorController::parse(entry.data, entry.name, [&](const std::string& name) {
                auto found = clips.find(name);
                return found == clips.end() ? nullptr : found->second.get();
            });
        } catch (const tavo::ClipError&) {
        }
    }
    for (const tavo::TemplateEntry& entry : contents.templates) {
        try {
            tavo::ObjectTree::parse(tavo::read_template_json(contents, entry.file), types,
                                    entry.file);
        } catch (const tavo::ArchiveError&) {
        } catch (const tavo::TreeError&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const tavo::TypeRegistry types;
    tavo::ArchiveLimits limits;
    limits.max_entry_size = 1 << 20;
    limits.max_total_size = 4 << 20;
    std::span<const std::byte> rest(reinterpret_cast<const std::byte*>(data + 1), size - 1);
    try {
        switch (data[0] % 3) {
            case 0:
                use(tavo::read_archive(rest, "fuzz.zip", limits), types);
                break;
            case 1:
                use(tavo::read_manifest(rest, fixed_entries(), "fuzz.zip", limits), types);
                break;
            default: {
                tavo::ArchiveContents contents;
                contents.source = "fuzz.zip";
                contents.entries["templates/t.json"] =
                    std::vector<std::byte>(rest.begin(), rest.end());
                contents.templates.push_back({"T", "templates/t.json"});
                use(contents, types);
                break;
            }
        }
    } catch (const tavo::ArchiveError&) {
    }
    return 0;
}
