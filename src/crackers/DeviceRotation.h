// The phone's orientation in world axes, from its gyroscope: the sensor reports its attitude in
// its own right-handed frame, and the world is left-handed with y up, so the attitude is turned
// into world axes as (0.5, 0.5, -0.5, 0.5) * attitude * (0, 0, 1, 0) (quaternions as
// (x, y, z, w)). Flat on a table, screen up, the camera looks straight down.
//
// The first call switches the gyroscope on with a report every 0.0167 s (once a frame at
// 60 fps). A device without a gyroscope gives the identity rotation. Main thread only.
#pragma once

#include "platform/engine/Math.h"

namespace glimora {

class DeviceRotation {
 public:
  static constexpr double GYRO_UPDATE_INTERVAL = 0.0167;  // seconds

  static engine::Quat Get();
  // The conversion alone, for any attitude.
  static engine::Quat FromGyroscopeAttitude(const engine::Quat& attitude);

  // Whether the gyroscope has been switched on by the first call (reset between runs).
  static bool gyroInitialized() { return gyroInitialized_; }

 private:
  friend struct DeviceRotationReset;
  static inline bool gyroInitialized_ = false;
};

}  // namespace glimora
