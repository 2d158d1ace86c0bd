/*
 * Keeps reminders in one process-wide state that is read from a JSON file in the data folder at
 * first use. Scheduling, cancelling and firing change the waiting list and then rewrite the file,
 * so the list survives a restart; the delivered list lives in memory only. No timer runs here: a
 * notification fires when fireDue is called and the device clock has reached its time. Reset drops
 * the state, and the next access reads the file again.
 */
#include "platform/cloud/LocalNotifications.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "platform/engine/Log.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Trace.h"

namespace glimora::cloud {
namespace {

// Beyond a year ahead is a mistake in the caller, not a reminder.
constexpr double MAX_DELAY_SECONDS = 366.0 * 24 * 3600;
constexpr std::size_t MAX_PENDING = 64;
// Far more than 64 notifications take; a larger file is not ours.
constexpr std::uintmax_t MAX_FILE_BYTES = 1 << 20;
constexpr const char* FILE_NAME = "notifications.json";

struct State {
  bool loaded = false;
  std::vector<ScheduledNotification> pending;  // in order of scheduling
  std::vector<ScheduledNotification> delivered;
  std::int64_t nextId = 1;
};

std::filesystem::path filePath() {
  return engine::dataDir() / FILE_NAME;
}

void log(const std::string& text) {
  engine::Log::line(text);
}

// Reads the notifications still waiting from an earlier run; a damaged file is reported and
// set aside, so a bad file never blocks new notifications.
void load(State& s) {
  // Set before anything can fail, so a missing or refused file is dealt with once and the state
  // simply starts empty, with ids from 1.
  s.loaded = true;
  const std::filesystem::path path = filePath();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  auto refuse = [&](const std::string& why) {
    log("local notifications: " + path.string() + " " + why + "; it is set aside");
    std::filesystem::rename(path, path.string() + ".bad", ec);
  };
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > MAX_FILE_BYTES) return refuse("is unreadable or larger than 1 MiB");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  // With exceptions off, a syntax error gives a discarded value, which is not an object; the NUL
  // case gives null. Both end in the same refusal below.
  nlohmann::json doc = all.find('\0') == std::string::npos  // no JSON text holds a NUL byte
                           ? nlohmann::json::parse(all, nullptr, false)
                           : nlohmann::json();
  if (!doc.is_object() || !doc.contains("pending") || !doc["pending"].is_array() ||
      doc["pending"].size() > MAX_PENDING ||
      !doc.value("next_id", nlohmann::json()).is_number_integer()) {
    return refuse("is not a list of notifications");
  }
  // Collected apart from the state, so one bad entry refuses the whole file and never leaves half
  // a list behind.
  std::vector<ScheduledNotification> pending;
  for (const auto& e : doc["pending"]) {
    auto text = [&e](const char* k) {
      auto it = e.find(k);
      return it != e.end() && it->is_string() ? std::optional<std::string>(*it) : std::nullopt;
    };
    auto at = text("at");
    auto fireAt = at ? engine::LocalDateTime::parse(*at) : std::nullopt;
    auto title = text("title"), body = text("text"), small = text("small_icon"),
         large = text("large_icon"), custom = text("custom_data");
    // The is_object test has to come first, because `value` throws on anything but an object. The
    // `find` calls above are fine either way: on a non-object they return end().
    if (!e.is_object() || !e.value("id", nlohmann::json()).is_number_integer() || !fireAt ||
        !title || !body || !small || !large || !custom) {
      return refuse("holds a notification that is not one");
    }
    pending.push_back(
        {e["id"].get<std::int64_t>(), {*title, *body, *small, *large, *custom}, *fireAt});
  }
  s.pending = std::move(pending);
  // The counter is stored with the list so that ids handed out in an earlier run are not given out
  // again; a value below 1 is raised to 1.
  s.nextId = std::max<std::int64_t>(doc["next_id"].get<std::int64_t>(), 1);
}

// Keeps what is waiting across restarts: a new file replaces the old one whole.
void save(const State& s) {
  nlohmann::json pending = nlohmann::json::array();
  for (const auto& n : s.pending) {
    pending.push_back({{"id", n.id},
                       {"title", n.notification.title},
                       {"text", n.notification.text},
                       {"small_icon", n.notification.smallIcon},
                       {"large_icon", n.notification.largeIcon},
                       {"custom_data", n.notification.customData},
                       {"at", n.fireAt.toString()}});
  }
  const nlohmann::json doc = {{"next_id", s.nextId}, {"pending", pending}};
  const std::filesystem::path path = filePath();
  const std::filesystem::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << doc.dump();
    out.flush();
    if (!out) {
      log("local notifications: " + temp.string() + " could not be written");
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) log("local notifications: " + path.string() + " could not be replaced: " + ec.message());
}

// The state without loading it. `reset` uses this, as going through `st` would read the file just
// to discard it; everything else goes through `st`.
State& raw() {
  static State s;
  return s;
}

State& st() {
  State& s = raw();
  if (!s.loaded) load(s);
  return s;
}

engine::StaticsReset resetNotifications{"LocalNotifications", [] { LocalNotifications::reset(); }};

}  // namespace

std::optional<std::int64_t> LocalNotifications::schedule(const LocalNotification& n,
                                                         double delaySeconds) {
  // isfinite is needed for NaN, which would slip through both comparisons. Zero is allowed and
  // means due at the next fireDue.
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
  // The delay is rounded to whole milliseconds, so 1.5 s adds 1500. The year's limit above keeps
  // the product far inside the range of 64 bits.
  item.fireAt = engine::LocalDateTime::fromMillis(engine::DeviceClock::nowLocalMillis() +
                                                  std::llround(delaySeconds * 1000.0));
  s.pending.push_back(item);
  // A failed save is only logged: the notification still waits in memory and its id is still
  // returned.
  save(s);
  engine::Trace::emit("notification", {{"op", "schedule"},
                                       {"id", item.id},
                                       {"title", n.title},
                                       {"text", n.text},
                                       {"at", item.fireAt.toString()}});
  return item.id;
}

// False for an id that is unknown, already cancelled or already fired, since only the waiting list
// is searched.
bool LocalNotifications::cancel(std::int64_t id) {
  auto& s = st();
  auto& p = s.pending;
  auto it = std::find_if(p.begin(), p.end(), [id](auto& n) { return n.id == id; });
  if (it == p.end()) return false;
  p.erase(it);
  save(s);
  return true;
}

std::vector<ScheduledNotification> LocalNotifications::pending() {
  return st().pending;
}

// Refers to the live list, so a later fireDue may move its elements and a reset empties it;
// `pending` returns a copy instead.
const std::vector<ScheduledNotification>& LocalNotifications::delivered() {
  return st().delivered;
}

std::size_t LocalNotifications::fireDue() {
  auto& s = st();
  if (s.pending.empty()) return 0;
  const engine::LocalDateTime now = engine::DeviceClock::now();
  std::vector<ScheduledNotification> due;
  // Those still in the future move to the front and the due ones to the back, both in scheduling
  // order. A notification whose time equals `now` counts as due.
  auto keep = std::stable_partition(s.pending.begin(), s.pending.end(),
                                    [&now](auto& n) { return now < n.fireAt; });
  due.assign(keep, s.pending.end());
  s.pending.erase(keep, s.pending.end());
  // Saved before the events go out, so what fires now is no longer in the file for a later run to
  // fire again.
  save(s);
  // Fires by time, with ties in scheduling order: ids 1 at 10:05, 2 at 10:00 and 3 at 10:05 fire
  // as 2, 1, 3.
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
  raw() = State{};  // read again from the data folder at next use
}

}  // namespace glimora::cloud
