// Keeps a scene object at a real-world position: a latitude, longitude and altitude are turned
// into a local position east-north-up of the device, rotated by the device's heading so that the
// camera's starting forward (+z) is the direction the device faced, and put on the object.
//
// Altitude modes: device-relative (metres above the camera), ground-relative (metres above the
// floor, y = 0), absolute (metres above sea level, against the device's altitude) and ignore
// (the object's height is left as it is). Options: movement smoothing (0 jumps; towards 1 the
// object glides to each new position), the most location updates that move it (0: no limit),
// a moving average of the last positions, and hiding the object's children until it is placed.
//
// Main thread only.
#pragma once

#include <deque>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/location/LocationProvider.h"

namespace glimora::location {

enum class AltitudeMode { GroundRelative, DeviceRelative, Absolute, Ignore };

struct GeoPosition {
  double latitude = 0.0;
  double longitude = 0.0;
  double altitude = 0.0;
  AltitudeMode altitudeMode = AltitudeMode::DeviceRelative;
};

struct PlaceAtOptions {
  float movementSmoothing = 0.05f;
  int maxNumberOfLocationUpdates = 0;
  bool useMovingAverage = false;
  bool hideObjectUntilItIsPlaced = true;
};

class PlaceAtLocation : public engine::Component {
 public:
  static constexpr int MOVING_AVERAGE_WINDOW = 5;

  GeoPosition location;
  PlaceAtOptions options;

  // Adds the behaviour to `obj` with a location and options.
  static PlaceAtLocation& AddPlaceAtComponent(engine::SceneObject& obj, const GeoPosition& where,
                                              const PlaceAtOptions& options);

  // Where the location lies in the scene, seen from `device`.
  static engine::Vec3 localPositionOf(const GeoPosition& where, const LocationReading& device,
                                      float cameraHeight, float currentY);

  bool hasBeenPlaced() const { return placed_; }
  int updatesApplied() const { return applied_; }

 protected:
  void onFirstRun() override;
  void onUpdate() override;

 private:
  void setChildrenVisible(bool visible);
  bool placed_ = false;
  int applied_ = 0;
  std::uint64_t seen_ = 0;
  engine::Vec3 target_{0.0f};
  std::deque<engine::Vec3> recent_;
};

}  // namespace glimora::location
