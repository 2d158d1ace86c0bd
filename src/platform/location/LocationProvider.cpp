/*
 * Keeps the latest measured location apart from the one last reported to the game, and works out
 * offsets and distances between coordinates. The host stores a measurement with setMeasured, and
 * poll passes it on once the update interval has gone by; a first fix is reported at once. All
 * provider state is class-wide and goes back to its defaults through reset.
 */
#include "platform/location/LocationProvider.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "platform/engine/Statics.h"
#include "platform/engine/Time.h"

namespace glimora::location {
namespace {

constexpr double EARTH_RADIUS = 6371000.0;  // metres
constexpr double DEG = std::numbers::pi / 180.0;

// Registers reset with the engine's statics, so one run's location does not carry over into the
// next.
engine::StaticsReset resetProvider{"location::LocationProvider", [] { LocationProvider::reset(); }};

void requireFinite(double v, const char* what) {
  if (!std::isfinite(v))
    throw std::invalid_argument(std::string(what) + " must be a finite number");
}

}  // namespace

void LocationProvider::setTimeBetweenUpdates(double seconds) {
  // The finite test is needed as well, because NaN is not below 0. An interval of 0 lets every
  // poll report a waiting measurement.
  if (!std::isfinite(seconds) || seconds < 0.0) {
    throw std::invalid_argument("the time between location updates must be 0 or more seconds");
  }
  interval_ = seconds;
}

void LocationProvider::setMeasured(const LocationReading& r) {
  // Everything is checked before anything is stored, so a refused reading leaves the previous one
  // in force.
  requireFinite(r.latitude, "the latitude");
  requireFinite(r.longitude, "the longitude");
  requireFinite(r.altitude, "the altitude");
  requireFinite(r.trueHeading, "the heading");
  if (r.latitude < -90.0 || r.latitude > 90.0) {
    throw std::invalid_argument("the latitude must be within -90 and 90 degrees, not " +
                                std::to_string(r.latitude));
  }
  if (r.longitude < -180.0 || r.longitude > 180.0) {
    throw std::invalid_argument("the longitude must be within -180 and 180 degrees, not " +
                                std::to_string(r.longitude));
  }
  measured_ = r;
  // Wraps the heading into 0 up to 360: -90 becomes 270 and 725 becomes 5. The second step is
  // needed because fmod keeps the sign.
  measured_.trueHeading = std::fmod(std::fmod(r.trueHeading, 360.0) + 360.0, 360.0);
  pending_ = true;
  if (!fix_) {
    lastReport_ = -1e300;  // a first fix is news at once
    poll(engine::Time::time());
  }
}

void LocationProvider::loseFix() {
  fix_ = false;
  // Drops a waiting measurement too, or the next poll would bring the fix back.
  pending_ = false;
}

void LocationProvider::poll(double sceneTime) {
  if (!pending_) return;
  // With an interval of 1 s and a report at 10.0, a poll at 10.5 waits and one at 11.0 reports.
  // Measurements that arrive in between replace each other, so only the newest is sent.
  if (fix_ && sceneTime - lastReport_ < interval_) return;
  pending_ = false;
  fix_ = true;
  reported_ = measured_;
  lastReport_ = sceneTime;
  ++updates_;
  // Raised last, so listeners find the new state in place, and a measurement set by one of them
  // waits for a later poll.
  OnLocationUpdated.raise(reported_);
}

void LocationProvider::reset() {
  fix_ = false;
  source_ = true;
  pending_ = false;
  measured_ = {};
  reported_ = {};
  updates_ = 0;
  interval_ = DEFAULT_TIME_BETWEEN_UPDATES;
  lastReport_ = -1e300;
  // Listeners are dropped as well and must subscribe again after a reset.
  OnLocationUpdated = {};
}

// Treats the ground as flat around the two points, which suits short distances. The result is
// east, north and up in metres.
Enu enuBetween(const LocationReading& from, double latitude, double longitude, double altitude) {
  double dLng = longitude - from.longitude;
  // Takes the short way over the date line: from 179.5 to -179.5 the difference is -359, which
  // becomes 1 degree east.
  if (dLng > 180.0) dLng -= 360.0;
  if (dLng < -180.0) dLng += 360.0;
  // Meridians draw together towards the poles, so the east part shrinks with latitude: at 60
  // degrees it is half as long as at the equator.
  double meanLat = (latitude + from.latitude) * 0.5 * DEG;
  return {dLng * DEG * std::cos(meanLat) * EARTH_RADIUS,
          (latitude - from.latitude) * DEG * EARTH_RADIUS, altitude - from.altitude};
}

// Great-circle distance by the haversine formula, without altitude. The squared sine gives the
// same value for -359 degrees as for 1, so the date line needs no special case.
double distanceMetres(double lat1, double lng1, double lat2, double lng2) {
  double p1 = lat1 * DEG, p2 = lat2 * DEG;
  double dp = (lat2 - lat1) * DEG, dl = (lng2 - lng1) * DEG;
  double a = std::sin(dp / 2) * std::sin(dp / 2) +
             std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  return 2.0 * EARTH_RADIUS * std::atan2(std::sqrt(a), std::sqrt(1.0 - a));
}

}  // namespace glimora::location
