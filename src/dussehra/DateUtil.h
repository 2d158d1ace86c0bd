// The clock and date operations of the festival: the device's local time and the scheduled
// moment of the effigy burning. There is no server clock; every comparison uses the device's
// local clock.
//
// Main thread only (the burning time is read from the active remote configuration).
#pragma once

#include <cstdint>

#include "platform/engine/DeviceClock.h"

namespace glimora {

class DateUtil {
 public:
  // The burning time when the remote configuration has no usable "dussehra_day".
  static constexpr std::int64_t DEFAULT_DUSSEHRA_DAY = 1603609200;

  // The device's local date and time.
  static engine::LocalDateTime getTimeNow();
  // The remote value "dussehra_day" (seconds) as a local time; a value that is not a whole
  // number of seconds is logged and the default is used.
  static engine::LocalDateTime getDateTime_RavanDahan();
  // 1970-01-01 00:00:00 plus `unixTimeStamp` seconds, read as local wall-clock time (no zone
  // conversion: the default burning time is 2020-10-25 07:00 on every device).
  static engine::LocalDateTime UnixTimeStampToDateTime(std::int64_t unixTimeStamp);
  // The festival day: 10 on the burning day, less the whole days (truncated toward zero) until
  // the burning time.
  static int getDay_RavanDahan();
  // Whole days (truncated toward zero) from now until 25 October 2020 00:00 on the device.
  static int GetDussehraDay();
  // Whole days from `from` to `to`, truncated toward zero.
  static int wholeDaysBetween(const engine::LocalDateTime& from, const engine::LocalDateTime& to);
};

}  // namespace glimora
