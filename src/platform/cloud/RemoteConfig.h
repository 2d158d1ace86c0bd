// The remote-configuration service: built-in defaults, values fetched from the configuration
// source, and the active set that readers see.
//
// Values are text, as the service stores them; typed reads convert on demand:
//   asBool   true for "1", "true", "t", "yes", "y", "on" (any letter case), false otherwise;
//   asDouble the number the text spells (finite), 0 otherwise;
//   asLong   the whole number the text spells, a decimal text truncated toward zero, 0 when
//            the text is not a number or is out of the 64-bit range;
//   asString the text.
// A key with neither a default nor an active value reads false, 0 and empty text.
//
// The source is the "remote_config_source" setting: the path of a JSON file (relative paths
// are in the data folder; default "remote_config.json") holding one flat object whose values
// are booleans, numbers or texts. No file means the server publishes no values. The scenario
// key "remote_config" stands in for the server for the next fetch (`serveNextFetch`).
//
// Fetched and active values persist in <data folder>/remote_config_state.json, so what was
// activated stays active after a restart and a fetch within the cache expiry needs no source.
//
// Operations complete on the main thread in a later frame than the call
// (engine::MainThread). Defaults take effect at once; fetched values become visible only when
// activated, in the frame the activation completes. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace glimora::cloud {

enum class ValueSource { Static, Default, Remote };

class ConfigValue {
 public:
  ConfigValue() = default;
  ConfigValue(std::string text, ValueSource source) : text_(std::move(text)), source_(source) {}

  bool asBool() const;
  double asDouble() const;
  std::int64_t asLong() const;
  const std::string& asString() const { return text_; }
  ValueSource source() const { return source_; }

 private:
  std::string text_;
  ValueSource source_ = ValueSource::Static;
};

// A default as the game declares it; stored as its text ("true", "10000", "0.1").
using DefaultValue = std::variant<bool, std::int32_t, std::int64_t, double, std::string>;
using Defaults = std::vector<std::pair<std::string, DefaultValue>>;
std::string toText(const DefaultValue& value);

enum class FetchStatus { NoFetchYet, Success, Failure };

struct FetchResult {
  bool ok = false;
  bool fromCache = false;  // served from the last fetch, within the cache expiry
  std::string error;       // when !ok: what was wrong with the source
};

struct FetchInfo {
  FetchStatus lastStatus = FetchStatus::NoFetchYet;
  std::int64_t lastSuccessMillis = 0;  // Unix milliseconds of the last successful fetch
  std::string lastError;
};

class RemoteConfig {
 public:
  // The process's service on the data folder. A clean slate (engine::Statics) drops defaults,
  // values and pending completions; the next use reads the (possibly new) data folder.
  static RemoteConfig& defaultInstance();

  // A service keeping its state in `folder`; empty means the data folder, at first use.
  explicit RemoteConfig(std::filesystem::path folder = {});
  ~RemoteConfig();
  RemoteConfig(const RemoteConfig&) = delete;
  RemoteConfig& operator=(const RemoteConfig&) = delete;

  // Replaces the defaults. `done`, if given, runs in a later frame.
  void setDefaults(const Defaults& defaults, std::function<void()> done = {});

  // Fetches from the source unless the last successful fetch is younger than
  // `cacheExpirySeconds` (0: always ask). A failed fetch keeps the values fetched before.
  void fetch(double cacheExpirySeconds, std::function<void(const FetchResult&)> done);
  // Fetch with the "remote_config_cache_expiry_seconds" setting (default 43200).
  void fetch(std::function<void(const FetchResult&)> done);

  // Makes the last fetched values the active ones. `done` receives whether anything changed
  // (false when they were active already or nothing was ever fetched).
  void activate(std::function<void(bool changed)> done);

  // The value readers see now: active, else default, else empty text.
  ConfigValue getValue(const std::string& key);
  bool getBool(const std::string& key) { return getValue(key).asBool(); }
  double getDouble(const std::string& key) { return getValue(key).asDouble(); }
  std::int64_t getLong(const std::string& key) { return getValue(key).asLong(); }
  std::string getString(const std::string& key) { return getValue(key).asString(); }

  // Every key with a default or an active value, in key order.
  std::vector<std::string> keys();
  FetchInfo info();

  // The values the server gives the next fetch that reaches it, instead of the source.
  // REQUIRES: an object of booleans, numbers and texts; throws std::invalid_argument naming
  // the first key that is not.
  void serveNextFetch(const nlohmann::json& values);

  // Checks and converts a server object to texts; throws std::invalid_argument naming the
  // offending key. Shared by the source file and the scenario key.
  static std::vector<std::pair<std::string, std::string>> serverValues(
      const nlohmann::json& values);

  void reset();

  struct Impl;  // the state, defined with the service

 private:
  std::shared_ptr<Impl> impl_;
  std::filesystem::path folder_;
  Impl& state();
};

}  // namespace glimora::cloud
