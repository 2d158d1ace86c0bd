// The shared-rocket record: what one player's burst looks like to the others (which rocket,
// where it bursts and how high, when), stored as JSON under events/<cell>/<user id>/<push key>.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace glimora {

class Firework {
 public:
  // Records come from other players: anything longer is refused before it is parsed.
  static constexpr std::size_t MAX_JSON_BYTES = 4096;

  Firework();  // createdAt and displayedAt are now, in Unix milliseconds

  std::string key;
  std::int32_t fireworkId = -1;
  std::string fireworkType;
  std::int64_t createdAt = 0;
  std::int64_t duration = 3;
  float heightInMeter = 0.0f;
  std::string text = "default";
  double azimuthAngleInDegrees = 0.0;
  double finalLat = 0.0, finalLng = 0.0;
  double startLat = 0.0, startLng = 0.0;
  bool isAlreadyDisplayed = false;
  std::int64_t displayedAt = 0;

  // The JSON text, fields in declared order.
  std::string toJson() const;
  // A record from JSON text; empty (with `error` saying why) for text that is too long, not a
  // JSON object, or whose fields have the wrong types or non-finite numbers. Absent fields
  // keep their defaults.
  static std::optional<Firework> fromJson(const std::string& json, std::string* error = nullptr);
  std::string ToString() const;
};

}  // namespace glimora
