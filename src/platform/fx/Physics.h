// Scene-wide physics settings: the gravity that physics bodies fall by and that particle
// systems scale by their gravity modifier. Class-wide state, reset between runs (Statics).
// Main thread only.
#pragma once

#include "platform/engine/Math.h"

namespace glimora::fx {

class Physics {
 public:
  static constexpr engine::Vec3 DEFAULT_GRAVITY{0.0f, -9.81f, 0.0f};

  static engine::Vec3 gravity();
  // Throws std::invalid_argument for a non-finite vector.
  static void setGravity(const engine::Vec3& gravity);
};

}  // namespace glimora::fx
