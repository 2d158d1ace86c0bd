#include "platform/engine/Prefs.h"

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

#include "platform/engine/Paths.h"
#include "platform/engine/Trace.h"

namespace glimora::engine {
namespace {

enum Kind { INT = 0, FLOAT = 1, TEXT = 2 };

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

std::unique_ptr<sqlite3, DbCloser>& handle() {
  static std::unique_ptr<sqlite3, DbCloser> db;
  return db;
}

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error("prefs: " + what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

void exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, sql);
}

sqlite3* db() {
  auto& h = handle();
  if (!h) {
    auto path = dataDir() / "prefs.sqlite";
    sqlite3* raw = nullptr;
    if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) {
      std::string msg = raw ? sqlite3_errmsg(raw) : "out of memory";
      sqlite3_close(raw);
      throw std::runtime_error("prefs: cannot open " + path.string() + ": " + msg);
    }
    h.reset(raw);
    exec(raw, "PRAGMA journal_mode=WAL");
    exec(raw, "PRAGMA synchronous=FULL");
    exec(raw,
         "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, "
         "value ANY)");
  }
  return h.get();
}

Stmt prepare(const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db(), sql, -1, &s, nullptr) != SQLITE_OK) fail(db(), sql);
  return Stmt(s);
}

void bindKey(sqlite3_stmt* s, int index, const std::string& key) {
  sqlite3_bind_text(s, index, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// Reads a key; returns nullopt when absent or of another kind.
Stmt lookup(const std::string& key, Kind kind) {
  auto s = prepare("SELECT value FROM prefs WHERE key = ?1 AND kind = ?2");
  bindKey(s.get(), 1, key);
  sqlite3_bind_int(s.get(), 2, kind);
  if (sqlite3_step(s.get()) != SQLITE_ROW) return nullptr;
  return s;
}

using Value = std::variant<std::int32_t, float, std::string>;

void store(const std::string& key, const Value& value) {
  auto s = prepare("INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)");
  bindKey(s.get(), 1, key);
  nlohmann::json traced;
  if (auto* i = std::get_if<std::int32_t>(&value)) {
    sqlite3_bind_int(s.get(), 2, INT);
    sqlite3_bind_int(s.get(), 3, *i);
    traced = *i;
  } else if (auto* f = std::get_if<float>(&value)) {
    sqlite3_bind_int(s.get(), 2, FLOAT);
    sqlite3_bind_double(s.get(), 3, *f);
    traced = *f;
  } else {
    const auto& text = std::get<std::string>(value);
    sqlite3_bind_int(s.get(), 2, TEXT);
    sqlite3_bind_text(s.get(), 3, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    traced = text;
  }
  // Autocommit: the statement is its own transaction, synced to disk before step returns.
  if (sqlite3_step(s.get()) != SQLITE_DONE) fail(db(), "write " + key);
  Trace::emit("prefs", {{"key", key}, {"value", traced}});
}

}  // namespace

std::int32_t Prefs::getInt(const std::string& key, std::int32_t fallback) {
  auto s = lookup(key, INT);
  return s ? sqlite3_column_int(s.get(), 0) : fallback;
}

float Prefs::getFloat(const std::string& key, float fallback) {
  auto s = lookup(key, FLOAT);
  return s ? static_cast<float>(sqlite3_column_double(s.get(), 0)) : fallback;
}

std::string Prefs::getString(const std::string& key, const std::string& fallback) {
  auto s = lookup(key, TEXT);
  if (!s) return fallback;
  auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s.get(), 0))) : "";
}

void Prefs::setInt(const std::string& key, std::int32_t value) {
  store(key, value);
}
void Prefs::setFloat(const std::string& key, float value) {
  store(key, value);
}
void Prefs::setString(const std::string& key, const std::string& value) {
  store(key, value);
}

bool Prefs::hasKey(const std::string& key) {
  auto s = prepare("SELECT 1 FROM prefs WHERE key = ?1");
  bindKey(s.get(), 1, key);
  return sqlite3_step(s.get()) == SQLITE_ROW;
}

void Prefs::deleteKey(const std::string& key) {
  auto s = prepare("DELETE FROM prefs WHERE key = ?1");
  bindKey(s.get(), 1, key);
  if (sqlite3_step(s.get()) != SQLITE_DONE) fail(db(), "delete " + key);
  Trace::emit("prefs", {{"key", key}, {"value", nullptr}});
}

void Prefs::deleteAll() {
  exec(db(), "DELETE FROM prefs");
  Trace::emit("prefs", {{"key", nullptr}, {"value", nullptr}});
}

nlohmann::json Prefs::dump() {
  nlohmann::json out = nlohmann::json::object();
  auto s = prepare("SELECT key, kind, value FROM prefs ORDER BY key");
  while (sqlite3_step(s.get()) == SQLITE_ROW) {
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
    switch (sqlite3_column_int(s.get(), 1)) {
      case INT:
        out[key] = sqlite3_column_int(s.get(), 2);
        break;
      case FLOAT:
        out[key] = static_cast<float>(sqlite3_column_double(s.get(), 2));
        break;
      default: {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 2));
        out[key] = text ? text : "";
      }
    }
  }
  return out;
}

void Prefs::close() {
  handle().reset();
}

}  // namespace glimora::engine
