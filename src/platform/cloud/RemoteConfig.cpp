/*
 * Keeps configuration values as text in three layers: defaults set by the program, values fetched
 * from a JSON file, and active values that lookups see. A fetch fills only the fetched layer;
 * activate copies it to the active one, and both are written to a state file that the first use of
 * a later run loads. The work of fetch and activate runs in tasks posted to the main thread. Those
 * tasks hold a weak pointer to the state, so a reset, which replaces the state, makes them end
 * without calling back.
 */
#include "platform/cloud/RemoteConfig.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "platform/cloud/CloudFiles.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Statics.h"

namespace glimora::cloud {

using TextMap = std::map<std::string, std::string>;

// Everything a reset throws away, held by shared_ptr so that posted tasks can tell whether their
// state still exists. The two sequence numbers decide whether activate has anything to do; the
// values themselves are not compared.
struct RemoteConfig::Impl {
  std::filesystem::path folder;
  bool loaded = false;
  TextMap defaults;
  TextMap fetched;
  TextMap active;
  std::int64_t fetchedSeq = 0;  // grows with every successful fetch from the source
  std::int64_t activeSeq = 0;   // the fetch the active values came from
  FetchInfo info;
  // Values that take the place of the source file for one fetch.
  std::optional<std::vector<std::pair<std::string, std::string>>> served;

  std::filesystem::path stateFile() const { return folder / "remote_config_state.json"; }
};

namespace {

engine::StaticsReset resetDefault{"cloud::RemoteConfig",
                                  [] { RemoteConfig::defaultInstance().reset(); }};

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Cast first, because tolower is undefined for negative char values.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Accepts only text that is a finite number from end to end and does not depend on the locale.
// "1.5x", " 1" and empty text give nothing, and so do "inf" and "1e999".
std::optional<double> parseDouble(std::string_view text) {
  double v = 0.0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

TextMap textMap(const nlohmann::json& j, const char* what) {
  TextMap out;
  if (!j.is_object()) throw std::runtime_error(std::string("\"") + what + "\" must be an object");
  for (auto& [k, v] : j.items()) {
    if (!v.is_string()) {
      throw std::runtime_error(std::string("\"") + what + "." + k + "\" must be text");
    }
    out[k] = v.get<std::string>();
  }
  return out;
}

// A missing field counts as 0; one of another type throws, which makes load refuse the whole file.
std::int64_t integerField(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return 0;
  if (!it->is_number_integer()) {
    throw std::runtime_error(std::string("\"") + key + "\" must be a whole number");
  }
  return it->get<std::int64_t>();
}

void load(RemoteConfig::Impl& s) {
  if (s.loaded) return;
  // Set before reading, so a file that is refused is not read again at each access.
  s.loaded = true;
  const auto path = s.stateFile();
  auto read = readJsonObjectFile(path);
  try {
    if (!read) throw std::runtime_error(read.message());
    const std::optional<nlohmann::json>& file = *read;
    if (!file) return;
    // Everything is parsed into locals first. If one field is bad, the exception leaves the state
    // untouched, not half filled.
    TextMap fetched = textMap(file->value("fetched", nlohmann::json::object()), "fetched");
    TextMap active = textMap(file->value("active", nlohmann::json::object()), "active");
    std::int64_t fetchedSeq = integerField(*file, "fetched_seq");
    std::int64_t activeSeq = integerField(*file, "active_seq");
    std::int64_t fetchedAt = integerField(*file, "fetched_at");
    s.fetched = std::move(fetched);
    s.active = std::move(active);
    s.fetchedSeq = fetchedSeq;
    s.activeSeq = activeSeq;
    // Restoring the time lets the cache expiry span restarts.
    if (fetchedAt > 0) {
      s.info.lastStatus = FetchStatus::Success;
      s.info.lastSuccessMillis = fetchedAt;
    }
  } catch (const std::exception& e) {
    auto aside = setAsideRejected(path);
    engine::Log::line(std::string("remote config: stored values refused (") + e.what() + ")" +
                      (aside.empty() ? "" : "; kept as " + aside.string()));
  }
}

// Defaults, the last status and the last error are not stored. A failed write is only logged, so a
// fetch or activation still succeeds.
void persist(const RemoteConfig::Impl& s) {
  nlohmann::json j = {{"fetched", s.fetched},
                      {"active", s.active},
                      {"fetched_seq", s.fetchedSeq},
                      {"active_seq", s.activeSeq},
                      {"fetched_at", s.info.lastSuccessMillis}};
  // Owner only, as everything in the data folder.
  if (Status kept = writeFileDurably(s.stateFile(), j.dump(2), 0600); !kept) {
    // The values are in memory and in use; only the next start would miss them.
    engine::Log::line("remote config: cannot keep the values: " + kept.message());
  }
}

// Without the setting the source is remote_config.json in the state's folder. A relative path is
// taken from that folder too: "live/a.json" becomes folder/live/a.json. A bad setting throws,
// which fetch turns into a failed result.
std::filesystem::path sourcePath(const RemoteConfig::Impl& s) {
  constexpr const char* KEY = "remote_config_source";
  auto v = engine::Settings::getJson(KEY);
  std::string text = "remote_config.json";
  if (v) {
    if (!v->is_string() || v->get<std::string>().empty()) {
      throw std::runtime_error(std::string("setting '") + KEY +
                               "' must be the path of a JSON file, not " + v->dump());
    }
    text = v->get<std::string>();
  }
  if (text.find("://") != std::string::npos) {
    throw std::runtime_error(std::string("setting '") + KEY + "' names '" + text +
                             "', but only a JSON file can be a configuration source here");
  }
  std::filesystem::path path(text);
  return path.is_absolute() ? path : s.folder / path;
}

double cacheExpirySetting() {
  constexpr const char* KEY = "remote_config_cache_expiry_seconds";
  auto v = engine::Settings::getJson(KEY);
  // 43200 seconds is 12 hours.
  if (!v) return 43200.0;
  // The type is checked first, since reading text as a double would throw a less helpful error.
  // The negated comparison also refuses NaN.
  if (!v->is_number() || !(v->get<double>() >= 0.0) || !std::isfinite(v->get<double>())) {
    throw std::runtime_error(std::string("setting '") + KEY +
                             "' must be a number of seconds, at least 0, not " + v->dump());
  }
  return v->get<double>();
}

}  // namespace

// --- values ----------------------------------------------------------------------------------

bool ConfigValue::asBool() const {
  // Text outside this list is false, whether it is "0", empty or a word such as "enabled".
  for (const char* t : {"1", "true", "t", "yes", "y", "on"}) {
    if (equalsIgnoreCase(text_, t)) return true;
  }
  return false;
}

double ConfigValue::asDouble() const {
  return parseDouble(text_).value_or(0.0);
}

// Whole numbers are read exactly first, because a double would turn 9007199254740993 into
// 9007199254740992. Other numbers go through a double and lose their fraction: "2.9" gives 2,
// "-2.9" gives -2 and "1e3" gives 1000. Text that is no number, or is out of range, gives 0.
std::int64_t ConfigValue::asLong() const {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text_.data(), text_.data() + text_.size(), v);
  if (ec == std::errc() && end == text_.data() + text_.size()) return v;
  auto d = parseDouble(text_);
  // 2^63 itself does not fit; every double below it does once truncated.
  if (!d || *d >= 9223372036854775808.0 || *d < -9223372036854775808.0) return 0;
  return static_cast<std::int64_t>(*d);
}

std::string toText(const DefaultValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) {
          return v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<T, double>) {
          if (!std::isfinite(v)) throw std::invalid_argument("a default must be a finite number");
          char buffer[32];
          // Writes the shortest text that reads back as the same double, so 0.1 becomes "0.1";
          // that fits easily in 32 characters.
          auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
          return std::string(buffer, end);
        } else {
          return std::to_string(v);
        }
      },
      value);
}

// Turns a JSON object into key and text pairs. Numbers and booleans keep their JSON spelling: true
// becomes "true" and 2.0 becomes "2.0", which asLong reads as 2. One null, array, object or empty
// key refuses the whole set.
std::vector<std::pair<std::string, std::string>> RemoteConfig::serverValues(
    const nlohmann::json& values) {
  if (!values.is_object()) {
    throw std::invalid_argument("the configuration values must be a JSON object, not " +
                                std::string(values.type_name()));
  }
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& [key, v] : values.items()) {
    if (key.empty()) throw std::invalid_argument("a configuration key is empty");
    if (v.is_string()) {
      out.emplace_back(key, v.get<std::string>());
    } else if (v.is_boolean() || v.is_number()) {
      out.emplace_back(key, v.dump());
    } else {
      throw std::invalid_argument("configuration value '" + key +
                                  "' must be a boolean, a number or text, not " +
                                  std::string(v.type_name()));
    }
  }
  return out;
}

// --- the service -----------------------------------------------------------------------------

RemoteConfig& RemoteConfig::defaultInstance() {
  static RemoteConfig instance;
  return instance;
}

RemoteConfig::RemoteConfig(std::filesystem::path folder) : folder_(std::move(folder)) {
  reset();
}

RemoteConfig::~RemoteConfig() = default;

// Tasks already posted lose their state here. The state file is left alone, so the next access
// loads the stored values again, while defaults and values waiting in served are gone.
void RemoteConfig::reset() {
  impl_ = std::make_shared<Impl>();
}

// Entry point for every access. The folder is settled at first use after a reset, not at
// construction, and an empty folder_ means the data folder of that moment.
RemoteConfig::Impl& RemoteConfig::state() {
  if (!impl_->loaded) {
    impl_->folder = folder_.empty() ? engine::dataDir() : folder_;
    load(*impl_);
  }
  return *impl_;
}

void RemoteConfig::setDefaults(const Defaults& defaults, std::function<void()> done) {
  // Converted in full before being stored: a non-finite number throws and the earlier defaults
  // stay. The new set replaces the old one, it is not merged in.
  TextMap texts;
  for (auto& [key, value] : defaults)
    texts[key] = toText(value);
  state().defaults = std::move(texts);
  // The defaults already apply at this point; only the callback waits for the main thread.
  if (done) {
    std::weak_ptr<Impl> weak = impl_;
    engine::MainThread::post([weak, done = std::move(done)] {
      if (weak.lock()) done();
    });
  }
}

void RemoteConfig::fetch(std::function<void(const FetchResult&)> done) {
  double expiry = 0.0;
  try {
    expiry = cacheExpirySetting();
  } catch (const std::exception& e) {
    // The expiry stays 0 here. An age of 0 ms or more is not below that, so the source is read.
    engine::Log::line(std::string("remote config: ") + e.what() + "; fetching anew");
  }
  fetch(expiry, std::move(done));
}

void RemoteConfig::fetch(double cacheExpirySeconds, std::function<void(const FetchResult&)> done) {
  // Loads the stored state before the task runs, which needs its folder and the time of the last
  // success.
  state();
  std::weak_ptr<Impl> weak = impl_;
  engine::MainThread::post([weak, cacheExpirySeconds, done = std::move(done)] {
    auto s = weak.lock();
    if (!s) return;
    FetchResult result;
    const std::int64_t now = engine::DeviceClock::unixMillis();
    // With an expiry of 43200 and a success one hour ago, 3,600,000 is below 43,200,000 and the
    // fetch ends here, leaving info and any served values as they are. An infinite or NaN expiry
    // goes to the source.
    if (s->info.lastSuccessMillis > 0 && std::isfinite(cacheExpirySeconds) &&
        static_cast<double>(now - s->info.lastSuccessMillis) < cacheExpirySeconds * 1000.0) {
      result.ok = true;
      result.fromCache = true;
    } else {
      try {
        std::vector<std::pair<std::string, std::string>> values;
        if (s->served) {
          values = std::move(*s->served);
          s->served.reset();
        } else {
          auto path = sourcePath(*s);
          auto read = readJsonObjectFile(path);
          if (!read) throw std::runtime_error(read.message());
          // A read that succeeds without an object leaves values empty and still counts as a
          // success. Once activated, lookups then fall back to the defaults.
          if (const std::optional<nlohmann::json>& file = *read) {
            try {
              values = RemoteConfig::serverValues(*file);
            } catch (const std::invalid_argument& e) {
              throw std::runtime_error(path.string() + ": " + e.what());
            }
          }
        }
        s->fetched = TextMap(values.begin(), values.end());
        // Taking the larger of the two keeps the new fetch ahead of the active one even if the
        // stored numbers disagree: fetched 3 and active 5 give 6.
        s->fetchedSeq = std::max(s->fetchedSeq, s->activeSeq) + 1;
        s->info.lastStatus = FetchStatus::Success;
        s->info.lastSuccessMillis = now;
        s->info.lastError.clear();
        persist(*s);
        result.ok = true;
      } catch (const std::exception& e) {
        // The fetched values and the time of the last success stay, so an earlier success can
        // still satisfy a later fetch from the cache.
        s->info.lastStatus = FetchStatus::Failure;
        s->info.lastError = e.what();
        result.error = e.what();
        engine::Log::line(std::string("remote config: fetch failed: ") + e.what());
      }
    }
    if (done) done(result);
  });
}

void RemoteConfig::activate(std::function<void(bool changed)> done) {
  state();
  std::weak_ptr<Impl> weak = impl_;
  engine::MainThread::post([weak, done = std::move(done)] {
    auto s = weak.lock();
    if (!s) return;
    // Compares fetches, not contents: fetching identical values again still reports a change, and
    // a second activation without a new fetch reports none.
    bool changed = s->fetchedSeq > s->activeSeq;
    if (changed) {
      s->active = s->fetched;
      s->activeSeq = s->fetchedSeq;
      persist(*s);
    }
    if (done) done(changed);
  });
}

// Active values win over defaults, and fetched values that are not yet activated are not seen. A
// key in neither layer gives a default-constructed ConfigValue.
ConfigValue RemoteConfig::getValue(const std::string& key) {
  auto& s = state();
  if (auto it = s.active.find(key); it != s.active.end()) return {it->second, ValueSource::Remote};
  if (auto it = s.defaults.find(key); it != s.defaults.end()) {
    return {it->second, ValueSource::Default};
  }
  return {};
}

std::vector<std::string> RemoteConfig::keys() {
  auto& s = state();
  // The set merges both layers, so a key in each appears once and the result is sorted.
  std::set<std::string> all;
  for (auto& [k, v] : s.defaults)
    all.insert(k);
  for (auto& [k, v] : s.active)
    all.insert(k);
  return {all.begin(), all.end()};
}

FetchInfo RemoteConfig::info() {
  // Goes through state(), so a success stored by an earlier run shows before any fetch in this
  // one.
  return state().info;
}

void RemoteConfig::serveNextFetch(const nlohmann::json& values) {
  // Bad values throw before the assignment, so a set already waiting stays. The values last until
  // a fetch gets past the cache check, and a second call before then replaces them.
  state().served = serverValues(values);
}

}  // namespace glimora::cloud
