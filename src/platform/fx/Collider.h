// Colliders: volumes that particle systems test their particles against (trigger volumes).
// There is no collision response in this layer; a collider only answers "is this point
// inside?". Main thread only.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace glimora::fx {

// A collider's volume in world space, captured once so that many points can be tested cheaply.
struct ColliderVolume {
  enum class Kind { Sphere, Box } kind = Kind::Sphere;
  engine::Vec3 worldCenter{0.0f};  // sphere
  float radiusSquared = 0.0f;      // sphere
  engine::Mat4 localFromWorld{1.0f};
  engine::Vec3 center{0.0f};    // box, local
  engine::Vec3 halfSize{0.0f};  // box, local

  bool contains(const engine::Vec3& worldPoint) const;
};

class Collider : public engine::Component {
 public:
  // The volume at the object's current world pose and scale.
  virtual ColliderVolume volume() const = 0;
  // True when `worldPoint` lies inside the volume (its surface included).
  bool contains(const engine::Vec3& worldPoint) const { return volume().contains(worldPoint); }

  bool isTrigger = true;
};

}  // namespace glimora::fx
