// The device's gyroscope: whether the device has one, whether the game has switched it on, how
// often it reports, and the attitude it reports: the device's orientation as a unit quaternion
// (x, y, z, w) in the sensor's own right-handed frame, as the phone's motion sensors give it
// (identity: lying flat, screen up, top edge pointing along the frame's y axis).
//
// The host sets what the sensor measures (the headless host from the scenario's "gyro" step,
// the desktop host from its simulated device); the game switches the sensor on and reads it.
// A sensor that is off, or a device without one, reports the identity attitude. Class-wide
// state, reset between runs (Statics). Main thread only.
#pragma once

#include "platform/engine/Math.h"

namespace glimora::location {

class Gyroscope {
 public:
  static constexpr double DEFAULT_UPDATE_INTERVAL = 0.1;  // seconds

  // --- Game side ---
  // The device has a gyroscope.
  static bool isSupported();
  static bool enabled();
  static void setEnabled(bool on);
  // Seconds between sensor reports. Throws std::invalid_argument for a value that is not a
  // finite number above 0.
  static double updateInterval();
  static void setUpdateInterval(double seconds);
  // What the sensor reports: the measured attitude while it is on and the device has one,
  // the identity rotation otherwise.
  static engine::Quat attitude();

  // --- Host side ---
  static void setSupported(bool supported);
  // The attitude the sensor measures. Throws std::invalid_argument naming the fault for a
  // quaternion with a component that is not finite, or whose length is not 1 (within 0.001).
  static void setAttitude(const engine::Quat& attitude);
  // The measured attitude, whether or not the sensor is on.
  static engine::Quat measuredAttitude();

  // No gyroscope, off, default interval, identity attitude.
  static void reset();
};

}  // namespace glimora::location
