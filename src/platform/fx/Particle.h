// One particle as a snapshot reports it (a copy; changing it changes nothing in the system).
#pragma once

#include <cstdint>

#include "platform/engine/Math.h"
#include "platform/fx/Color.h"

namespace glimora::fx {

struct Particle {
  engine::Vec3 position{0.0f};       // in the system's simulation space
  engine::Vec3 velocity{0.0f};       // start velocity plus gravity and forces so far
  engine::Vec3 totalVelocity{0.0f};  // velocity plus the velocity-over-lifetime term
  float startLifetime = 0.0f;        // seconds
  float remainingLifetime = 0.0f;    // seconds
  float startSize = 0.0f;
  float size = 0.0f;  // start size times the size-over-lifetime factor
  Color startColor{1.0f};
  Color color{1.0f};  // start colour times the colour-over-lifetime factor
  // Fixed at birth; unique among the particles one system has emitted (up to 2^32 births).
  std::uint32_t randomSeed = 0;
};

}  // namespace glimora::fx
