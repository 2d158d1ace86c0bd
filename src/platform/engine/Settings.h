// Settings: the program's configurable values (endpoints, limits, identifiers, secrets).
//
// Sources, later ones winning: the shipped defaults in share/settings.json, then
// <data folder>/settings.json, then the file named with `--settings FILE` (setOverrideFile), then
// environment variables GLIMORA_<KEY IN UPPER CASE>
// (parsed as JSON when they are valid JSON, taken as text otherwise), then values set at run
// time with `set` (a scenario's "settings"). Each settings file is a flat JSON object.
//
// A malformed settings file is refused: `reload` throws std::runtime_error naming the file
// and the problem. Typed reads of a value of the wrong type also throw, naming the key.
// Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace glimora::engine {

class Settings {
 public:
  static std::string getString(const std::string& key, const std::string& fallback = "");
  static double getDouble(const std::string& key, double fallback = 0.0);
  static std::int64_t getInt(const std::string& key, std::int64_t fallback = 0);
  static bool getBool(const std::string& key, bool fallback = false);
  // The raw value, or nullopt when no source has it.
  static std::optional<nlohmann::json> getJson(const std::string& key);

  // A run-time value that beats every file and the environment until `reload`.
  static void set(const std::string& key, nlohmann::json value);

  // Drops run-time values and reads the files again (after the data folder changes).
  static void reload();

  // A settings file that beats the shipped and the data folder's ones (the command line's
  // `--settings FILE`); it must exist. Kept across reloads; nullopt drops it.
  static void setOverrideFile(std::optional<std::filesystem::path> file);
};

}  // namespace glimora::engine
