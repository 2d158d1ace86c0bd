/*
 * Sets a small upward gravity at first run, then reads the body's speed back each frame.
 * `lanternFloatSpeed` therefore changes its role: it is the lift until the first run and a
 * measurement afterwards, so a later write to it does not alter the gravity.
 */
#include "crackers/Sky_Lantern.h"

#include "platform/engine/Log.h"
#include "platform/fx/Physics.h"
#include "platform/fx/Rigidbody.h"

namespace glimora {

namespace {
fx::Rigidbody* bodyOf(const engine::Handle<engine::SceneObject>& obj) {
  return obj ? obj->getComponent<fx::Rigidbody>() : nullptr;
}
}  // namespace

void Sky_Lantern::onFirstRun() {
  fx::Physics::setGravity({0.0f, lanternFloatSpeed, 0.0f});
  if (auto* body = bodyOf(lanternRigidBody)) {
    body->setMaxAngularVelocity(lanternFloatTopSpeed);
  } else {
    engine::Log::line("Sky_Lantern on '" + object().path() + "' has no physics body to float");
  }
}

void Sky_Lantern::onUpdate() {
  if (auto* body = bodyOf(lanternRigidBody)) lanternFloatSpeed = body->speed();
}

}  // namespace glimora
