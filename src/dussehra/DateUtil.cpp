/*
 * Works out the festival's dates on the device's local clock. The burning time is read as text
 * from the remote configuration on every call, checked, and turned into a local time through
 * milliseconds; the day counts then compare that moment, or a fixed midnight, with the current
 * time.
 */
#include "dussehra/DateUtil.h"

#include <charconv>
#include <string>

#include "backend/RemoteConfigRepo.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/engine/Log.h"

namespace glimora {
namespace {

// About 290 000 years either way: far beyond any festival, still exact in milliseconds.
constexpr std::int64_t MAX_TIMESTAMP = 9'000'000'000'000LL;
constexpr std::int64_t MILLIS_PER_DAY = 86'400'000LL;
// 25 October 2020 00:00 on the device's clock.
constexpr std::int64_t DUSSEHRA_MIDNIGHT = 1603584000;

}  // namespace

engine::LocalDateTime DateUtil::getTimeNow() {
  return engine::DeviceClock::now();
}

engine::LocalDateTime DateUtil::getDateTime_RavanDahan() {
  const std::string text =
      cloud::RemoteConfig::defaultInstance().getValue(RemoteConfigRepo::DUSSEHRA_DAY).asString();
  std::int64_t seconds = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The `end` test refuses trailing characters, so "12.5" or "100s" falls back to the default. The
  // range test keeps the later multiplication by 1000 within 64 bits.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      seconds > MAX_TIMESTAMP || seconds < -MAX_TIMESTAMP) {
    engine::Log::line(std::string("remote config: \"") + RemoteConfigRepo::DUSSEHRA_DAY +
                      "\" = \"" + text.substr(0, 40) +
                      "\" is not a time in seconds; using the default burning time");
    seconds = DEFAULT_DUSSEHRA_DAY;
  }
  return UnixTimeStampToDateTime(seconds);
}

engine::LocalDateTime DateUtil::UnixTimeStampToDateTime(std::int64_t unixTimeStamp) {
  return engine::LocalDateTime::fromMillis(unixTimeStamp * 1000);
}

int DateUtil::wholeDaysBetween(const engine::LocalDateTime& from, const engine::LocalDateTime& to) {
  // Integer division truncates toward zero, as whole days of a time span do.
  return static_cast<int>((to.toMillis() - from.toMillis()) / MILLIS_PER_DAY);
}

int DateUtil::getDay_RavanDahan() {
  // With 3.5 days left this gives 10 - 3 = 7; less than a day either side gives 10; two days past
  // gives 10 + 2 = 12.
  return 10 - wholeDaysBetween(getTimeNow(), getDateTime_RavanDahan());
}

int DateUtil::GetDussehraDay() {
  return wholeDaysBetween(getTimeNow(), UnixTimeStampToDateTime(DUSSEHRA_MIDNIGHT));
}

}  // namespace glimora
