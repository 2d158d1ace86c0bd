// The preferences store: small persistent values (integers, floats, texts) by key.
//
// Backed by SQLite at <data folder>/prefs.sqlite. Every write is durable when the call
// returns (a committed transaction with full synchronisation), so a value written before a
// crash is there after a restart. A key holds one type at a time; reading it as another type
// gives the default, and writing another type replaces it. Every write is traced as a
// "prefs" event. Main thread only.
//
// Failures throw std::runtime_error with a message naming the file: a file that cannot be
// opened or is damaged (reads report it too, never a default in its place), a write that
// failed. After a failed write the store refuses further writes until it is closed and
// reopened, since what reached the disk is then unknown; every write that returned is there.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace glimora::engine {

class Prefs {
 public:
  static std::int32_t getInt(const std::string& key, std::int32_t fallback = 0);
  static float getFloat(const std::string& key, float fallback = 0.0f);
  static std::string getString(const std::string& key, const std::string& fallback = "");
  static void setInt(const std::string& key, std::int32_t value);
  static void setFloat(const std::string& key, float value);
  static void setString(const std::string& key, const std::string& value);
  static bool hasKey(const std::string& key);
  static void deleteKey(const std::string& key);
  static void deleteAll();

  // Every key with its value, as a JSON object in key order.
  static nlohmann::json dump();

  // Closes the store; the next call opens it again in the current data folder.
  static void close();
  // Closes the store and opens it from the next call on through the SQLite VFS `name` (empty:
  // the system's), so tests can fail chosen writes and syncs.
  static void useVfs(const std::string& name);
};

}  // namespace glimora::engine
