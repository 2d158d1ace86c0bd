// The analytics service: named events with string, whole-number and double parameters.
//
// Each event is written as one JSON line to <data folder>/analytics.jsonl
//   {"ts": <Unix ms>, "name": "...", "params": {...}, "user_id": "..." or null, "session": N}
// and emitted as an "analytics" trace event with the fields "name" and "params".
//
// Rules for what is accepted (anything else is refused with a log line naming the fault, and
// nothing is recorded): event and parameter names of 1 to 40 characters from [A-Za-z0-9_],
// starting with a letter; at most 25 parameters, each name once; finite doubles.
//
// Collection starts as the "analytics_collection_enabled" setting says (default true); while
// it is off, events are dropped. A session is a run of events with no gap longer than the
// session timeout (default 30 minutes) by the device clock; the session number counts up from
// 1 over the life of the data folder.
//
// Events are recorded at once, in the call (there is nothing to wait for). Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace glimora::cloud {

struct Parameter {
  std::string name;
  std::variant<std::string, std::int64_t, double> value;

  Parameter(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
  Parameter(std::string n, const char* v) : name(std::move(n)), value(std::string(v)) {}
  Parameter(std::string n, std::int64_t v) : name(std::move(n)), value(v) {}
  Parameter(std::string n, int v) : name(std::move(n)), value(std::int64_t{v}) {}
  Parameter(std::string n, double v) : name(std::move(n)), value(v) {}
};

class Analytics {
 public:
  // The service's predefined login event.
  static constexpr const char* EVENT_LOGIN = "login";

  static void setAnalyticsCollectionEnabled(bool enabled);
  static bool collectionEnabled();
  // An empty id clears it.
  static void setUserId(const std::string& userId);
  static std::optional<std::string> userId();
  // REQUIRES: seconds > 0 and finite (anything else is refused with a log line).
  static void setSessionTimeoutDuration(double seconds);
  static double sessionTimeoutSeconds();

  // Returns true when the event was recorded.
  static bool logEvent(const std::string& name);
  static bool logEvent(const std::string& name, const std::string& parameterName,
                       const std::string& value);
  static bool logEvent(const std::string& name, const std::string& parameterName,
                       const char* value);
  static bool logEvent(const std::string& name, const std::string& parameterName,
                       std::int64_t value);
  static bool logEvent(const std::string& name, const std::string& parameterName, int value);
  static bool logEvent(const std::string& name, const std::string& parameterName, double value);
  static bool logEvent(const std::string& name, const std::vector<Parameter>& parameters);

  // The event file of a data folder.
  static std::filesystem::path eventFile(const std::filesystem::path& dataDir);

  // Closes the event file and forgets the switch, user id and session (a clean slate).
  static void reset();
};

}  // namespace glimora::cloud
