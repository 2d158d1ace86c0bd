/*
 * Answers typed reads from one process-wide state that holds two JSON objects: values merged from
 * the files, and values set at run time. The files are read on the first read or set, and the
 * merged result is kept until a reload or a new override file marks it stale. The typed getters go
 * through getJson, which picks the winning source, and then convert the value or throw with the
 * key and the offending text.
 */
#include "platform/engine/Settings.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "platform/engine/JsonText.h"
#include "platform/engine/Paths.h"

namespace glimora::engine {
namespace {

// Run-time values are kept apart from the file values so that merging the files again cannot
// overwrite them.
struct State {
  bool loaded = false;
  nlohmann::json files = nlohmann::json::object();
  nlohmann::json runtime = nlohmann::json::object();
  std::optional<std::filesystem::path> overrideFile;
};

State& state() {
  static State s;
  return s;
}

// A settings file is a short list of values; anything larger is not one.
constexpr std::size_t MAX_SETTINGS_FILE_BYTES = 1 << 20;

// Copies top-level keys over those already in `into`, so the last file merged wins. The merge is
// shallow: {"a":{"x":1}} followed by a file with {"a":{"y":2}} leaves {"a":{"y":2}}.
void mergeFile(const std::filesystem::path& path, nlohmann::json& into) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;  // an absent file is simply not a source
  auto text = readTextFile(path, MAX_SETTINGS_FILE_BYTES);
  if (!text) throw std::runtime_error("settings: " + text.message());
  auto parsed = parseJsonText(*text);
  if (!parsed) throw std::runtime_error("settings: " + path.string() + " " + parsed.message());
  if (!parsed->is_object()) {
    throw std::runtime_error("settings: " + path.string() + " must hold a JSON object");
  }
  for (auto& [key, value] : parsed->items())
    into[key] = value;
}

// Merges into a local object and commits only at the end. If a file throws, the old values and the
// unloaded flag stay as they were, so the next access tries again.
void ensureLoaded() {
  auto& s = state();
  if (s.loaded) return;
  nlohmann::json files = nlohmann::json::object();
  mergeFile(shareDir() / "settings.json", files);
  mergeFile(dataDir() / "settings.json", files);
  if (s.overrideFile) {
    // Named on the command line: a file that is not there is a mistake, not an absent source.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*s.overrideFile, ec)) {
      throw std::runtime_error("settings: " + s.overrideFile->string() + " cannot be read");
    }
    mergeFile(*s.overrideFile, files);
  }
  s.files = std::move(files);
  s.loaded = true;
}

// The key "api.base-url" becomes GLIMORA_API_BASE_URL.
std::string envName(const std::string& key) {
  std::string name = "GLIMORA_";
  for (char c : key) {
    name += std::isalnum(static_cast<unsigned char>(c))
                ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                : '_';
  }
  return name;
}

std::string shortText(const nlohmann::json& v) {
  std::string text = v.dump();
  return text.size() > 100 ? text.substr(0, 100) + "…" : text;
}

// The noreturn mark lets the getters end on this call without a return statement.
[[noreturn]] void wrongType(const std::string& key, const std::string& wanted,
                            const nlohmann::json& v) {
  throw std::runtime_error("settings: '" + key + "' must be " + wanted + ", not " + shortText(v));
}

}  // namespace

std::optional<nlohmann::json> Settings::getJson(const std::string& key) {
  ensureLoaded();
  auto& s = state();
  if (auto it = s.runtime.find(key); it != s.runtime.end()) return *it;
  if (const char* env = std::getenv(envName(key).c_str())) {
    std::string text = env;
    // Checked before the parse, because a failed parse below falls back to plain text, while a
    // value nested too deep must raise an error.
    if (jsonNestingDepth(text, MAX_JSON_DEPTH) > MAX_JSON_DEPTH) {
      throw std::runtime_error("settings: " + envName(key) + " is nested deeper than " +
                               std::to_string(MAX_JSON_DEPTH) + " levels");
    }
    auto parsed = parseJsonText(text);
    // The text 5 becomes a number and true a boolean; hello is not valid JSON, so it becomes a
    // string.
    return parsed ? *parsed : nlohmann::json(std::move(text));
  }
  if (auto it = s.files.find(key); it != s.files.end()) return *it;
  return std::nullopt;
}

std::string Settings::getString(const std::string& key, const std::string& fallback) {
  auto v = getJson(key);
  if (!v) return fallback;
  if (v->is_string()) return v->get<std::string>();
  // An environment value such as 8080 has been parsed into a number by now; dumping it gives back
  // "8080" for callers that want text.
  if (v->is_number() || v->is_boolean()) return v->dump();
  wrongType(key, "text", *v);
}

double Settings::getDouble(const std::string& key, double fallback) {
  auto v = getJson(key);
  if (!v) return fallback;
  if (v->is_number() && std::isfinite(v->get<double>())) return v->get<double>();
  wrongType(key, "a number", *v);
}

std::int64_t Settings::getInt(const std::string& key, std::int64_t fallback) {
  auto v = getJson(key);
  if (!v) return fallback;
  // Tested first because is_number_integer is also true for unsigned values. One above INT64_MAX
  // falls through to the error instead of wrapping.
  if (v->is_number_unsigned()) {
    if (v->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
      return v->get<std::int64_t>();
  } else if (v->is_number_integer()) {
    return v->get<std::int64_t>();
  } else if (v->is_number_float()) {
    // Only a float that is exactly a whole number in range converts; the cast of anything
    // else is undefined.
    double d = v->get<double>();
    // 3.0 reads as 3 and 3.5 is refused. The bounds sit just inside the 64-bit limit of about
    // 9.223e18.
    if (std::isfinite(d) && d == std::trunc(d) && d >= -9.2e18 && d <= 9.2e18) {
      return static_cast<std::int64_t>(d);
    }
  }
  wrongType(key, "a whole number", *v);
}

std::int64_t Settings::getInt(const std::string& key, std::int64_t fallback, std::int64_t min,
                              std::int64_t max) {
  std::string range = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
  auto v = getJson(key);
  // The fallback is returned without a range check; the limits apply to configured values.
  if (!v) return fallback;
  std::int64_t n = 0;
  try {
    n = getInt(key, fallback);
  } catch (const std::runtime_error&) {
    // Replaces the plain type error with one that states the allowed range.
    wrongType(key, range, *v);
  }
  if (n < min || n > max) wrongType(key, range, *v);
  return n;
}

bool Settings::getBool(const std::string& key, bool fallback) {
  auto v = getJson(key);
  if (!v) return fallback;
  if (v->is_boolean()) return v->get<bool>();
  wrongType(key, "true or false", *v);
}

void Settings::set(const std::string& key, nlohmann::json value) {
  ensureLoaded();
  state().runtime[key] = std::move(value);
}

void Settings::reload() {
  auto& s = state();
  s.loaded = false;
  // Cleared before the load, so the run-time values are gone even if a file then throws.
  s.runtime = nlohmann::json::object();
  ensureLoaded();
}

// Only marks the state stale: the file is checked and read at the next access, and run-time values
// stay.
void Settings::setOverrideFile(std::optional<std::filesystem::path> file) {
  auto& s = state();
  s.overrideFile = std::move(file);
  s.loaded = false;
}

}  // namespace glimora::engine
