// The simulated AR device: the virtual room it looks at and what its sensors report.
//
// The room has a flat floor at y = 0 whose detectable part is a square of ROOM_HALF_SIZE metres
// either side of the origin; the camera starts at (0, 1.4, 0) pitched 30 degrees down. The room's
// brightness is what the camera's light estimate reports (1.0 unless the host sets another;
// 0.05 is a dark room); the host can also switch the estimate off, as a camera that cannot
// measure the light does. The host sets these (the headless host from the scenario's `camera`
// and `light` steps); the AR components read them.
//
// Class-wide state, reset between runs (Statics). Main thread only.
#pragma once

#include "platform/engine/Math.h"

namespace glimora::ar {

class ARDevice {
 public:
  static constexpr float ROOM_HALF_SIZE = 4.0f;  // metres
  static constexpr float CAMERA_START_HEIGHT = 1.4f;
  static constexpr float CAMERA_START_PITCH = 30.0f;   // degrees, down
  static constexpr float COLOR_TEMPERATURE = 6500.0f;  // kelvin, a neutral room

  // The room's brightness as the light estimate reports it (average brightness, 0 to 1).
  static float roomBrightness() { return brightness_; }
  // Throws std::invalid_argument for a value that is not a finite number in [0, 1].
  static void setRoomBrightness(float brightness);
  // Whether camera frames carry a light estimate at all.
  static bool lightEstimateAvailable() { return estimate_; }
  static void setLightEstimateAvailable(bool available) { estimate_ = available; }

  static engine::Vec3 cameraStartPosition() { return {0.0f, CAMERA_START_HEIGHT, 0.0f}; }
  static engine::Vec3 cameraStartEuler() { return {CAMERA_START_PITCH, 0.0f, 0.0f}; }

  static void reset();

 private:
  static inline float brightness_ = 1.0f;
  static inline bool estimate_ = true;
};

}  // namespace glimora::ar
