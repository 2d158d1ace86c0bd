/*
 * Turns location reports into object positions, frame by frame. Each update checks the provider's
 * report counter; a new report yields a target position, optionally averaged with earlier ones,
 * and the object then jumps or glides to it. The glide runs on frames without a report as well,
 * and goes on after the update limit is reached.
 */
#include "platform/location/PlaceAtLocation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/fx/Camera.h"

namespace glimora::location {

PlaceAtLocation& PlaceAtLocation::AddPlaceAtComponent(engine::SceneObject& obj,
                                                      const GeoPosition& where,
                                                      const PlaceAtOptions& options) {
  // Location and options are assigned after the component is added, so code that runs inside
  // addComponent sees the defaults.
  auto& p = obj.addComponent<PlaceAtLocation>();
  p.location = where;
  p.options = options;
  return p;
}

engine::Vec3 PlaceAtLocation::localPositionOf(const GeoPosition& where,
                                              const LocationReading& device, float cameraHeight,
                                              float currentY) {
  Enu enu = enuBetween(device, where.latitude, where.longitude, where.altitude);
  // The scene's +z is where the device faced (its heading); +x is to its right.
  double h = device.trueHeading * std::numbers::pi / 180.0;
  // Rotates east and north by the heading. Facing east (90 degrees), a place 10 m east gives x =
  // 0, z = 10, straight ahead; a place 10 m north gives x = -10, to the left.
  double x = enu.east * std::cos(h) - enu.north * std::sin(h);
  double z = enu.east * std::sin(h) + enu.north * std::cos(h);
  float y = currentY;
  switch (where.altitudeMode) {
    case AltitudeMode::DeviceRelative:
      y = cameraHeight + static_cast<float>(where.altitude);
      break;
    case AltitudeMode::GroundRelative:
      y = static_cast<float>(where.altitude);
      break;
    case AltitudeMode::Absolute:
      // The up value is already the difference from the device's altitude: a place at 125 m, a
      // device at 120 m and a camera at 1.4 give y = 6.4.
      y = cameraHeight + static_cast<float>(enu.up);
      break;
    case AltitudeMode::Ignore:
      break;
  }
  return {static_cast<float>(x), y, static_cast<float>(z)};
}

// Switches the direct children and leaves the object's own active state alone.
void PlaceAtLocation::setChildrenVisible(bool visible) {
  for (engine::Transform* child : transform().children())
    child->object().setActive(visible);
}

void PlaceAtLocation::onFirstRun() {
  if (options.hideObjectUntilItIsPlaced) setChildrenVisible(false);
}

void PlaceAtLocation::onUpdate() {
  const bool limited = options.maxNumberOfLocationUpdates > 0;
  // seen_ starts at 0 and the counter is at least 1 once there is a fix, so the first report
  // counts as new. Reports that arrive between two updates count as one.
  if (LocationProvider::hasFix() && LocationProvider::updateCount() != seen_ &&
      (!limited || applied_ < options.maxNumberOfLocationUpdates)) {
    seen_ = LocationProvider::updateCount();
    ++applied_;
    fx::Camera* cam = fx::Camera::mainOf(scene());
    float eye = cam ? cam->transform().position().y : 1.4f;
    engine::Vec3 p =
        localPositionOf(location, LocationProvider::current(), eye, transform().position().y);
    if (options.useMovingAverage) {
      recent_.push_back(p);
      if (recent_.size() > MOVING_AVERAGE_WINDOW) recent_.pop_front();
      engine::Vec3 sum(0.0f);
      for (auto& q : recent_)
        sum += q;
      // Divides by the number of positions held, so the first few averages are right before the
      // window of five is full.
      p = sum / static_cast<float>(recent_.size());
    }
    target_ = p;
    // The first placement jumps even with smoothing on, so the object does not glide in from where
    // it was created.
    if (!placed_ || options.movementSmoothing <= 0.0f) transform().setPosition(target_);
    if (!placed_) {
      placed_ = true;
      if (options.hideObjectUntilItIsPlaced) setChildrenVisible(true);
    }
  }
  if (placed_ && options.movementSmoothing > 0.0f) {
    // Frame-rate independent glide: smoothing is the share of the gap left after 1/60 s.
    float keep = std::pow(std::clamp(options.movementSmoothing, 0.0f, 0.999f),
                          static_cast<float>(engine::Time::deltaTime() * 60.0));
    transform().setPosition(target_ + (transform().position() - target_) * keep);
  }
}

}  // namespace glimora::location
