/*
 * Keeps one gravity vector for the whole scene; Rigidbody::step reads it afresh, so a change acts
 * from each body's next step.
 */
#include "platform/fx/Physics.h"

#include <cmath>
#include <stdexcept>

#include "platform/engine/Statics.h"

namespace glimora::fx {
namespace {

engine::Vec3 sceneGravity = Physics::DEFAULT_GRAVITY;
engine::StaticsReset resetGravity{"fx::Physics", [] { sceneGravity = Physics::DEFAULT_GRAVITY; }};

}  // namespace

engine::Vec3 Physics::gravity() {
  return sceneGravity;
}

void Physics::setGravity(const engine::Vec3& gravity) {
  // Checked before the assignment, so a throw keeps the old gravity.
  if (!std::isfinite(gravity.x) || !std::isfinite(gravity.y) || !std::isfinite(gravity.z)) {
    throw std::invalid_argument("scene gravity must be finite");
  }
  sceneGravity = gravity;
}

}  // namespace glimora::fx
