/*
 * Supplies what the archive tests share: a component full of references, builders for archive
 * entries held in memory, and a fixture with a running engine. A test takes the sample entries,
 * changes some of them, has the fixture zip them into its temporary folder and opens the result
 * through the library tied to that engine. The fixture has already loaded an empty scene, so
 * copies have a place to go and any root found there was made by the test.
 */
#pragma once
// Small archives built in the test: a manifest, object trees and PNG pictures drawn with Cairo,
// zipped with the archive layer's writer into a temporary folder.
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/archive/asset_archive.hpp"
#include "platform/core/engine.hpp"
#include "tests/files/temporary_folder.hpp"
#include "tests/support/zip_text.hpp"

namespace tavo::testing {

// A component with one field of every kind a template points with.
class Holder : public Behaviour<Holder> {
  public:
    static constexpr std::string_view type_name = "Test.Holder";
    // Templates fill these members by name, such as "count" or "peer". The awoken counter is left
    // out, so it is not template data and changes only when Awake runs.
    static void describe(Describer<Holder>& describer) {
        describer.TAVO_FIELD(count)
            .TAVO_FIELD(label)
            .TAVO_FIELD(other)
            .TAVO_FIELD(peer)
            .TAVO_FIELD(sprite)
            .TAVO_FIELD(material)
            .TAVO_FIELD(sound);
    }
    int count = 0;
    std::string label;
    Ref<GameObject> other;
    Ref<Holder> peer;
    Ref<PackedSprite> sprite;
    Ref<PackedMaterial> material;
    Ref<PackedSound> sound;
    int awoken = 0;
    void Awake() override { ++awoken; }
};

// A PNG of one colour (straight ARGB), drawn and encoded by Cairo.
inline std::vector<std::byte> png_picture(int width, int height, double r, double g, double b,
                                          double a) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cairo = cairo_create(surface);
    cairo_set_source_rgba(cairo, r, g, b, a);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    std::vector<std::byte> bytes;
    // Cairo takes a plain C callback, so the lambda captures nothing and reaches the vector
    // through closure. The PNG may arrive in several pieces, so each call appends to what is
    // there.
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* out = static_cast<std::vector<std::byte>*>(closure);
            for (unsigned int i = 0; i < length; ++i) {
                out->push_back(static_cast<std::byte>(data[i]));
            }
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

// Objects 1..count, each the child of the one before; the first names `first_parent` (0: none).
inline std::string parent_chain(int count, int first_parent = 0) {
    std::string text = R"({"objects": [)";
    for (int id = 1; id <= count; ++id) {
        // The first object takes the caller's parent and later ones take the id before theirs. So
        // parent_chain(2) puts N2 under a parentless N1, while parent_chain(2, 2) also puts N1
        // under 2 and closes a cycle.
        int parent = id == 1 ? first_parent : id - 1;
        text += (id > 1 ? ", " : "") + std::string(R"({"id": )") + std::to_string(id) +
                R"(, "name": "N)" + std::to_string(id) + "\"" +
                (parent ? R"(, "parent": )" + std::to_string(parent) : std::string()) + "}";
    }
    return text + "]}";
}

// The smallest good archive with a template of two objects pointing at each other and at every
// kind of asset; tests change one entry to make it bad.
inline std::map<std::string, std::vector<std::byte>> sample_entries() {
    std::map<std::string, std::vector<std::byte>> entries;
    // The section and the name together form the key an asset is found by, as in "sprite/Red". Red
    // and Back share one picture file, and Glow uses the texture named Back, so removing or
    // renaming one entry can break another.
    entries["archive.json"] = bytes_of(R"({
        "format": 1,
        "templates": {"Pair": {"file": "templates/pair.json"}},
        "sprites": {"Red": {"file": "pictures/red.png", "rect": [0, 0, 4, 2], "pivot": [0, 1],
                            "pixels_per_unit": 50}},
        "textures": {"Back": {"file": "pictures/red.png"}},
        "materials": {"Glow": {"shader": "UI/Additive", "colors": {"_TintColor": [1, 0, 0, 0.5]},
                               "texture": "Back"}},
        "audio": {"Beat": {"file": "sounds/beat.wav"}},
        "fonts": {"Title": {"file": "fonts/title.ttf"}},
        "clips": {"Spin": {"length": 2, "curves": [{"property": "rotation.z",
                                                    "keys": [[0, 0], [2, 360]]}]}},
        "controllers": {"Main": {"states": [{"name": "Spin", "clip": "Spin"}]}}
    })");
    // Objects and components share one set of ids: $ref 2 is the child object and $ref 20 is its
    // component. Root and child point at each other, so no order of creation lets every reference
    // find its target already made.
    entries["templates/pair.json"] = bytes_of(R"({"objects": [
        {"id": 1, "name": "Root", "position": [1, 2, 3],
         "components": [{"id": 10, "type": "Test.Holder",
                         "fields": {"count": 7, "label": "root", "other": {"$ref": 2},
                                    "peer": {"$ref": 20}, "sprite": {"$asset": "sprite/Red"},
                                    "material": {"$asset": "material/Glow"},
                                    "sound": {"$asset": "audio/Beat"}}}]},
        {"id": 2, "name": "Child", "parent": 1, "scale": [2, 2, 2],
         "components": [{"id": 20, "type": "Test.Holder",
                         "fields": {"other": {"$ref": 1}, "peer": {"$ref": 10},
                                    "sprite": {"$asset": "sprite/Red"}}}]}
    ]})");
    // The picture is 4 by 4, so the sprite's rect of 4 by 2 fits inside it.
    entries["pictures/red.png"] = png_picture(4, 4, 1, 0, 0, 1);
    entries["sounds/beat.wav"] = bytes_of("RIFF-not-decoded-here");
    entries["fonts/title.ttf"] = bytes_of("font bytes");
    return entries;
}

class ArchiveTest : public ::testing::Test {
  protected:
    ArchiveTest() : engine(Engine::Options{}) {
        engine.log().set_echo_to_stderr(false);
        engine.log().add_sink([this](const std::string& line) { log.push_back(line); });
        engine.types().add<Holder>();
        // scene() dereferences the active scene, so one must be loaded before a test body runs.
        engine.register_scene("Test", Json::parse(R"({"objects": []})"));
        engine.load_scene("Test");
        engine.step();
    }

    std::filesystem::path write(const std::map<std::string, std::vector<std::byte>>& entries,
                                const std::string& name = "sample.zip") {
        std::vector<ZipEntryData> list;
        for (const auto& [entry, bytes] : entries) {
            // The map yields entries sorted by name, so the order in the zip does not depend on
            // the order in which a test changed them.
            list.push_back({entry, bytes});
        }
        std::filesystem::path path = folder.path() / name;
        write_zip(path, list);
        return path;
    }

    ArchiveLibrary& library(ArchiveOptions options = {}) {
        // Repeated calls reach the same library for this engine; tests open through one call and
        // ask is_open through another.
        return ArchiveLibrary::of(engine, options);
    }

    Scene& scene() { return *engine.active_scene(); }

    // Runs frames until the request is done (at most a few seconds of frames).
    void finish(const AsyncOperation& request) {
        // Stepping lets the engine complete the request, and the sleep gives background work time;
        // without it, 2000 quick frames could pass before a file is read. A failed assertion
        // leaves only this helper, and the calling test goes on.
        for (int i = 0; i < 2000 && !request.done(); ++i) {
            engine.step();
            if (!request.done()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ASSERT_TRUE(request.done());
    }

    // Members are destroyed in reverse order, so the engine goes before the folder that holds the
    // archive files it opened.
    TemporaryFolder folder;
    Engine engine;
    std::vector<std::string> log;
};

}  // namespace tavo::testing
