// Plane geometry of the interface: rectangles, 2D affine maps and colours.
//
// Interface space is the screen's: pixels, origin at the bottom left, y up (as touches are).
// Value types; any thread.
#pragma once

#include <optional>

#include "platform/engine/Math.h"

namespace glimora::ui {

using engine::Vec2;
using engine::Vec3;
using Color = engine::Vec4;  // r, g, b, a in [0, 1]

inline constexpr Color COLOR_WHITE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color COLOR_CLEAR{0.0f, 0.0f, 0.0f, 0.0f};

enum class Axis { Horizontal = 0, Vertical = 1 };

// An axis-aligned rectangle: lower-left corner and size.
struct Rect {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

  Vec2 min() const { return {x, y}; }
  Vec2 max() const { return {x + width, y + height}; }
  Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  Vec2 size() const { return {width, height}; }
  // Edges included, so a tap on the border of a button counts.
  bool contains(Vec2 p) const {
    return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
  }
  bool operator==(const Rect&) const = default;
};

// p -> (a*x + c*y + tx, b*x + d*y + ty): translation, rotation and scale in the plane.
struct Affine2 {
  float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;

  static Affine2 translation(Vec2 t) { return {1.0f, 0.0f, 0.0f, 1.0f, t.x, t.y}; }
  // The plane part of a 3D rotation and scale (what an orthographic view of the element shows).
  static Affine2 fromRotationScale(const engine::Quat& rotation, const Vec3& scale);

  Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Vec2 applyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  // this after other: (this * other)(p) = this(other(p)).
  Affine2 operator*(const Affine2& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  float determinant() const { return a * d - b * c; }
  // Empty when the map flattens the plane (a scale of zero).
  std::optional<Affine2> inverse() const;
};

}  // namespace glimora::ui
