/*
 * Converts a local launch into a shared record and filters the records that come back. A launch
 * goes from the rocket's first particle system through recordOf to the controller; a remote record
 * arrives by the callback set in init, and shownFireworksSet and its remaining time decide whether
 * the listener gets it.
 */
#include "play/FireworksManager.h"

#include <cmath>

#include "backend/geo/LocationUtils.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Transform.h"
#include "platform/location/LocationProvider.h"
#include "play/UiUtils.h"

namespace glimora {

FireworksManager::FireworksManager(GeoFireController& controller, FireworksListener& l)
    : geoFireController(controller), listener(l) {
  init();
}

void FireworksManager::init() {
  // The callback captures this, so the controller must not call it once the bridge is destroyed.
  geoFireController.remoteFireworkAddedListener = [this](const Firework& f) {
    onRemoteFirework(f);
  };
}

Firework FireworksManager::recordOf(const fx::ParticleSystem& ps, const FireworkSkyshotType& shot,
                                    double lat, double lng, double heading, float pitch) {
  const engine::Vec3 s = ps.transform().localScale();
  const float vy = ps.velocityOverLifetime.y.constant;
  const float vz = ps.velocityOverLifetime.z.constant;
  const float t = ps.main.startLifetime.constant;
  const float fy = ps.forceOverLifetime.y.constant;
  const float fz = ps.forceOverLifetime.z.constant;
  const float g = ps.main.gravityModifier.constant;

  // Distance along the rocket's local z after t seconds, v * t + a * t * t / 2, with velocity and
  // force scaled by the object.
  const float travel = s.z * vz * t + 0.5f * s.z * fz * t * t;
  const float p = pitch * 0.017453292f;
  const float horizontal = std::abs(travel * std::sin(p));
  // Only the sign comes from this test, as the cosine's own sign is dropped by abs: a pitch of 180
  // gives the full travel upwards and no horizontal part.
  const bool upwards = pitch >= 90.0f && pitch <= 270.0f;
  const float vertical = std::abs(travel * std::cos(p)) * (upwards ? 1.0f : -1.0f);
  const float height = vertical + s.y * vy * t + 0.5f * (g * -9.8f + s.y * fy) * t * t;
  LocationWapper landing = LocationUtils::getPointByDistanceAndBearing(
      static_cast<float>(lat), static_cast<float>(lng), static_cast<float>(heading), horizontal);

  Firework f;
  f.fireworkId = shot.Id;
  f.fireworkType = toString(shot.FireworkType);
  f.heightInMeter = height;
  // Whole seconds, cut off rather than rounded: a lifetime of 3.7 s is stored as 3.
  f.duration = static_cast<std::int64_t>(t);
  f.finalLat = landing.Lat;
  f.finalLng = landing.Lon;
  f.startLat = lat;
  f.startLng = lng;
  return f;
}

void FireworksManager::onFireworkBurstedByUser(engine::SceneObject& rocket,
                                               const FireworkSkyshotType& shot, const engine::Vec3&,
                                               const engine::Quat&, float pitch) {
  fx::ParticleSystem* ps = UiUtils::GetFirstParticleSystemInObject(rocket);
  if (!ps) return;
  const auto& here = location::LocationProvider::current();
  geoFireController.addFirework(
      recordOf(*ps, shot, here.latitude, here.longitude, here.trueHeading, pitch));
}

void FireworksManager::onRemoteFirework(const Firework& firework) {
  // The key is kept even when the record turns out to be too old, so a repeat is dropped here
  // without a second time check.
  if (!shownFireworksSet.insert(firework.key).second) return;
  // In floating point: the times come from other players and may be anything.
  const double remaining = static_cast<double>(firework.createdAt) +
                           static_cast<double>(firework.duration) * 1000.0 -
                           static_cast<double>(engine::DeviceClock::unixMillis()) +
                           static_cast<double>(FIREWORK_OFFSET_TIME_IN_MILLIS);
  // A record with a duration of 3 s is passed on until 5000 ms after createdAt.
  if (remaining > 0) listener.onFireworkAdded(firework);
}

}  // namespace glimora
