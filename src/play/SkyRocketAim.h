// Where a launched sky rocket goes off, seen from the phone that launched it.
//
// A rocket leaves the phone climbing straight up and drifting along the world's forward axis.
// Aiming turns that drift towards the way the player faces and, when the player looks up,
// sets how far it carries so that the burst comes out in the upper part of the view: at the
// effigy's 12 degrees the bursts open far behind it, overhead they open almost straight up.
// Looking level or down, the rocket keeps its own drift, in front of the player; the burst is
// then out of view and the launcher shows the look-up hint. Stars of a burst that ends up
// further away than the template was made for are drawn larger, so a far burst still reads.
#pragma once

#include "platform/engine/Math.h"

namespace glimora::engine {
class SceneObject;
}
namespace glimora::fx {
class Camera;
}

namespace glimora {

struct SkyRocketAim {
  engine::Vec3 burstPoint{0.0f};  // world position of the (first) burst
  float elevation = 0.0f;         // degrees above the horizon, seen from the launch point
  bool inView = false;            // the burst lies inside the camera's picture as it is now
};

// Aims a rocket just made at the camera (its root's particle system is the climbing shell).
SkyRocketAim aimSkyRocket(engine::SceneObject& rocket, const fx::Camera* camera);

// True when a world point is inside the camera's picture, a margin in from its edges (a
// fraction of the screen's width and height).
bool cameraSees(const fx::Camera& camera, const engine::Vec3& point, float margin = 0.05f);

}  // namespace glimora
