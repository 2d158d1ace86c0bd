// The device's position: latitude, longitude, altitude and true heading, as its GPS and compass
// report them, with an event on every update.
//
// The host sets what the device measures (the headless host from the scenario's device
// location and `location` steps); the game reads it. Without a fix `hasFix()` is false and the
// readings keep their last values (0 before the first fix). Reports reach the game no more
// often than `timeBetweenUpdates` seconds of scene time apart; the latest measurement wins.
// A device with no positioning hardware at all (a desktop computer) says so (`hasSource`), so
// the game need not wait for a fix that cannot come; the simulated device has a source.
//
// Class-wide state, reset between runs (Statics). Main thread only.
#pragma once

#include <cstdint>

#include "platform/engine/Event.h"

namespace glimora::location {

struct LocationReading {
  double latitude = 0.0;     // degrees
  double longitude = 0.0;    // degrees
  double altitude = 0.0;     // metres above sea level
  double trueHeading = 0.0;  // degrees clockwise from true north, [0, 360)
};

class LocationProvider {
 public:
  static constexpr double DEFAULT_TIME_BETWEEN_UPDATES = 2.0;  // seconds

  // --- Game side ---
  static bool hasFix() { return fix_; }
  // False when nothing on this device can ever report a position.
  static bool hasSource() { return source_; }
  static const LocationReading& current() { return reported_; }
  static double latitude() { return reported_.latitude; }
  static double longitude() { return reported_.longitude; }
  static double altitude() { return reported_.altitude; }
  static double trueHeading() { return reported_.trueHeading; }
  // Increases with every report the game has seen.
  static std::uint64_t updateCount() { return updates_; }
  static double timeBetweenUpdates() { return interval_; }
  // Throws std::invalid_argument for a value that is not a finite number of 0 or more.
  static void setTimeBetweenUpdates(double seconds);
  static inline engine::ClassEvent<LocationProvider, const LocationReading&> OnLocationUpdated;

  // --- Host side ---
  // What the device measures now. Throws std::invalid_argument naming the fault for a latitude
  // outside [-90, 90], a longitude outside [-180, 180], or a value that is not finite. The
  // first fix is reported at once.
  static void setMeasured(const LocationReading& reading);
  static void loseFix();
  static void setHasSource(bool source) { source_ = source; }
  // Delivers a pending measurement when its time has come; the host calls it once per frame.
  static void poll(double sceneTime);

  static void reset();

 private:
  static inline bool fix_ = false;
  static inline bool source_ = true;
  static inline bool pending_ = false;
  static inline LocationReading measured_;
  static inline LocationReading reported_;
  static inline std::uint64_t updates_ = 0;
  static inline double interval_ = DEFAULT_TIME_BETWEEN_UPDATES;
  static inline double lastReport_ = -1e300;
};

// East, north and up metres of `to` seen from `from` (a local tangent plane; good to a few
// metres over tens of kilometres).
struct Enu {
  double east = 0.0, north = 0.0, up = 0.0;
};
Enu enuBetween(const LocationReading& from, double latitude, double longitude, double altitude);
// Great-circle distance in metres.
double distanceMetres(double lat1, double lng1, double lat2, double lng2);

}  // namespace glimora::location
