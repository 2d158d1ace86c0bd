/*
 * Turns the lantern against the device's rotation until its release, then moves its transform a
 * little each frame. The first run takes the body out of physics, so that gravity and forces do
 * not compete with these moves, and switches the gyroscope on.
 */
#include "crackers/SkyLantern.h"

#include "crackers/DeviceRotation.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/location/Gyroscope.h"

namespace glimora {

void SkyLantern::onFirstRun() {
  if (auto* body = lanternRigidBody.get()) {
    body->setUseGravity(false);
    body->setIsKinematic(true);
  }
  if (auto* force = constantForceComponent.get()) force->setEnabled(false);
  location::Gyroscope::setEnabled(true);
  const float height = transform().position().y;
  max = height + 1000.0f;
  min = height - units;
  direction = engine::VEC_UP;
}

void SkyLantern::StartFireworks() {
  ReleaseSkyLantern();
}

void SkyLantern::ReleaseSkyLantern() {
  transform().setParent(nullptr, true);
  isSkyLanternReleased = true;
}

void SkyLantern::onUpdate() {
  if (!isSkyLanternReleased) {
    transform().setRotation(glm::inverse(DeviceRotation::Get()));
    return;
  }
  // The rotation is no longer written here, so the drift follows the axes held at release. A frame
  // of 0.1 s moves it about 0.0083 m up and 0.0125 m sideways.
  speed = DRIFT_SPEED;
  const auto dt = static_cast<float>(engine::Time::deltaTime());
  transform().translate(direction * speed * dt);
  transform().translate(engine::VEC_RIGHT * (speed * SIDEWAYS_FACTOR) * dt);
}

}  // namespace glimora
