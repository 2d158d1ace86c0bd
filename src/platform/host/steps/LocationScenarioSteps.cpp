/*
 * Feeds a scenario's idea of where the device is and how it is held into the simulated sensors.
 * Each value is checked for shape here, while the sensor classes may still reject its content with
 * std::invalid_argument, which is rethrown as ScenarioError so that the run reports it as a
 * scenario mistake. The location logic is a public function taking a label, so its errors can name
 * whichever part of the scenario the value came from.
 */
#include "platform/host/steps/LocationScenarioSteps.h"

#include <stdexcept>
#include <string>

#include "platform/host/headless/ScenarioRunner.h"
#include "platform/location/Gyroscope.h"
#include "platform/location/LocationProvider.h"

namespace glimora::location {
namespace {

using host::ScenarioError;
using host::StepContext;

void gyroStep(StepContext& ctx) {
  const nlohmann::json& v = ctx.value();
  if (v.is_boolean() && !v.get<bool>()) {
    Gyroscope::setSupported(false);
    return;
  }
  if (!v.is_array() || v.size() != 4) {
    throw ScenarioError("gyro must be an attitude quaternion [x, y, z, w] or false, not " +
                        v.dump());
  }
  float c[4];
  for (std::size_t i = 0; i < 4; ++i)
    c[i] = static_cast<float>(ctx.number(v[i], "gyro's " + std::string(1, "xyzw"[i])));
  try {
    // The step lists x, y, z, w but Quat takes w first, hence c[3] in front: [0, 0, 0, 1] becomes
    // Quat(1, 0, 0, 0).
    Gyroscope::setAttitude(engine::Quat(c[3], c[0], c[1], c[2]));
  } catch (const std::invalid_argument& e) {
    throw ScenarioError(e.what());
  }
  // Comes after setAttitude so that a rejected quaternion does not turn the gyroscope on.
  Gyroscope::setSupported(true);
}

void locationStep(StepContext& ctx) {
  applyLocation(ctx.value(), "location");
}

}  // namespace

void applyLocation(const nlohmann::json& v, const std::string& what) {
  if (v.is_boolean() && !v.get<bool>()) {
    LocationProvider::loseFix();
    return;
  }
  if (!v.is_object()) {
    throw ScenarioError(what + " must be {\"lat\", \"lng\"} with optional \"altitude\" and " +
                        "\"heading\", or false for no fix, not " + v.dump());
  }
  // Collected in full before it reaches the provider, so a bad field leaves the earlier
  // measurement in place.
  LocationReading r;
  // Separate flags are needed because 0 is a valid coordinate and cannot stand for "not given".
  bool lat = false, lng = false;
  for (auto& [key, value] : v.items()) {
    if (!value.is_number())
      throw ScenarioError(what + "." + key + " must be a number, not " + value.dump());
    double d = value.get<double>();
    if (key == "lat") {
      r.latitude = d, lat = true;
    } else if (key == "lng") {
      r.longitude = d, lng = true;
    } else if (key == "altitude") {
      r.altitude = d;
    } else if (key == "heading") {
      r.trueHeading = d;
    } else {
      throw ScenarioError(what + ": unknown field '" + key +
                          "' (known: lat, lng, altitude, heading)");
    }
  }
  if (!lat || !lng) throw ScenarioError(what + " needs both \"lat\" and \"lng\"");
  try {
    LocationProvider::setMeasured(r);
  } catch (const std::invalid_argument& e) {
    throw ScenarioError(what + ": " + e.what());
  }
}

void registerLocationScenarioSteps() {
  host::ScenarioSteps::add("gyro", gyroStep);
  host::ScenarioSteps::add("location", locationStep);
}

}  // namespace glimora::location
