/*
 * Converts between calendar fields and milliseconds since 1970, and gives the current time from
 * the system clock or a simulated one. Conversions go through a day number, so daysFromCivil and
 * civilFromDays must stay exact inverses. The mode, simulated time and offset sit in one
 * process-wide ClockState, used without locking. Simulation stores local time and derives Unix
 * time by subtracting the offset; the system clock works the other way round.
 */
#include "platform/engine/DeviceClock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace glimora::engine {
namespace {

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar (Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so January and February count with the previous year and a leap day
  // comes last. For 1970-01-01 that gives year 1969, era 4 and day 306: 584388 + 135080 - 719468 =
  // 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken off before dividing, or the last day of a leap year would spill into the
  // next: day 1460 gives (1460 - 1) / 365 = 3, not 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

int daysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

constexpr std::int64_t MS_PER_DAY = 86'400'000;

struct ClockState {
  bool simulated = false;
  double localMillis = 0.0;  // fractional so small frame steps accumulate exactly enough
  int offsetMinutes = 330;
};

ClockState& clock() {
  static ClockState s;
  return s;
}

}  // namespace

std::int64_t LocalDateTime::toMillis() const {
  std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return days * MS_PER_DAY + ((hour * 60LL + minute) * 60LL + second) * 1000LL + millisecond;
}

LocalDateTime LocalDateTime::fromMillis(std::int64_t millis) {
  // Rounds towards the earlier day, which keeps the rest non-negative: -1 gives day -1 and rest
  // 86399999, that is 1969-12-31T23:59:59.999.
  std::int64_t days =
      millis >= 0 ? millis / MS_PER_DAY : -((-millis + MS_PER_DAY - 1) / MS_PER_DAY);
  std::int64_t rest = millis - days * MS_PER_DAY;
  LocalDateTime t;
  civilFromDays(days, t.year, t.month, t.day);
  t.millisecond = static_cast<int>(rest % 1000);
  rest /= 1000;
  t.second = static_cast<int>(rest % 60);
  rest /= 60;
  t.minute = static_cast<int>(rest % 60);
  t.hour = static_cast<int>(rest / 60);
  return t;
}

std::optional<LocalDateTime> LocalDateTime::midnight(int day, int month, int year) {
  // The month is checked first because daysInMonth uses month - 1 as a table index.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
  LocalDateTime t;
  t.year = year, t.month = month, t.day = day;
  return t;
}

std::optional<LocalDateTime> LocalDateTime::parse(std::string_view text) {
  LocalDateTime t;
  std::string s(text);
  int consumed = 0;
  // The widths are only maxima, so the count from %n must be 19 to reject short fields such as
  // "2024-1-05".
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &t.year, &t.month, &t.day, &t.hour,
                  &t.minute, &t.second, &consumed) != 6 ||
      consumed != 19) {
    return std::nullopt;
  }
  if (s.size() > 19) {
    int ms = 0, more = 0;
    if (s[19] != '.' || std::sscanf(s.c_str() + 20, "%3d%n", &ms, &more) != 1 || more != 3 ||
        s.size() != 23) {
      return std::nullopt;
    }
    t.millisecond = ms;
  }
  // A field can be read with a sign ("-5" as the hour still fills two characters), hence the tests
  // below zero.
  if (!midnight(t.day, t.month, t.year) || t.hour > 23 || t.minute > 59 || t.second > 59 ||
      t.hour < 0 || t.minute < 0 || t.second < 0) {
    return std::nullopt;
  }
  return t;
}

std::string LocalDateTime::toString() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", year, month, day, hour,
                minute, second, millisecond);
  return buf;
}

int LocalDateTime::dayOfWeek() const {
  std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // Adding 7 before the last modulo keeps days before 1970 in range: day -1 gives 10 % 7 = 3,
  // Wednesday.
  return static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
}

std::int64_t DeviceClock::nowLocalMillis() {
  auto& c = clock();
  if (c.simulated) return static_cast<std::int64_t>(std::floor(c.localMillis));
  return unixMillis() + utcOffsetMinutes() * 60'000LL;
}

LocalDateTime DeviceClock::now() {
  return LocalDateTime::fromMillis(nowLocalMillis());
}

std::int64_t DeviceClock::unixMillis() {
  auto& c = clock();
  // This and nowLocalMillis call each other, but in opposite modes, so the calls cannot loop.
  if (c.simulated) return nowLocalMillis() - c.offsetMinutes * 60'000LL;
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int DeviceClock::utcOffsetMinutes() {
  auto& c = clock();
  if (c.simulated) return c.offsetMinutes;
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return static_cast<int>(local.tm_gmtoff / 60);
}

void DeviceClock::simulate(const LocalDateTime& start, int offsetMinutes) {
  auto& c = clock();
  c.simulated = true;
  c.localMillis = static_cast<double>(start.toMillis());
  c.offsetMinutes = offsetMinutes;
}

// Also switches simulation on, keeping whatever offset is stored.
void DeviceClock::set(const LocalDateTime& local) {
  auto& c = clock();
  c.simulated = true;
  c.localMillis = static_cast<double>(local.toMillis());
}

void DeviceClock::advance(double seconds) {
  auto& c = clock();
  if (c.simulated) c.localMillis += seconds * 1000.0;
}

void DeviceClock::useSystemClock() {
  clock().simulated = false;
}

bool DeviceClock::simulated() {
  return clock().simulated;
}

}  // namespace glimora::engine
