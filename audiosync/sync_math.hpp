#pragma once
// The arithmetic every synchronizer shares: linear steps with the parameter held to [0, 1],
// and sameness of values (exact for single numbers, within a tiny squared distance for vectors
// and colours).
#include "platform/core/math.hpp"
#include "platform/render/geometry.hpp"

namespace tavo::sync {

// Not-a-number counts as 0, so a zero duration never writes garbage.
inline float clamp_parameter(float t) {
    if (!(t > 0)) {
        return 0;
    }
    return t > 1 ? 1 : t;
}

inline float lerp(float a, float b, float t) {
    return a + (b - a) * clamp_parameter(t);
}
inline Vec2 lerp(const Vec2& a, const Vec2& b, float t) {
    return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)};
}
inline Vec3 lerp(const Vec3& a, const Vec3& b, float t) {
    return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t)};
}
inline Color lerp(const Color& a, const Color& b, float t) {
    return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)};
}
inline render::Colour lerp(const render::Colour& a, const render::Colour& b, float t) {
    return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)};
}

// One step of a beat move at parameter t: the target itself once the move's time is up. In
// floats start + (target - start) x 1 can miss the target by a step (0.3 to 1.6 gives
// 1.6000001), and the move, which ends only on its exact target, would then never end.
template <class V>
V move_step(const V& start, const V& target, float t) {
    return t >= 1 ? target : lerp(start, target, t);
}

inline constexpr float same_distance = 1e-10f;

inline bool same(float a, float b) {
    return a == b;
}
inline bool same(const Vec2& a, const Vec2& b) {
    float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy < same_distance;
}
inline bool same(const Vec3& a, const Vec3& b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz < same_distance;
}
inline bool same(const Color& a, const Color& b) {
    float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
    return dr * dr + dg * dg + db * db + da * da < same_distance;
}
inline bool same(const render::Colour& a, const render::Colour& b) {
    return same(Color{a.r, a.g, a.b, a.a}, Color{b.r, b.g, b.b, b.a});
}

inline render::Colour to_colour(const Color& c) {
    return {c.r, c.g, c.b, c.a};
}
inline Color to_color(const render::Colour& c) {
    return {c.r, c.g, c.b, c.a};
}

}  // namespace tavo::sync
