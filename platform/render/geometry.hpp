/*
 * Does the coordinate and colour arithmetic that the drawing code builds on. A rectangle in local
 * units goes through an Affine2D and comes out as a PixelBox, which is cut to a clip with
 * intersect and tested with empty before pixels are touched. Matrices are kept in double, points
 * in float. These are plain values without shared state, so copies are independent.
 */
#pragma once
// Plain value types of the renderer: points, rectangles, colours and 2D affine transforms.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tavo::render {

struct Vector2 {
    float x = 0, y = 0;
    bool operator==(const Vector2&) const = default;
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vector3&) const = default;
};

struct Rectangle {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rectangle&) const = default;
    // Negated comparisons make a NaN width or height count as empty, which `width <= 0` would let
    // through.
    bool empty() const { return !(width > 0) || !(height > 0); }
};

// Integer pixel box, half open: [left, right) x [top, bottom).
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PixelBox&) const = default;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    // Boxes that miss each other come out inverted, not zeroed: [0, 4) with [6, 9) gives left 6
    // and right 4, a width of -2. Ask empty() before using the result as a size.
    PixelBox intersect(const PixelBox& other) const {
        return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                std::min(bottom, other.bottom)};
    }
};

// Straight (not premultiplied) colour, each channel 0..1.
struct Colour {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Colour&) const = default;
    bool is_white() const { return r >= 1 && g >= 1 && b >= 1; }
};

inline float clamp_unit(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

// Premultiplied ARGB32 of a straight colour.
inline std::uint32_t premultiplied_argb(const Colour& colour) {
    // Alpha and the channels round the same way from one clamped value, so no channel exceeds
    // alpha: white at 0.5 gives lround(127.5) = 128 in all four.
    const float a = clamp_unit(colour.a);
    auto channel = [a](float value) {
        return static_cast<std::uint32_t>(std::lround(clamp_unit(value) * a * 255.0f));
    };
    const auto alpha = static_cast<std::uint32_t>(std::lround(a * 255.0f));
    return alpha << 24 | channel(colour.r) << 16 | channel(colour.g) << 8 | channel(colour.b);
}

// x' = xx*x + xy*y + x0, y' = yx*x + yy*y + y0.
struct Affine2D {
    // The order is column by column, as cairo_matrix_init takes it; brace initialisers must keep
    // to it.
    double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;

    static Affine2D translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Affine2D scaling(double x, double y) { return {x, 0, 0, y, 0, 0}; }
    static Affine2D rotation_degrees(double degrees) {
        const double radians = degrees * 3.14159265358979323846 / 180.0;
        const double c = std::cos(radians), s = std::sin(radians);
        return {c, s, -s, c, 0, 0};
    }
    // this after other: (this * other)(p) = this(other(p)).
    Affine2D operator*(const Affine2D& o) const {
        return {xx * o.xx + xy * o.yx, yx * o.xx + yy * o.yx,      xx * o.xy + xy * o.yy,
                yx * o.xy + yy * o.yy, xx * o.x0 + xy * o.y0 + x0, yx * o.x0 + yy * o.y0 + y0};
    }
    Vector2 apply(double x, double y) const {
        return {static_cast<float>(xx * x + xy * y + x0), static_cast<float>(yx * x + yy * y + y0)};
    }
    double determinant() const { return xx * yy - xy * yx; }
    // The limit is on the area scale, so a tiny scaling is refused too: 1e-7 on both axes gives
    // 1e-14.
    bool invertible() const { return std::abs(determinant()) > 1e-12; }
    // Divides by the determinant, so invertible() has to hold first. The offset is the inverse
    // linear part applied to the negated x0, y0.
    Affine2D inverse() const {
        const double d = determinant();
        const double ixx = yy / d, ixy = -xy / d, iyx = -yx / d, iyy = xx / d;
        return {ixx, iyx, ixy, iyy, -(ixx * x0 + ixy * y0), -(iyx * x0 + iyy * y0)};
    }
    bool axis_aligned() const { return xy == 0 && yx == 0 && xx > 0 && yy > 0; }
};

// Pixels covered by a transformed rectangle, rounded outwards.
inline PixelBox bounding_box(const Affine2D& transform, const Rectangle& rectangle) {
    // A turn or mirroring can make any corner the outermost one, so all four are compared.
    const Vector2 corners[4] = {
        transform.apply(rectangle.x, rectangle.y),
        transform.apply(rectangle.x + rectangle.width, rectangle.y),
        transform.apply(rectangle.x, rectangle.y + rectangle.height),
        transform.apply(rectangle.x + rectangle.width, rectangle.y + rectangle.height)};
    float left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
    for (const auto& corner : corners) {
        left = std::min(left, corner.x);
        right = std::max(right, corner.x);
        top = std::min(top, corner.y);
        bottom = std::max(bottom, corner.y);
    }
    // Clamped before the cast, since converting a float beyond the range of int is undefined; at
    // 1e8 a width still fits as well.
    auto to_int = [](float value) { return static_cast<int>(std::clamp(value, -1.0e8f, 1.0e8f)); };
    return {to_int(std::floor(left)), to_int(std::floor(top)), to_int(std::ceil(right)),
            to_int(std::ceil(bottom))};
}

}  // namespace tavo::render
