// The engine's spatial conventions, in one place.
//
// Coordinates are left-handed: x right, y up, z forward. Rotations are unit quaternions whose
// arithmetic is the usual Hamilton product (glm's). With these axes, +90 degrees about y turns
// forward (z) to the right (x), +90 about x turns forward down (-y), and +90 about z turns
// right (x) to up (y): counter-clockwise on a screen seen along +z, so a negative z speed spins
// an interface element clockwise. Euler angles are in degrees and applied z first, then x,
// then y: q = qy * qx * qz. "Yaw" is the y Euler angle, in [0, 360).
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace glimora::engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

inline constexpr Vec3 VEC_RIGHT{1.0f, 0.0f, 0.0f};
inline constexpr Vec3 VEC_UP{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 VEC_FORWARD{0.0f, 0.0f, 1.0f};

inline Quat identityQuat() {
  return Quat(1.0f, 0.0f, 0.0f, 0.0f);
}

// Rotation of `degrees` about `axis` (need not be unit length; a zero axis gives identity).
Quat angleAxis(float degrees, const Vec3& axis);

// Euler angles (degrees) to a rotation: z, then x, then y.
Quat euler(const Vec3& degrees);
inline Quat euler(float x, float y, float z) {
  return euler(Vec3(x, y, z));
}

// The Euler angles of a rotation, each in [0, 360), such that euler(eulerAngles(q)) == q.
Vec3 eulerAngles(const Quat& q);

// The rotation whose forward (z) axis points along `forward` and whose up (y) axis is as close
// to `up` as that allows. A zero forward gives identity; a forward parallel to up keeps the
// forward and picks a perpendicular up.
Quat lookRotation(const Vec3& forward, const Vec3& up = VEC_UP);

// Angle in degrees between two rotations, in [0, 180].
float angleBetween(const Quat& a, const Quat& b);

// Translation-rotation-scale matrix.
Mat4 trs(const Vec3& position, const Quat& rotation, const Vec3& scale);

// Wraps an angle in degrees into [0, 360).
float wrapDegrees(float degrees);

}  // namespace glimora::engine
