// The local-notification service: notifications the app schedules on the device, fired by
// the device clock (engine::DeviceClock) at their time, whether or not the app is in front.
//
// `fireDue` (the host calls it each frame) fires every notification whose time has come, in
// order of time, then of scheduling. Traced as {"k": "notification", "op": "schedule", "id",
// "title", "text", "at"} and {"op": "fire", "id", "title", "text", "custom_data"}; "at" is the
// local time text.
//
// What is waiting survives restarts, as on a phone: it is kept in <data folder>/
// notifications.json, rewritten whole after every change and read at first use (a damaged
// file is reported and set aside as notifications.json.bad).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/DeviceClock.h"

namespace glimora::cloud {

struct LocalNotification {
  std::string title;
  std::string text;
  std::string smallIcon;
  std::string largeIcon;
  std::string customData;  // handed back when the app is opened from the notification
};

struct ScheduledNotification {
  std::int64_t id = 0;
  LocalNotification notification;
  engine::LocalDateTime fireAt;
};

class LocalNotifications {
 public:
  // Schedules `n` to fire `delaySeconds` from now (>= 0, finite). Returns its id, or nullopt
  // (logged) for a bad delay or an empty title and text.
  static std::optional<std::int64_t> schedule(const LocalNotification& n, double delaySeconds);
  static bool cancel(std::int64_t id);
  static std::vector<ScheduledNotification> pending();
  // Notifications fired so far, oldest first.
  static const std::vector<ScheduledNotification>& delivered();

  // Fires what is due by the device clock; returns how many fired.
  static std::size_t fireDue();

  // Forgets what is in memory; the waiting ones are read again from the data folder at next
  // use (a clean slate; engine::Statics runs it).
  static void reset();
};

}  // namespace glimora::cloud
