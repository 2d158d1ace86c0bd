// A force (and torque) that acts every frame on the physics body of the same object while
// this component is enabled: `force` and `torque` in world axes, `relativeForce` and
// `relativeTorque` in the object's own axes.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace glimora::fx {

class ConstantForce : public engine::Component {
 public:
  engine::Vec3 force{0.0f};
  engine::Vec3 relativeForce{0.0f};
  engine::Vec3 torque{0.0f};
  engine::Vec3 relativeTorque{0.0f};
};

}  // namespace glimora::fx
