/*
 * Builds the plane part of a rotation and scale, and inverts affine maps.
 */
#include "platform/ui/Geometry.h"

#include <cmath>

namespace glimora::ui {

Affine2 Affine2::fromRotationScale(const engine::Quat& q, const Vec3& s) {
  // Most elements are neither turned nor scaled.
  if (q.w == 1.0f && s.x == 1.0f && s.y == 1.0f) return {};
  glm::mat3 m = glm::mat3_cast(q);  // column-major: m[col][row]
  return {m[0][0] * s.x, m[0][1] * s.x, m[1][0] * s.y, m[1][1] * s.y, 0.0f, 0.0f};
}

std::optional<Affine2> Affine2::inverse() const {
  float det = determinant();
  if (!std::isfinite(det) || std::abs(det) < 1e-12f) return std::nullopt;
  float id = 1.0f / det;
  Affine2 r{d * id, -b * id, -c * id, a * id, 0.0f, 0.0f};
  // The inverse must also undo the shift: scaling by 2 and moving by 10 inverts to a = 0.5, tx =
  // -5.
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

}  // namespace glimora::ui
