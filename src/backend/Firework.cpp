/*
 * Converts a shared-rocket record to and from JSON text. Writing joins the fields by hand; reading
 * parses the text once and passes it through small typed readers that share one contract: an
 * absent or null field leaves the default in place, a wrong one stores a message and returns
 * false. fromJson() chains these readers and gives back a record only if all of them succeed.
 */
#include "backend/Firework.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "platform/cloud/Json.h"
#include "platform/engine/DeviceClock.h"

namespace glimora {

// Both times come from the clock here and replace the zeros in the class. fromJson() starts from
// such a record, so one without "createdAt" gets the time at which it was read.
Firework::Firework()
    : createdAt(engine::DeviceClock::unixMillis()),
      displayedAt(engine::DeviceClock::unixMillis()) {}

std::string Firework::toJson() const {
  // The name is written as it stands, so it must need no escaping; dump() quotes and escapes the
  // value. For example, duration 3 becomes "duration":3 followed by a comma, which the last field
  // leaves out to keep the JSON valid.
  auto field = [](const char* name, const Json& value, bool last = false) {
    return "\"" + std::string(name) + "\":" + value.dump() + (last ? "" : ",");
  };
  return "{" + field("key", key) + field("fireworkId", fireworkId) +
         field("fireworkType", fireworkType) + field("createdAt", createdAt) +
         field("duration", duration) + field("heightInMeter", heightInMeter) + field("text", text) +
         field("azimuthAngleInDegrees", azimuthAngleInDegrees) + field("finalLat", finalLat) +
         field("finalLng", finalLng) + field("startLat", startLat) + field("startLng", startLng) +
         field("isAlreadyDisplayed", isAlreadyDisplayed) + field("displayedAt", displayedAt, true) +
         "}";
}

namespace {

// Returns false so that a reader can report and refuse in one statement; a caller that wants no
// message passes null.
bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

template <class T>
bool readInt(const Json& j, const char* name, T& out, std::string* error) {
  auto it = j.find(name);
  // Absence is success: `out` keeps the value it had, which for fromJson() is the field's default.
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_number_integer()) {
    // Whole numbers written as 3.0 by other clients are still whole.
    if (it->is_number_float()) {
      double d = it->get<double>();
      // 3.0 is taken as 3, while 3.5 and 1e300 fail this test and get the "whole number" message
      // below.
      if (std::isfinite(d) && d == std::floor(d) &&
          d >= static_cast<double>(std::numeric_limits<T>::min()) &&
          d <= static_cast<double>(std::numeric_limits<T>::max())) {
        out = static_cast<T>(d);
        return true;
      }
    }
    return fail(error, std::string("\"") + name + "\" must be a whole number");
  }
  // Unsigned values are handled first because the largest do not fit a signed 64-bit integer:
  // 18446744073709551615 read as one would turn into -1 and pass the range check. For the 32-bit
  // fireworkId, 2147483647 is the last value accepted.
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return fail(error, std::string("\"") + name + "\" is out of range");
    }
    out = static_cast<T>(u);
    return true;
  }
  auto v = it->get<std::int64_t>();
  // The lower limit matters here: -2147483649 is refused for a 32-bit field and accepted for a
  // 64-bit one.
  if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    return fail(error, std::string("\"") + name + "\" is out of range");
  }
  out = static_cast<T>(v);
  return true;
}

template <class T>
bool readNumber(const Json& j, const char* name, T& out, std::string* error) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return true;
  // Integers are accepted as well, so a latitude written as 12 reads as 12.0; the text "12" is
  // refused.
  if (!it->is_number()) return fail(error, std::string("\"") + name + "\" must be a number");
  double d = it->get<double>();
  if (!std::isfinite(d)) return fail(error, std::string("\"") + name + "\" must be finite");
  out = static_cast<T>(d);
  return true;
}

bool readText(const Json& j, const char* name, std::string& out, std::string* error) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return fail(error, std::string("\"") + name + "\" must be text");
  out = it->get<std::string>();
  return true;
}

bool readBool(const Json& j, const char* name, bool& out, std::string* error) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return true;
  // There is no conversion from other types: 1 and "true" are both refused.
  if (!it->is_boolean()) return fail(error, std::string("\"") + name + "\" must be true or false");
  out = it->get<bool>();
  return true;
}

}  // namespace

std::optional<Firework> Firework::fromJson(const std::string& text, std::string* error) {
  // The limit counts bytes, not characters: 4096 are accepted, 4097 refused.
  if (text.size() > MAX_JSON_BYTES) {
    fail(error, "a firework record of " + std::to_string(text.size()) + " bytes is over the " +
                    std::to_string(MAX_JSON_BYTES) + "-byte limit");
    return std::nullopt;
  }
  // The last argument turns parse exceptions off; malformed text comes back as a discarded value.
  // A list or a bare number parses well, so the object test is needed too.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    fail(error, "a firework record must be a JSON object");
    return std::nullopt;
  }
  Firework f;
  // The chain stops at the first field that fails, so `error` names that field. Fields read before
  // it are already set in `f`, which is why the whole record is dropped below.
  bool ok = readText(j, "key", f.key, error) && readInt(j, "fireworkId", f.fireworkId, error) &&
            readText(j, "fireworkType", f.fireworkType, error) &&
            readInt(j, "createdAt", f.createdAt, error) &&
            readInt(j, "duration", f.duration, error) &&
            readNumber(j, "heightInMeter", f.heightInMeter, error) &&
            readText(j, "text", f.text, error) &&
            readNumber(j, "azimuthAngleInDegrees", f.azimuthAngleInDegrees, error) &&
            readNumber(j, "finalLat", f.finalLat, error) &&
            readNumber(j, "finalLng", f.finalLng, error) &&
            readNumber(j, "startLat", f.startLat, error) &&
            readNumber(j, "startLng", f.startLng, error) &&
            readBool(j, "isAlreadyDisplayed", f.isAlreadyDisplayed, error) &&
            readInt(j, "displayedAt", f.displayedAt, error);
  if (!ok) return std::nullopt;
  return f;
}

std::string Firework::ToString() const {
  std::ostringstream s;
  // The stream's usual 6 digits would shorten a longitude of 77.1234567 to 77.1235, some metres
  // off; 10 digits keep it whole.
  s.precision(10);
  s << "key = " << key << " fireworkId = " << fireworkId << " fireworkType = " << fireworkType
    << " startLat = " << startLat << " startLng = " << startLng << " finalLat = " << finalLat
    << " finalLng = " << finalLng << " heightInMeter = " << heightInMeter
    << " createdAt = " << createdAt;
  return s.str();
}

}  // namespace glimora
