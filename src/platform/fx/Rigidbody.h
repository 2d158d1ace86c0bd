// Physics bodies: an object that moves by its velocity, falls by the scene gravity and is
// pushed by forces, stepped once a frame by the effects systems (at the frame's duration; there
// are no collisions in this layer).
//
// Each frame, for a body that is not kinematic: velocity += (gravity if it uses gravity +
// forces / mass) · dt, then damped by drag; angular velocity likewise by torques, damped by
// angular drag and capped at the maximum angular velocity; then the object's world position
// moves by velocity · dt and it turns by angular velocity · dt. A kinematic body is moved only
// by its transform (velocities are kept but not applied). Forces added with addForce act for
// one frame; a ConstantForce on the same object acts every frame while enabled.
// Setters clamp (mass > 0, drags >= 0, maximum angular velocity >= 0) and throw
// std::invalid_argument for values that are not finite. Main thread only.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace glimora::fx {

class FxWorld;

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

class Rigidbody : public engine::Component {
 public:
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool use) { useGravity_ = use; }
  bool isKinematic() const { return kinematic_; }
  void setIsKinematic(bool kinematic) { kinematic_ = kinematic; }
  float mass() const { return mass_; }
  void setMass(float mass);
  float drag() const { return drag_; }
  void setDrag(float drag);
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float drag);
  // Radians per second.
  float maxAngularVelocity() const { return maxAngularVelocity_; }
  void setMaxAngularVelocity(float radiansPerSecond);

  const engine::Vec3& velocity() const { return velocity_; }
  void setVelocity(const engine::Vec3& velocity);
  // Radians per second about each world axis.
  const engine::Vec3& angularVelocity() const { return angularVelocity_; }
  void setAngularVelocity(const engine::Vec3& radiansPerSecond);
  // Length of the velocity.
  float speed() const { return glm::length(velocity_); }

  void addForce(const engine::Vec3& force, ForceMode mode = ForceMode::Force);
  void addTorque(const engine::Vec3& torque, ForceMode mode = ForceMode::Force);

  // One step of `dt` seconds (the effects systems call it each frame).
  void step(float dt);

 protected:
  void onCreated() override;
  void onDestroyed() override;

 private:
  std::weak_ptr<FxWorld> world_;
  bool useGravity_ = true;
  bool kinematic_ = false;
  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  float maxAngularVelocity_ = 7.0f;
  engine::Vec3 velocity_{0.0f};
  engine::Vec3 angularVelocity_{0.0f};
  engine::Vec3 force_{0.0f};   // accumulated for this frame (as acceleration)
  engine::Vec3 torque_{0.0f};  // accumulated for this frame (as angular acceleration)
};

}  // namespace glimora::fx
