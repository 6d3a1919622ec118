/*
 * Simulates particles on the CPU and draws them as one batch. Each update ages and moves the
 * living particles, removes those past their lifetime, and then adds new ones from the steady rate
 * and the bursts; drawing reads the result and works out the current size and colour. The system's
 * clock, the fraction of a particle still owed and the random generator carry over from step to
 * step, so the same seed with the same steps and settings repeats the same particles. Stopping
 * ends births only: living particles run on until they expire or are cleared.
 */
#include "platform/particles/particle_system.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.hpp"

namespace tavo {

namespace {

constexpr float pi = 3.14159265358979f;
// Downward acceleration along y at a gravityModifier of 1.
constexpr float gravity = 9.81f;

// Smooth value noise in three dimensions, in [-1, 1]: repeatable for a seed.
float hash(int x, int y, int z, std::uint32_t seed) {
    // Mixing in unsigned arithmetic makes overflow and negative coordinates wrap in a defined way,
    // which keeps the result repeatable.
    std::uint32_t h = seed * 0x9E3779B9u ^ static_cast<std::uint32_t>(x) * 0x85EBCA6Bu ^
                      static_cast<std::uint32_t>(y) * 0xC2B2AE35u ^
                      static_cast<std::uint32_t>(z) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    // The low 24 bits, 0 to 16777215, divided by 8388607 give about 0 to 2, shifted down to about
    // -1 to 1.
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0x7FFFFF) - 1.0f;
}

// Hashes the eight corners of the unit cell around the point and blends them along x, then y, then
// z. At whole coordinates the result is the corner's own value.
float value_noise(float x, float y, float z, std::uint32_t seed) {
    // Floor, not truncation, keeps cells continuous below zero: -0.25 lies in cell -1 with a
    // fraction of 0.75.
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y)),
        z0 = static_cast<int>(std::floor(z));
    float fx = x - x0, fy = y - y0, fz = z - z0;
    // The slope is zero at both ends, so neighbouring cells meet without a crease; 0.25 becomes
    // 0.15625.
    auto smooth = [](float t) { return t * t * (3 - 2 * t); };
    float sx = smooth(fx), sy = smooth(fy), sz = smooth(fz);
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    float c[2][2][2];
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < 2; ++k) {
                c[i][j][k] = hash(x0 + i, y0 + j, z0 + k, seed);
            }
        }
    }
    float x00 = lerp(c[0][0][0], c[1][0][0], sx), x10 = lerp(c[0][1][0], c[1][1][0], sx);
    float x01 = lerp(c[0][0][1], c[1][0][1], sx), x11 = lerp(c[0][1][1], c[1][1][1], sx);
    return lerp(lerp(x00, x10, sy), lerp(x01, x11, sy), sz);
}

}  // namespace

void LifetimeCurve::describe(Describer<LifetimeCurve>& d) {
    d.TAVO_FIELD(keys);
}

// Interpolates linearly between keys, which must be in ascending x, and holds the end values
// outside them. Keys (0, 0), (0.5, 1), (1, 0) give 0.5 at t = 0.75. Two keys with the same x make
// a step: at that x the earlier value holds, just past it the later one.
float LifetimeCurve::evaluate(float t) const {
    if (keys.empty()) {
        // 1 is neutral, because drawn_size multiplies by the result.
        return 1;
    }
    if (t <= keys.front().x) {
        return keys.front().y;
    }
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i].x) {
            float span = keys[i].x - keys[i - 1].x;
            float along = span > 0 ? (t - keys[i - 1].x) / span : 1;
            return keys[i - 1].y + (keys[i].y - keys[i - 1].y) * along;
        }
    }
    return keys.back().y;
}

void Burst::describe(Describer<Burst>& d) {
    d.TAVO_FIELD(time).TAVO_FIELD(count);
}

void MainModule::describe(Describer<MainModule>& d) {
    d.TAVO_FIELD(duration)
        .TAVO_FIELD(loop)
        .TAVO_FIELD(startLifetime)
        .TAVO_FIELD(startSpeed)
        .TAVO_FIELD(startSize)
        .TAVO_FIELD(startColor)
        .TAVO_FIELD(startRotation)
        .TAVO_FIELD(simulationSpeed)
        .TAVO_FIELD(maxParticles)
        .TAVO_FIELD(gravityModifier)
        .TAVO_FIELD(simulationSpace)
        .TAVO_FIELD(playOnAwake)
        .TAVO_FIELD(randomSeed);
}

void EmissionModule::describe(Describer<EmissionModule>& d) {
    d.TAVO_FIELD(enabled).TAVO_FIELD(rateOverTime).TAVO_FIELD(bursts);
}

void ShapeModule::describe(Describer<ShapeModule>& d) {
    d.TAVO_FIELD(enabled).TAVO_FIELD(shapeType).TAVO_FIELD(angle).TAVO_FIELD(radius).TAVO_FIELD(
        boxSize);
}

void NoiseModule::describe(Describer<NoiseModule>& d) {
    d.TAVO_FIELD(enabled)
        .TAVO_FIELD(strength)
        .TAVO_FIELD(separateAxes)
        .TAVO_FIELD(strengthX)
        .TAVO_FIELD(strengthY)
        .TAVO_FIELD(strengthZ)
        .TAVO_FIELD(frequency)
        .TAVO_FIELD(scrollSpeed);
}

void SizeOverLifetimeModule::describe(Describer<SizeOverLifetimeModule>& d) {
    d.TAVO_FIELD(enabled)
        .TAVO_FIELD(separateAxes)
        .TAVO_FIELD(x)
        .TAVO_FIELD(y)
        .TAVO_FIELD(z)
        .TAVO_FIELD(xMultiplier)
        .TAVO_FIELD(yMultiplier)
        .TAVO_FIELD(zMultiplier);
}

void ColorOverLifetimeModule::describe(Describer<ColorOverLifetimeModule>& d) {
    d.TAVO_FIELD(enabled).TAVO_FIELD(startColor).TAVO_FIELD(endColor);
}

void ParticleRendererModule::describe(Describer<ParticleRendererModule>& d) {
    d.TAVO_FIELD(material).TAVO_FIELD(minParticleSize).TAVO_FIELD(sortingOrder);
}

void ParticleSystem::describe(Describer<ParticleSystem>& d) {
    d.TAVO_FIELD(main)
        .TAVO_FIELD(emission)
        .TAVO_FIELD(shape)
        .TAVO_FIELD(noise)
        .TAVO_FIELD(sizeOverLifetime)
        .TAVO_FIELD(colorOverLifetime)
        .TAVO_FIELD(renderer);
}

void ParticleSystem::Awake() {
    // The generator is seeded here and not in Play, so stopping and playing again continues the
    // sequence.
    random_.seed(static_cast<std::uint32_t>(main.randomSeed));
    if (main.playOnAwake) {
        Play();
    }
}

void ParticleSystem::Update() {
    Simulate(engine().time().delta_time * main.simulationSpeed);
}

void ParticleSystem::Play() {
    playing_ = true;
}

void ParticleSystem::Stop() {
    playing_ = false;
}

void ParticleSystem::Clear() {
    particles_.clear();
}

// Adds up to count particles whose ages run evenly from oldest_age to youngest_age at the end of
// the current step. The cap is tested before each birth, so a full system drops the rest, and a
// negative maxParticles allows none. The order of the random draws is part of what a seed
// reproduces: adding or moving one changes the particles that follow.
void ParticleSystem::emit(int count, float oldest_age, float youngest_age) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0;
         i < count && static_cast<int>(particles_.size()) < std::max(0, main.maxParticles); ++i) {
        Particle particle;
        Vec3 direction{0, 1, 0};
        if (shape.enabled) {
            float turn = unit(random_) * 2 * pi;
            // The square root spreads births evenly over the disc's area: a draw of 0.25 lands at
            // half the radius, inside which lies a quarter of the area.
            float reach = std::sqrt(unit(random_)) * shape.radius;
            switch (shape.shapeType) {
                case ShapeModule::cone: {
                    // The angle is in degrees to either side of straight up: with an angle of 30,
                    // draws of 0, 0.5 and 1 tilt by -30, 0 and 30. The tilt lies in the x-y plane,
                    // while the birth disc lies in x-z.
                    float spread = (unit(random_) * 2 - 1) * shape.angle * pi / 180;
                    particle.position = {reach * std::cos(turn), 0, reach * std::sin(turn)};
                    direction = {std::sin(spread), std::cos(spread), 0};
                    break;
                }
                case ShapeModule::circle:
                    particle.position = {reach * std::cos(turn), reach * std::sin(turn), 0};
                    direction = {std::cos(turn), std::sin(turn), 0};
                    break;
                case ShapeModule::box:
                    // The box is centred on the origin, and its particles keep the upward
                    // direction set above.
                    particle.position = {(unit(random_) - 0.5f) * shape.boxSize.x,
                                         (unit(random_) - 0.5f) * shape.boxSize.y,
                                         (unit(random_) - 0.5f) * shape.boxSize.z};
                    break;
                default: {
                    // A uniform height with a uniform turn gives directions spread evenly over a
                    // sphere, as bands of equal height have equal area.
                    float height = unit(random_) * 2 - 1;
                    float ring = std::sqrt(std::max(0.0f, 1 - height * height));
                    direction = {ring * std::cos(turn), ring * std::sin(turn), height};
                    // The cube root does for volume what the square root does for the disc: a draw
                    // of 0.125 gives half the radius, which encloses an eighth of the volume.
                    float depth = std::cbrt(unit(random_)) * shape.radius;
                    particle.position = direction * depth;
                    break;
                }
            }
        }
        particle.velocity = direction * main.startSpeed;
        // Kept above zero because drawing divides age by lifetime.
        particle.lifetime = std::max(1e-3f, main.startLifetime);
        particle.size = main.startSize;
        particle.rotation = main.startRotation;
        particle.color = main.startColor;
        // In space 1 the object's position is added once, at birth, and draw uses the world
        // transform, so living particles stay behind when the object moves.
        if (main.simulationSpace == 1) {
            particle.position = particle.position + game_object().transform.local_position;
        }
        // Births spread over the step: each particle has lived part of it already.
        float share = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 1.0f;
        // Three particles between ages 0.1 and 0 get 0.1, 0.05 and 0; a single one gets the
        // youngest age.
        particle.age = oldest_age + (youngest_age - oldest_age) * share;
        particle.position = particle.position + particle.velocity * particle.age;
        // After a long step a particle may already have outlived itself, and it is then never
        // stored.
        if (particle.age < particle.lifetime) {
            particles_.push_back(particle);
        }
    }
}

Vec3 ParticleSystem::noise_at(const Vec3& position) const {
    float f = noise.frequency;
    float scroll = noise.scrollSpeed * time_;
    auto seed = static_cast<std::uint32_t>(main.randomSeed);
    // Each component has its own seed, so the three axes do not move in step, and scrolls along
    // its own axis as time passes.
    Vec3 field{value_noise(position.x * f + scroll, position.y * f, position.z * f, seed),
               value_noise(position.x * f, position.y * f + scroll, position.z * f, seed + 1),
               value_noise(position.x * f, position.y * f, position.z * f + scroll, seed + 2)};
    if (noise.separateAxes) {
        return {field.x * noise.strengthX, field.y * noise.strengthY, field.z * noise.strengthZ};
    }
    return field * noise.strength;
}

void ParticleSystem::Simulate(float seconds) {
    // Written this way round so that a NaN step is refused along with zero and negative ones.
    if (!(seconds > 0)) {
        return;
    }
    float previous = time_;
    time_ += seconds;
    // Living particles move before any are born, because emit already advances newborns to the end
    // of the step; the other order would move them twice.
    for (Particle& particle : particles_) {
        particle.age += seconds;
        particle.velocity.y -= gravity * main.gravityModifier * seconds;
        particle.position = particle.position + particle.velocity * seconds;
        if (noise.enabled) {
            // Noise shifts the position and leaves the velocity alone, so its push does not build
            // up from step to step.
            particle.position = particle.position + noise_at(particle.position) * seconds;
        }
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
    // Without looping, the last step that emits is the one that starts before the duration is
    // over.
    bool emitting = playing_ && emission.enabled && (main.loop || previous < main.duration);
    if (!emitting) {
        return;
    }
    float rate = std::max(0.0f, emission.rateOverTime);
    // Carries the fraction of a particle over, so the rate holds at any step length: at 10 a
    // second, a step of 0.25 gives 2.5, so 2 are born and 0.5 is kept; the next such step reaches
    // 3.
    emit_carry_ += rate * seconds;
    int count = static_cast<int>(emit_carry_);
    emit_carry_ -= static_cast<float>(count);
    if (count > 0) {
        // The first of these was due (count - 1) / rate before the step's end, the last now-ish.
        float oldest =
            rate > 0 ? std::min(seconds, (static_cast<float>(count) - 1 + emit_carry_) / rate) : 0;
        emit(count, oldest, emit_carry_ / std::max(rate, 1e-6f));
    }
    // Bursts fire once per cycle, when the cycle time passes theirs.
    if (main.duration > 0) {
        for (const Burst& burst : emission.bursts) {
            // Starts from the cycle in which the step began and walks on, so a long step that
            // covers several cycles fires the burst in each. With a duration of 2 and a burst at
            // 0.5, a step from 4.4 to 4.6 starts at cycle 4 and fires at 4.5, giving particles
            // aged 0.1.
            float cycle_start = std::floor(previous / main.duration) * main.duration;
            for (float cycle = cycle_start; cycle < time_; cycle += main.duration) {
                float at = cycle + burst.time;
                // The step includes its start and excludes its end, so a burst due exactly between
                // two steps fires in the later one alone. Without looping, just the first cycle
                // counts.
                if (at >= previous && at < time_ && (main.loop || cycle == 0)) {
                    emit(std::max(0, burst.count), time_ - at, time_ - at);
                }
            }
        }
    }
}

float ParticleSystem::drawn_size(const Particle& particle) const {
    if (!sizeOverLifetime.enabled) {
        return particle.size;
    }
    // Below 1, since Simulate removes particles that reach their lifetime and emit does not store
    // them.
    float t = particle.age / particle.lifetime;
    return particle.size * sizeOverLifetime.x.evaluate(t) * sizeOverLifetime.xMultiplier;
}

// Blends the two module colours by age and multiplies the result into the birth colour, channel by
// channel: alpha going from 1 to 0 is 0.75 at a quarter of the life, so a birth alpha of 0.5 is
// drawn as 0.375.
Color ParticleSystem::drawn_color(const Particle& particle) const {
    if (!colorOverLifetime.enabled) {
        return particle.color;
    }
    float t = std::clamp(particle.age / particle.lifetime, 0.0f, 1.0f);
    const Color& a = colorOverLifetime.startColor;
    const Color& b = colorOverLifetime.endColor;
    Color over{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
               a.a + (b.a - a.a) * t};
    return {particle.color.r * over.r, particle.color.g * over.g, particle.color.b * over.b,
            particle.color.a * over.a};
}

void ParticleSystem::draw(const render::Affine2D& object_to_pixels,
                          const render::Affine2D& world_to_pixels, float target_height,
                          render::DrawList& list) const {
    if (particles_.empty()) {
        return;
    }
    render::ParticleBatch batch;
    render::Colour tint{1, 1, 1, 1};
    // Additive blending applies when there is no material to choose another.
    render::Blend blend = render::Blend::Additive;
    if (const Material* material = renderer.material.get()) {
        batch.texture = material->material.main_texture;
        tint = material->material.tint();
        blend = material->material.blend();
    }
    if (!batch.texture) {
        // Built on the first draw that needs it and kept for later ones.
        if (!default_texture_) {
            // A soft round spot, the look of a particle without a texture of its own.
            constexpr int side = 32;
            PixelImage spot(side, side);
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    // Samples at pixel centres, which keeps the spot symmetric. The four middle
                    // pixels come out at 244, and the corners lie beyond distance 1, where the
                    // clamp makes them clear.
                    float dx = (x + 0.5f) / side * 2 - 1, dy = (y + 0.5f) / side * 2 - 1;
                    float alpha = std::clamp(1 - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
                    auto a = static_cast<std::uint32_t>(std::lround(alpha * 255));
                    // White in premultiplied form: each colour channel equals the alpha.
                    spot.pixels[static_cast<std::size_t>(y) * side + x] =
                        a << 24 | a << 16 | a << 8 | a;
                }
            }
            default_texture_ = render::Texture::from_image(std::move(spot));
        }
        batch.texture = default_texture_;
    }
    batch.tint = tint;
    // The setting is a fraction of the target's height: 0.01 on a target 1080 pixels high is 10.8
    // pixels.
    batch.minimum_pixel_size = std::max(0.0f, renderer.minParticleSize) * target_height;
    batch.particles.reserve(particles_.size());
    for (const Particle& particle : particles_) {
        Color colour = drawn_color(particle);
        // Positions go in y-down local units of the item's transform: flip y here.
        batch.particles.push_back({{particle.position.x, -particle.position.y},
                                   drawn_size(particle),
                                   {colour.r, colour.g, colour.b, colour.a},
                                   particle.rotation});
    }
    const render::Affine2D& space = main.simulationSpace == 1 ? world_to_pixels : object_to_pixels;
    // The mirrored y axis here undoes the sign change of the positions above, so both have to
    // change together.
    render::DrawItem& item = list.add(std::move(batch), space * render::Affine2D::scaling(1, -1));
    item.blend = blend;
}

}  // namespace tavo
