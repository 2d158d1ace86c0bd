// A sphere volume, centred at `center` in the object's local space; its radius scales with the
// largest axis of the object's world scale.
#pragma once

#include "platform/fx/Collider.h"

namespace glimora::fx {

class SphereCollider : public Collider {
 public:
  ColliderVolume volume() const override;

  engine::Vec3 center{0.0f};
  float radius = 0.5f;
};

}  // namespace glimora::fx
