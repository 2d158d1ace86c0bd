/*
 * Integrates bodies that register themselves with the scene's FxWorld. Between steps, addForce and
 * addTorque either gather accelerations or change the velocities at once. step() then takes the
 * gathered sums, adds gravity and constant forces, updates and damps the velocities, and moves the
 * transform by the new values.
 */
#include "platform/fx/Rigidbody.h"

#include <cmath>
#include <limits>

#include "platform/engine/SceneObject.h"
#include "platform/fx/AudioSettings.h"
#include "platform/fx/ConstantForce.h"
#include "platform/fx/FxWorld.h"
#include "platform/fx/Physics.h"

namespace glimora::fx {
namespace {

constexpr float BIG = std::numeric_limits<float>::max();

// The bounds are the largest finite floats, so a finite vector passes unchanged and only a
// non-finite component throws.
engine::Vec3 checkedVector(const char* what, const engine::Vec3& v) {
  for (int i = 0; i < 3; ++i)
    checkedSetting(what, v[i], -BIG, BIG);
  return v;
}

}  // namespace

void Rigidbody::onCreated() {
  auto world = FxWorld::of(scene());
  world_ = world;
  world->bodies.add(this);
}

// The world holds a plain pointer to this body, so it must be removed here; the weak pointer
// covers a world that went first.
void Rigidbody::onDestroyed() {
  if (auto world = world_.lock()) world->bodies.remove(this);
}

// The lower bound keeps the divisions by mass defined.
void Rigidbody::setMass(float mass) {
  mass_ = checkedSetting("mass", mass, 1e-7f, BIG);
}
void Rigidbody::setDrag(float drag) {
  drag_ = checkedSetting("drag", drag, 0.0f, BIG);
}
void Rigidbody::setAngularDrag(float drag) {
  angularDrag_ = checkedSetting("angular drag", drag, 0.0f, BIG);
}
void Rigidbody::setMaxAngularVelocity(float radiansPerSecond) {
  maxAngularVelocity_ = checkedSetting("maximum angular velocity", radiansPerSecond, 0.0f, BIG);
}
void Rigidbody::setVelocity(const engine::Vec3& velocity) {
  velocity_ = checkedVector("velocity", velocity);
}
void Rigidbody::setAngularVelocity(const engine::Vec3& radiansPerSecond) {
  angularVelocity_ = checkedVector("angular velocity", radiansPerSecond);
}

// The division happens now, so a later setMass does not alter a force already added: 10 on a mass
// of 2 stores 5.
void Rigidbody::addForce(const engine::Vec3& force, ForceMode mode) {
  checkedVector("force", force);
  switch (mode) {
    case ForceMode::Force:
      force_ += force / mass_;
      break;
    case ForceMode::Acceleration:
      force_ += force;
      break;
    case ForceMode::Impulse:
      velocity_ += force / mass_;
      break;
    case ForceMode::VelocityChange:
      velocity_ += force;
      break;
  }
}

// Torque is divided by the mass alone; the body's shape plays no part.
void Rigidbody::addTorque(const engine::Vec3& torque, ForceMode mode) {
  checkedVector("torque", torque);
  switch (mode) {
    case ForceMode::Force:
      torque_ += torque / mass_;
      break;
    case ForceMode::Acceleration:
      torque_ += torque;
      break;
    case ForceMode::Impulse:
      angularVelocity_ += torque / mass_;
      break;
    case ForceMode::VelocityChange:
      angularVelocity_ += torque;
      break;
  }
}

void Rigidbody::step(float dt) {
  const engine::Vec3 pushed = force_, turned = torque_;
  // Cleared before the early return, so forces added to a kinematic body are dropped instead of
  // piling up.
  force_ = torque_ = engine::Vec3(0.0f);
  if (kinematic_ || !(dt > 0.0f)) return;
  engine::Transform& t = transform();
  engine::Vec3 accel = pushed, angular = turned;
  if (useGravity_) accel += Physics::gravity();
  for (ConstantForce* cf : object().getComponents<ConstantForce>()) {
    if (!cf->enabled()) continue;
    accel += (cf->force + t.rotation() * cf->relativeForce) / mass_;
    angular += (cf->torque + t.rotation() * cf->relativeTorque) / mass_;
  }
  velocity_ += accel * dt;
  // Dividing by 1 + drag · dt can slow a body but never reverse it, however large the drag: drag 2
  // over 0.5 s halves the velocity.
  velocity_ *= 1.0f / (1.0f + drag_ * dt);
  angularVelocity_ += angular * dt;
  angularVelocity_ *= 1.0f / (1.0f + angularDrag_ * dt);
  const float w = glm::length(angularVelocity_);
  // The cap is at least 0, so w is above 0 here and the division is defined.
  if (w > maxAngularVelocity_) angularVelocity_ *= maxAngularVelocity_ / w;

  t.setPosition(t.position() + velocity_ * dt);
  const float turn = glm::length(angularVelocity_) * dt;
  // A body that does not turn has a zero vector, which gives no axis.
  if (turn > 0.0f) {
    // Multiplying from the left turns the body about world axes.
    t.setRotation(engine::angleAxis(glm::degrees(turn), angularVelocity_) * t.rotation());
  }
}

}  // namespace glimora::fx
