// The device's local date and time. Real in the desktop host; simulated in the headless host,
// where a scenario sets and jumps it and it advances with the frames.
//
// Local times are civil times with no zone rules: a simulated device has a fixed offset from
// UTC (default +05:30), which turns local times into Unix times for cloud records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glimora::engine {

struct LocalDateTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;

  // Milliseconds since 1970-01-01T00:00:00 of the same (local) calendar.
  std::int64_t toMillis() const;
  static LocalDateTime fromMillis(std::int64_t millis);
  // Local midnight at the start of a day. Returns nullopt for a day that does not exist.
  static std::optional<LocalDateTime> midnight(int day, int month, int year);

  // "YYYY-MM-DDTHH:MM:SS" with optional ".fff"; nullopt when the text is not such a time.
  static std::optional<LocalDateTime> parse(std::string_view text);
  std::string toString() const;  // "YYYY-MM-DDTHH:MM:SS.fff"
  int dayOfWeek() const;         // 0 = Sunday

  auto operator<=>(const LocalDateTime&) const = default;
};

class DeviceClock {
 public:
  static LocalDateTime now();
  static std::int64_t nowLocalMillis();
  static std::int64_t unixMillis();  // now, as Unix milliseconds
  static int utcOffsetMinutes();

  // Simulation (headless host and tests).
  static void simulate(const LocalDateTime& start, int utcOffsetMinutes = 330);
  static void set(const LocalDateTime& local);
  static void advance(double seconds);
  static void useSystemClock();
  static bool simulated();
};

}  // namespace glimora::engine
