// Opening an archive and loading a template of 500 objects and 50 sprites, and copying that
// template into a scene.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <filesystem>
#include <random>

#include "platform/archive/asset_archive.hpp"
#include "platform/core/engine.hpp"

namespace {

// Gives the template the three shapes of field a loader meets: an asset reference, an object
// reference and a plain number. The described names must match the keys that make_archive writes
// under "fields".
class SpriteHolder : public tavo::Behaviour<SpriteHolder> {
  public:
    static constexpr std::string_view type_name = "Bench.SpriteHolder";
    static void describe(tavo::Describer<SpriteHolder>& describer) {
        describer.TAVO_FIELD(sprite).TAVO_FIELD(next).TAVO_FIELD(speed);
    }
    tavo::Ref<tavo::PackedSprite> sprite;
    tavo::Ref<tavo::GameObject> next;
    float speed = 0;
};

constexpr int object_count = 500;
constexpr int sprite_count = 50;

// The remainders by 7, 5 and 3 repeat together only after 105 seeds, so the 50 pictures all have
// different background colours. The circle's radius runs from 20 to 59 and stays inside the
// picture: seed 49 gives 20 + 9 = 29.
std::vector<std::byte> picture(int seed) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 128, 128);
    cairo_t* cairo = cairo_create(surface);
    cairo_set_source_rgba(cairo, (seed % 7) / 7.0, (seed % 5) / 5.0, (seed % 3) / 3.0, 1);
    cairo_paint(cairo);
    cairo_arc(cairo, 64, 64, 20 + seed % 40, 0, 6.28);
    cairo_set_source_rgba(cairo, 1, 1, 1, 0.5);
    cairo_fill(cairo);
    cairo_destroy(cairo);
    std::vector<std::byte> bytes;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            // Cairo hands over the PNG in pieces, so each call appends. The pointer to the local
            // vector is good because the write finishes before the function returns.
            auto* out = static_cast<std::vector<std::byte>*>(closure);
            for (unsigned int i = 0; i < length; ++i) {
                out->push_back(static_cast<std::byte>(data[i]));
            }
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    // The surface has its own reference, apart from the context's, and must live until the PNG is
    // written.
    cairo_surface_destroy(surface);
    return bytes;
}

std::vector<std::byte> text(const std::string& value) {
    std::vector<std::byte> bytes(value.size());
    std::transform(value.begin(), value.end(), bytes.begin(),
                   [](char c) { return static_cast<std::byte>(c); });
    return bytes;
}

// 500 objects in a flat list under one root, each with a sprite and a reference to the next.
std::filesystem::path make_archive(const std::filesystem::path& folder) {
    tavo::Json manifest = {{"format", 1},
                           {"templates", {{"Big", {{"file", "templates/big.json"}}}}}};
    std::vector<tavo::ZipEntryData> entries;
    for (int i = 0; i < sprite_count; ++i) {
        std::string number = std::to_string(i);
        std::string file = "pictures/p";
        file += number;
        file += ".png";
        std::string name = "S";
        name += number;
        // The rectangle covers 64 by 64 of a 128 by 128 picture, a quarter of it.
        manifest["sprites"][name] = {{"file", file}, {"rect", {0, 0, 64, 64}}};
        entries.push_back({file, picture(i)});
    }
    tavo::Json objects = tavo::Json::array();
    // The root takes id 1 and counts towards the 500, so the loop adds 499 objects.
    objects.push_back({{"id", 1}, {"name", "Root"}});
    for (int i = 2; i <= object_count; ++i) {
        std::string sprite = "sprite/S";
        // Sprites are shared: objects 2, 52 and 102 all use S2, so each sprite serves nine or ten
        // objects.
        sprite += std::to_string(i % sprite_count);
        // "next" names an object that comes later in the list, so it cannot be bound until that
        // object exists. The last object points back to the root.
        tavo::Json fields = {{"sprite", {{"$asset", sprite}}},
                             {"next", {{"$ref", i == object_count ? 1 : i + 1}}},
                             {"speed", i * 0.5}};
        // Objects 2 to 20 hang under the root, and later ones under ids 2 to 21: object 21 goes
        // under 3, and object 39 under 21. A parent always comes before its children in the list.
        objects.push_back({{"id", i},
                           {"name", "Object" + std::to_string(i)},
                           {"parent", i <= 20 ? 1 : 1 + (i % 20) + 1},
                           {"position", {i, i * 2, 0}},
                           {"components", {{{"type", "Bench.SpriteHolder"}, {"fields", fields}}}}});
    }
    entries.push_back({"templates/big.json", text(tavo::Json{{"objects", objects}}.dump())});
    entries.push_back({"archive.json", text(manifest.dump())});
    std::filesystem::path path = folder / "big.zip";
    tavo::write_zip(path, entries);
    return path;
}

struct World {
    World() : engine(tavo::Engine::Options{}) {
        engine.log().set_echo_to_stderr(false);
        // The template names this type, so it is registered before any archive is loaded.
        engine.types().add<SpriteHolder>();
        engine.register_scene("Bench", tavo::Json::parse(R"({"objects": []})"));
        engine.load_scene("Bench");
        engine.step();
        // The random suffix keeps worlds of different runs from writing to the same folder.
        folder = std::filesystem::temp_directory_path() /
                 ("tavo-archive-bench-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(folder);
        path = make_archive(folder);
    }
    ~World() {
        // With an error code a failed removal does not throw, which would end the program from
        // inside a destructor.
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    tavo::Engine engine;
    std::filesystem::path folder;
    std::filesystem::path path;
};

void BM_OpenAndLoadTemplate(benchmark::State& state) {
    // Built before the loop, so writing the archive is not timed.
    World world;
    tavo::ArchiveLibrary& library = tavo::ArchiveLibrary::of(world.engine);
    for (auto _ : state) {
        tavo::AssetArchive& archive = library.open(world.path);
        tavo::ObjectTemplate& big = archive.load_template("Big");
        benchmark::DoNotOptimize(&big);
        // Closing is untimed and lets the next pass open and load again. Neither reference may be
        // used after it.
        state.PauseTiming();
        archive.close(tavo::ArchiveClose::destroy_objects);
        world.engine.step();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndLoadTemplate)->Unit(benchmark::kMillisecond);

void BM_Instantiate(benchmark::State& state) {
    World world;
    tavo::AssetArchive& archive = tavo::ArchiveLibrary::of(world.engine).open(world.path);
    tavo::ObjectTemplate& big = archive.load_template("Big");
    state.counters["objects"] = static_cast<double>(big.object_count());
    for (auto _ : state) {
        tavo::GameObject& made = big.instantiate(*world.engine.active_scene());
        // Without this clean-up each pass would leave another 500 objects in the scene, and later
        // copies would be timed in an ever larger one.
        state.PauseTiming();
        world.engine.destroy(made);
        world.engine.step();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Instantiate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
