#include "platform/cloud/LocalNotifications.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Trace.h"

namespace glimora::cloud {
namespace {

// Beyond a year ahead is a mistake in the caller, not a reminder.
constexpr double MAX_DELAY_SECONDS = 366.0 * 24 * 3600;
constexpr std::size_t MAX_PENDING = 64;

struct State {
  std::vector<ScheduledNotification> pending;  // in order of scheduling
  std::vector<ScheduledNotification> delivered;
  std::int64_t nextId = 1;
};

State& st() {
  static State s;
  return s;
}

engine::StaticsReset resetNotifications{"LocalNotifications", [] { LocalNotifications::reset(); }};

}  // namespace

std::optional<std::int64_t> LocalNotifications::schedule(const LocalNotification& n,
                                                         double delaySeconds) {
  if (!std::isfinite(delaySeconds) || delaySeconds < 0 || delaySeconds > MAX_DELAY_SECONDS) {
    engine::Log::line("a notification was not scheduled: its delay of " +
                      std::to_string(delaySeconds) + " s is not from 0 to a year");
    return std::nullopt;
  }
  if (n.title.empty() && n.text.empty()) {
    engine::Log::line("a notification was not scheduled: it has neither title nor text");
    return std::nullopt;
  }
  auto& s = st();
  if (s.pending.size() >= MAX_PENDING) {
    engine::Log::line("a notification was not scheduled: 64 are already waiting");
    return std::nullopt;
  }
  ScheduledNotification item;
  item.id = s.nextId++;
  item.notification = n;
  item.fireAt = engine::LocalDateTime::fromMillis(engine::DeviceClock::nowLocalMillis() +
                                                  std::llround(delaySeconds * 1000.0));
  s.pending.push_back(item);
  engine::Trace::emit("notification", {{"op", "schedule"},
                                       {"id", item.id},
                                       {"title", n.title},
                                       {"text", n.text},
                                       {"at", item.fireAt.toString()}});
  return item.id;
}

bool LocalNotifications::cancel(std::int64_t id) {
  auto& p = st().pending;
  auto it = std::find_if(p.begin(), p.end(), [id](auto& n) { return n.id == id; });
  if (it == p.end()) return false;
  p.erase(it);
  return true;
}

std::vector<ScheduledNotification> LocalNotifications::pending() {
  return st().pending;
}

const std::vector<ScheduledNotification>& LocalNotifications::delivered() {
  return st().delivered;
}

std::size_t LocalNotifications::fireDue() {
  auto& s = st();
  if (s.pending.empty()) return 0;
  const engine::LocalDateTime now = engine::DeviceClock::now();
  std::vector<ScheduledNotification> due;
  auto keep = std::stable_partition(s.pending.begin(), s.pending.end(),
                                    [&now](auto& n) { return now < n.fireAt; });
  due.assign(keep, s.pending.end());
  s.pending.erase(keep, s.pending.end());
  std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) { return a.fireAt < b.fireAt; });
  for (auto& n : due) {
    engine::Trace::emit("notification", {{"op", "fire"},
                                         {"id", n.id},
                                         {"title", n.notification.title},
                                         {"text", n.notification.text},
                                         {"custom_data", n.notification.customData}});
    s.delivered.push_back(n);
  }
  return due.size();
}

void LocalNotifications::reset() {
  auto& s = st();
  s.pending.clear();
  s.delivered.clear();
  s.nextId = 1;
}

}  // namespace glimora::cloud
