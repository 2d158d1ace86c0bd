// A box volume of `size`, centred at `center`, in the object's local space (it turns and scales
// with the object).
#pragma once

#include "platform/fx/Collider.h"

namespace glimora::fx {

class BoxCollider : public Collider {
 public:
  ColliderVolume volume() const override;

  engine::Vec3 center{0.0f};
  engine::Vec3 size{1.0f};
};

}  // namespace glimora::fx
