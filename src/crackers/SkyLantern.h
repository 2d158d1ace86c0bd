// The sky lantern: held in front of the camera, it turns with the phone (its world rotation is
// the inverse of the device's), and once released it leaves its holder and drifts away by
// itself, 1/12 m/s along its own up axis and 1/8 m/s along its own right axis, for as long as
// it exists. It never reports an end: the firework manager forgets it once it is lit.
//
// The lantern flies by its transform, not by physics: its physics body is made kinematic and
// weightless and its constant force is switched off when it first runs (the physics settings
// are kept for templates that tune them, but never applied). Per-frame work is onUpdate.
// Main thread only.
#pragma once

#include "crackers/ICrackers.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/fx/ConstantForce.h"
#include "platform/fx/Rigidbody.h"

namespace glimora {

class SkyLantern : public engine::Component, public ICrackers {
 public:
  static constexpr float DRIFT_SPEED = 1.0f / 12.0f;  // metres per second, along its up axis
  static constexpr float SIDEWAYS_FACTOR = 1.5f;      // of the drift speed, along its right axis

  engine::Handle<fx::Rigidbody> lanternRigidBody;
  engine::Handle<fx::ConstantForce> constantForceComponent;
  float lanternFloatSpeed = 0.04f;
  float lanternFloatTopSpeed = 0.3f;
  engine::Vec2 floatSpeedRange{0.0f};
  bool isSkyLanternReleased = false;
  float speed = 0.0f;            // metres per second once released
  engine::Vec3 direction{0.0f};  // in its own axes; straight up from the first run
  float min = 0.0f;              // height at first run minus `units`
  float max = 0.0f;              // height at first run plus 1000
  float units = 2.0f;
  bool usePhysics = false;

  void StartFireworks() override;
  // Lets go: detached from its holder where it is. Releasing again only detaches it again.
  void ReleaseSkyLantern();

 protected:
  void onFirstRun() override;
  void onUpdate() override;
};

}  // namespace glimora
