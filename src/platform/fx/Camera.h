// The camera a scene is seen through: a perspective projection on the object's pose.
//
// The view looks along the object's forward (+z) axis with its up (+y) axis up; screen points
// are in pixels with the origin at the bottom left, as touches are. The aspect ratio is the
// screen's (width / height) unless the caller gives another. The scene's main camera is the
// first enabled camera whose object is tagged "MainCamera", else the first enabled camera.
// Main thread only.
#pragma once

#include <optional>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace glimora::engine {
class Scene;
}

namespace glimora::fx {

struct Ray {
  engine::Vec3 origin;
  engine::Vec3 direction;  // unit length
};

class Camera : public engine::Component {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.1f;
  float farClipPlane = 1000.0f;

  static Camera* mainOf(const engine::Scene& scene);

  // Clip-space projection (OpenGL depth range -1..1) and world-to-view matrices.
  engine::Mat4 projectionMatrix(float aspect) const;
  engine::Mat4 viewMatrix() const;
  float screenAspect() const;

  // A world point to screen pixels (z: distance in front of the camera along its forward axis).
  // Empty when the point is behind the camera.
  std::optional<engine::Vec3> worldToScreenPoint(const engine::Vec3& world) const;
  // The ray from the camera through a screen point in pixels.
  Ray screenPointToRay(const engine::Vec2& screen) const;
};

}  // namespace glimora::fx
