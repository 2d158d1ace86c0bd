/*
 * Keeps one process-wide record of the sensor, which the registered hook returns to its defaults.
 * Support, the on switch and the measured attitude are stored independently, so they may be set in
 * any order; they are combined at the moment the attitude is read. A rejected value throws before
 * anything is stored, which leaves the previous one in force.
 */
#include "platform/location/Gyroscope.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "platform/engine/Statics.h"

namespace glimora::location {
namespace {

struct State {
  bool supported = false;
  bool enabled = false;
  double updateInterval = Gyroscope::DEFAULT_UPDATE_INTERVAL;
  engine::Quat attitude = engine::identityQuat();
};

State& state() {
  static State s;
  return s;
}

engine::StaticsReset resetGyroscope{"location::Gyroscope", [] { Gyroscope::reset(); }};

}  // namespace

bool Gyroscope::isSupported() {
  return state().supported;
}

bool Gyroscope::enabled() {
  return state().enabled;
}

void Gyroscope::setEnabled(bool on) {
  state().enabled = on;
}

double Gyroscope::updateInterval() {
  return state().updateInterval;
}

void Gyroscope::setUpdateInterval(double seconds) {
  // NaN <= 0.0 is false, so without the isfinite test a NaN would be stored.
  if (!std::isfinite(seconds) || seconds <= 0.0) {
    std::ostringstream msg;
    msg << "gyroscope update interval must be a number of seconds above 0, not " << seconds;
    throw std::invalid_argument(msg.str());
  }
  state().updateInterval = seconds;
}

engine::Quat Gyroscope::attitude() {
  const State& s = state();
  return s.supported && s.enabled ? s.attitude : engine::identityQuat();
}

void Gyroscope::setSupported(bool supported) {
  state().supported = supported;
}

void Gyroscope::setAttitude(const engine::Quat& q) {
  std::ostringstream text;
  text << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
  // Must come before the length test: a NaN component gives a NaN length, and NaN > 0.001 is
  // false, so it would pass there.
  if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) {
    throw std::invalid_argument("gyroscope attitude " + text.str() +
                                " has a component that is not a finite number");
  }
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // The value is kept as given, not normalised: a length of 1.0005 is accepted, 1.01 throws.
  if (std::abs(length - 1.0f) > 0.001f) {
    std::ostringstream msg;
    msg << "gyroscope attitude " << text.str() << " is not a unit quaternion (its length is "
        << length << ")";
    throw std::invalid_argument(msg.str());
  }
  state().attitude = q;
}

engine::Quat Gyroscope::measuredAttitude() {
  return state().attitude;
}

void Gyroscope::reset() {
  state() = State{};
}

}  // namespace glimora::location
