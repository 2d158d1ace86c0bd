#include "platform/cloud/Analytics.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/engine/DeviceClock.h"
#include "platform/engine/Log.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Trace.h"

namespace glimora::cloud {
namespace {

// The messages in nameFault() and logEvent() spell out 40 and 25, so change them along with these
// limits.
constexpr std::size_t MAX_NAME = 40;
constexpr std::size_t MAX_PARAMETERS = 25;

// unique_ptr does not call its deleter on null, so fclose() gets an open file.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// A session of 0 means that no event has been counted yet. session and lastEventMillis belong to
// the file at filePath and must be replaced together with it.
struct State {
  std::optional<bool> enabled;  // unset: the setting decides
  std::optional<std::string> userId;
  double sessionTimeout = 30.0 * 60.0;
  std::unique_ptr<std::FILE, FileCloser> file;
  std::filesystem::path filePath;
  bool sessionLoaded = false;
  std::int64_t session = 0;
  std::int64_t lastEventMillis = 0;
};

State& state() {
  static State s;
  return s;
}

engine::StaticsReset resetAnalytics{"cloud::Analytics", [] { Analytics::reset(); }};

// Returns an empty string for a good name. The empty check must come first because name[0] is read
// later. "level_up" passes, "2nd" fails on its first character and "a-b" on the '-'.
std::string nameFault(const std::string& name, const char* what) {
  if (name.empty()) return std::string("the ") + what + " is empty";
  if (name.size() > MAX_NAME) {
    return std::string("the ") + what + " '" + name + "' is longer than 40 characters";
  }
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) {
    return std::string("the ") + what + " '" + name + "' does not start with a letter";
  }
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '_') {
      return std::string("the ") + what + " '" + name +
             "' has a character other than letters, digits and '_'";
    }
  }
  return {};
}

// The last event of the previous run tells where the session count stands.
void loadSession(State& s, const std::filesystem::path& path) {
  s.sessionLoaded = true;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  const std::streamoff tail = std::min<std::streamoff>(size, 4096);
  in.seekg(size - tail);
  std::string text(static_cast<std::size_t>(tail), '\0');
  in.read(text.data(), tail);
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = text.rfind('\n', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    const std::string one = text.substr(start, end - start);
    auto line = one.find('\0') == std::string::npos  // no JSON text holds a NUL byte
                    ? nlohmann::json::parse(one, nullptr, false)
                    : nlohmann::json();
    if (line.is_object() && line.contains("session") && line["session"].is_number_integer() &&
        line.contains("ts") && line["ts"].is_number_integer()) {
      s.session = line["session"].get<std::int64_t>();
      s.lastEventMillis = line["ts"].get<std::int64_t>();
      return;
    }
    if (start == 0) return;
    end = start - 1;
  }
}

bool endsInsideALine(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  if (in.tellg() <= 0) return false;
  in.seekg(-1, std::ios::end);
  char last = '\n';
  in.get(last);
  return last != '\n';
}

// Returns null if the file can't be opened. The next event then tries again but does not reread
// the session, as the count in memory is by then the newer one.
std::FILE* eventFileHandle(State& s) {
  const auto path = Analytics::eventFile(engine::dataDir());
  if (s.file && s.filePath == path) return s.file.get();
  s.file.reset();
  // Another data folder has its own session count. The old values are cleared first because
  // loadSession() leaves them alone when it finds no event.
  if (!s.sessionLoaded || s.filePath != path) {
    s.session = 0;
    s.lastEventMillis = 0;
    loadSession(s, path);
  }
  s.filePath = path;
  s.file.reset(std::fopen(path.c_str(), "ab"));
  if (!s.file) {
    engine::Log::line("analytics: cannot write " + path.string());
  } else if (endsInsideALine(path)) {
    // The last run stopped in the middle of an event: start on a line of our own, so the cut
    // event stays one skippable line instead of spoiling the next one.
    std::fputc('\n', s.file.get());
  }
  return s.file.get();
}

}  // namespace

void Analytics::setAnalyticsCollectionEnabled(bool enabled) {
  state().enabled = enabled;
}

bool Analytics::collectionEnabled() {
  // A value set by code wins over the setting. Until there is one the setting is read on each
  // call, so a change to it takes effect at once.
  auto& s = state();
  if (s.enabled) return *s.enabled;
  try {
    return engine::Settings::getBool("analytics_collection_enabled", true);
  } catch (const std::exception& e) {
    engine::Log::line(std::string("analytics: ") + e.what() + "; collecting");
    return true;
  }
}

void Analytics::setUserId(const std::string& userId) {
  if (userId.empty()) {
    state().userId.reset();
  } else {
    state().userId = userId;
  }
}

std::optional<std::string> Analytics::userId() {
  return state().userId;
}

void Analytics::setSessionTimeoutDuration(double seconds) {
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // too.
  if (!(seconds > 0.0) || !std::isfinite(seconds)) {
    engine::Log::line("analytics: a session timeout of " + std::to_string(seconds) +
                      " s refused; it must be above zero");
    return;
  }
  state().sessionTimeout = seconds;
}

double Analytics::sessionTimeoutSeconds() {
  return state().sessionTimeout;
}

bool Analytics::logEvent(const std::string& name) {
  return logEvent(name, std::vector<Parameter>{});
}

bool Analytics::logEvent(const std::string& name, const std::string& parameterName,
                         const std::string& value) {
  return logEvent(name, std::vector<Parameter>{{parameterName, value}});
}

bool Analytics::logEvent(const std::string& name, const std::string& parameterName,
                         const char* value) {
  return logEvent(name, std::vector<Parameter>{{parameterName, std::string(value)}});
}

bool Analytics::logEvent(const std::string& name, const std::string& parameterName,
                         std::int64_t value) {
  return logEvent(name, std::vector<Parameter>{{parameterName, value}});
}

// Without this overload an int argument would be ambiguous between std::int64_t and double.
bool Analytics::logEvent(const std::string& name, const std::string& parameterName, int value) {
  return logEvent(name, std::vector<Parameter>{{parameterName, value}});
}

bool Analytics::logEvent(const std::string& name, const std::string& parameterName, double value) {
  return logEvent(name, std::vector<Parameter>{{parameterName, value}});
}

bool Analytics::logEvent(const std::string& name, const std::vector<Parameter>& parameters) {
  auto refuse = [&](const std::string& why) {
    engine::Log::line("analytics: event refused: " + why);
    return false;
  };
  if (auto fault = nameFault(name, "event name"); !fault.empty()) return refuse(fault);
  if (parameters.size() > MAX_PARAMETERS) {
    return refuse("'" + name + "' has " + std::to_string(parameters.size()) +
                  " parameters; at most 25 are allowed");
  }
  // Starts as an object, so an event without parameters is written with {} and not null.
  nlohmann::json params = nlohmann::json::object();
  for (const auto& p : parameters) {
    if (auto fault = nameFault(p.name, "parameter name"); !fault.empty()) {
      return refuse("'" + name + "': " + fault);
    }
    // Assigning the same key again would silently replace the first value.
    if (params.contains(p.name)) {
      return refuse("'" + name + "' names parameter '" + p.name + "' twice");
    }
    // JSON has no form for NaN or infinity; the library would write null.
    if (auto* d = std::get_if<double>(&p.value); d && !std::isfinite(*d)) {
      return refuse("'" + name + "': parameter '" + p.name + "' is not a finite number");
    }
    std::visit([&](const auto& v) { params[p.name] = v; }, p.value);
  }
  // Comes after the checks, so a malformed event is logged even while collection is off. A dropped
  // event opens no file and does not prolong the session.
  if (!collectionEnabled()) return false;

  auto& s = state();
  std::FILE* file = eventFileHandle(s);
  const std::int64_t now = engine::DeviceClock::unixMillis();
  // With the default timeout a gap of 1800000 ms stays in the session and 1800001 ms starts the
  // next. A clock set back gives a negative gap, which stays in the session.
  if (s.session == 0 || static_cast<double>(now - s.lastEventMillis) > s.sessionTimeout * 1000.0) {
    ++s.session;
  }
  s.lastEventMillis = now;
  nlohmann::json line = {{"ts", now},
                         {"name", name},
                         {"params", params},
                         {"user_id", s.userId ? nlohmann::json(*s.userId) : nlohmann::json()},
                         {"session", s.session}};
  // Flushed after each event, so finished lines do not wait in the buffer if the process stops
  // abruptly.
  if (file) {
    std::string text = line.dump() + "\n";
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0) {
      engine::Log::line("analytics: cannot write " + s.filePath.string());
    }
  }
  engine::Trace::emit("analytics", {{"name", name}, {"params", std::move(params)}});
  return true;
}

std::filesystem::path Analytics::eventFile(const std::filesystem::path& dataDir) {
  return dataDir / "analytics.jsonl";
}

// The file on disk stays. With sessionLoaded false again, the next event rereads it, so the count
// goes on from there instead of restarting at 1.
void Analytics::reset() {
  auto& s = state();
  s.file.reset();
  s = State{};
}

}  // namespace glimora::cloud
