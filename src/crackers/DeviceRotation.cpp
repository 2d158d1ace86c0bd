/*
 * Turns the gyroscope's attitude into a world rotation, switching the sensor on at first use.
 */
#include "crackers/DeviceRotation.h"

#include "platform/engine/Statics.h"
#include "platform/location/Gyroscope.h"

namespace glimora {

struct DeviceRotationReset {
  static void run() { DeviceRotation::gyroInitialized_ = false; }
};

namespace {
engine::StaticsReset resetDeviceRotation{"DeviceRotation", [] { DeviceRotationReset::run(); }};
}

engine::Quat DeviceRotation::FromGyroscopeAttitude(const engine::Quat& attitude) {
  // glm's constructor takes w first.
  static const engine::Quat SENSOR_TO_WORLD(0.5f, 0.5f, 0.5f, -0.5f);
  static const engine::Quat FACE_AWAY(0.0f, 0.0f, 0.0f, 1.0f);
  // The order matters, as quaternion products don't commute. An identity attitude gives (0.5,
  // -0.5, 0.5, 0.5) as (x, y, z, w), which looks straight down.
  return SENSOR_TO_WORLD * attitude * FACE_AWAY;
}

engine::Quat DeviceRotation::Get() {
  // Set before the support check, so a device without a gyroscope also runs this once.
  if (!gyroInitialized_) {
    location::Gyroscope::setEnabled(true);
    location::Gyroscope::setUpdateInterval(GYRO_UPDATE_INTERVAL);
    gyroInitialized_ = true;
  }
  if (!location::Gyroscope::isSupported()) return engine::identityQuat();
  return FromGyroscopeAttitude(location::Gyroscope::attitude());
}

}  // namespace glimora
