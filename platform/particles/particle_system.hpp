#pragma once
// A particle system: emission, shape, motion with gravity and noise, size and colour over
// lifetime, drawn as one batch with its material's tint. Seeded, so a run repeats exactly;
// it runs on scaled time times its simulation speed.
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/visuals/assets.hpp"
#include "platform/visuals/scene_renderer.hpp"

namespace tavo {

// A curve over normalised lifetime: keys (time, value), linear between them; no keys is 1.
struct LifetimeCurve {
    std::vector<Vec2> keys;
    static void describe(Describer<LifetimeCurve>& d);
    float evaluate(float t) const;
};

struct Burst {
    float time = 0;
    int count = 10;
    static void describe(Describer<Burst>& d);
};

struct MainModule {
    float duration = 5;
    bool loop = true;
    float startLifetime = 5;
    float startSpeed = 5;
    float startSize = 1;
    Color startColor{1, 1, 1, 1};
    float startRotation = 0;  // degrees
    float simulationSpeed = 1;
    int maxParticles = 1000;
    float gravityModifier = 0;
    int simulationSpace = 0;  // 0 local, 1 world
    bool playOnAwake = true;
    std::int64_t randomSeed = 1;
    static void describe(Describer<MainModule>& d);
};

struct EmissionModule {
    bool enabled = true;
    float rateOverTime = 10;
    std::vector<Burst> bursts;
    static void describe(Describer<EmissionModule>& d);
};

struct ShapeModule {
    enum Type { cone = 0, circle = 1, box = 2, sphere = 3 };
    bool enabled = true;
    int shapeType = cone;
    float angle = 25;  // degrees, cone
    float radius = 1;
    Vec3 boxSize{1, 1, 1};
    static void describe(Describer<ShapeModule>& d);
};

struct NoiseModule {
    bool enabled = false;
    float strength = 1;
    bool separateAxes = false;
    float strengthX = 1, strengthY = 1, strengthZ = 1;
    float frequency = 0.5f;
    float scrollSpeed = 0;
    static void describe(Describer<NoiseModule>& d);
};

struct SizeOverLifetimeModule {
    bool enabled = false;
    bool separateAxes = false;
    LifetimeCurve x, y, z;
    float xMultiplier = 1, yMultiplier = 1, zMultiplier = 1;
    static void describe(Describer<SizeOverLifetimeModule>& d);
};

struct ColorOverLifetimeModule {
    bool enabled = false;
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 0};
    static void describe(Describer<ColorOverLifetimeModule>& d);
};

struct ParticleRendererModule {
    Ref<Material> material;
    float minParticleSize = 0;  // fraction of the view height a particle is drawn at least
    int sortingOrder = 0;
    static void describe(Describer<ParticleRendererModule>& d);
};

class ParticleSystem : public Behaviour<ParticleSystem>, public SceneDrawable {
  public:
    static constexpr std::string_view type_name = "ParticleSystem";

    struct Particle {
        Vec3 position;  // in the system's space (local or world)
        Vec3 velocity;
        float age = 0;
        float lifetime = 1;
        float size = 1;
        float rotation = 0;
        Color color;
    };

    MainModule main;
    EmissionModule emission;
    ShapeModule shape;
    NoiseModule noise;
    SizeOverLifetimeModule sizeOverLifetime;
    ColorOverLifetimeModule colorOverLifetime;
    ParticleRendererModule renderer;

    static void describe(Describer<ParticleSystem>& d);
    void Awake() override;
    void Update() override;

    void Play();
    void Stop();  // stops emitting; live particles run out
    void Clear();
    bool isPlaying() const { return playing_; }
    // Advances the simulation by `seconds` of its own time (already scaled).
    void Simulate(float seconds);

    const std::vector<Particle>& particles() const { return particles_; }
    // The drawn size of a particle: its size times size over lifetime.
    float drawn_size(const Particle& particle) const;
    Color drawn_color(const Particle& particle) const;
    float time() const { return time_; }

    int sorting_order() const override { return renderer.sortingOrder; }
    void draw(const render::Affine2D& object_to_pixels, const render::Affine2D& world_to_pixels,
              float target_height, render::DrawList& list) const override;

  private:
    // Births of `count` particles with ages from `oldest_age` down to `youngest_age`.
    void emit(int count, float oldest_age, float youngest_age);
    Vec3 noise_at(const Vec3& position) const;

    std::vector<Particle> particles_;
    mutable render::TextureHandle default_texture_;
    std::mt19937 random_;
    float time_ = 0;
    float emit_carry_ = 0;
    bool playing_ = false;
};

}  // namespace tavo
