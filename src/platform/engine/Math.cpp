#include "platform/engine/Math.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace glimora::engine {

Quat angleAxis(float degrees, const Vec3& axis) {
  float len = glm::length(axis);
  if (len < 1e-12f) return identityQuat();
  return glm::angleAxis(glm::radians(degrees), axis / len);
}

Quat euler(const Vec3& d) {
  return angleAxis(d.y, VEC_UP) * angleAxis(d.x, VEC_RIGHT) * angleAxis(d.z, VEC_FORWARD);
}

float wrapDegrees(float degrees) {
  float w = std::fmod(degrees, 360.0f);
  if (w < 0.0f) w += 360.0f;
  if (w >= 360.0f) w -= 360.0f;
  return w;
}

Vec3 eulerAngles(const Quat& qIn) {
  // For R = Ry(y) Rx(x) Rz(z): R(1,2) = -sin x, R(0,2) / R(2,2) = tan y, R(1,0) / R(1,1) = tan z.
  Quat q = glm::normalize(qIn);
  glm::mat3 m = glm::mat3_cast(q);  // glm is column-major: m[col][row] = R(row, col)
  float sx = -m[2][1];
  sx = std::clamp(sx, -1.0f, 1.0f);
  float x, y, z;
  if (std::abs(sx) < 0.999999f) {
    x = std::asin(sx);
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: only y - z (or y + z) is defined; put it all in y.
    x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  return {wrapDegrees(glm::degrees(x)), wrapDegrees(glm::degrees(y)), wrapDegrees(glm::degrees(z))};
}

Quat lookRotation(const Vec3& forward, const Vec3& up) {
  float flen = glm::length(forward);
  if (flen < 1e-12f) return identityQuat();
  Vec3 z = forward / flen;
  Vec3 x = glm::cross(up, z);
  if (glm::length(x) < 1e-6f) {
    // Forward parallel to up: any perpendicular up will do; take the world's x axis or z axis.
    Vec3 alt = std::abs(z.x) < 0.9f ? VEC_RIGHT : VEC_FORWARD;
    x = glm::cross(glm::cross(z, alt), z);
  }
  x = glm::normalize(x);
  Vec3 y = glm::cross(z, x);
  glm::mat3 m(x, y, z);  // columns
  return glm::normalize(glm::quat_cast(m));
}

float angleBetween(const Quat& a, const Quat& b) {
  float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
  return glm::degrees(2.0f * std::acos(d));
}

Mat4 trs(const Vec3& position, const Quat& rotation, const Vec3& scale) {
  Mat4 m = glm::translate(Mat4(1.0f), position) * glm::mat4_cast(rotation);
  return glm::scale(m, scale);
}

}  // namespace glimora::engine
