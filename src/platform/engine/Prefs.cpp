/*
 * Keeps typed values in one SQLite table, where each row has a key, a kind number and a value. The
 * typed getters go through lookup() and the typed setters through put(), and every statement is
 * prepared on the connection from db(), which opens and sets up the file when first needed. All of
 * them share one Store, so the connection lasts from call to call until close(). A write that
 * fails while running marks the Store broken; from then on writes are refused and reads go on,
 * until close() clears the mark.
 */
#include "platform/engine/Prefs.h"

#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

#include "platform/engine/Paths.h"
#include "platform/engine/Trace.h"

namespace glimora::engine {
namespace {

// These numbers are stored in the file's kind column, and the table conversion spells TEXT as a
// literal 2, so changing them would misread existing files.
enum Kind { INT = 0, FLOAT = 1, TEXT = 2 };

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// The chosen VFS outlives close(), so every later open uses it until useVfs() is called again.
struct Store {
  std::unique_ptr<sqlite3, DbCloser> db;
  std::filesystem::path file;
  std::string vfs;
  // Why writes are refused: set by the first write that failed, cleared by close().
  std::string broken;
};

Store& store() {
  static Store s;
  return s;
}

std::string describeCode(sqlite3* db, int rc) {
  // Extended result codes carry the primary code in their low byte: 267 & 0xFF is 11,
  // SQLITE_CORRUPT, so the finer code is recognised as damage too.
  int primary = rc & 0xFF;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
    return std::string("the file is damaged (") + sqlite3_errstr(rc) + ")";
  }
  return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

// Takes the message from the Store's connection, so call it before another SQLite call replaces
// that connection's last error.
[[noreturn]] void fail(const std::string& what, int rc) {
  Store& s = store();
  throw std::runtime_error("prefs: " + s.file.string() + ": " + what + ": " +
                           describeCode(s.db.get(), rc));
}

// For content that SQLite read without an error but that breaks the table's own rules, so there is
// no result code to describe.
[[noreturn]] void damaged(const std::string& what) {
  throw std::runtime_error("prefs: " + store().file.string() + ": the file is damaged: " + what);
}

void exec(sqlite3* db, const char* sql, const std::string& what) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail(what, rc);
}

// Files made before the value column was BLOB declared it "ANY", which SQLite reads as a
// numeric column: texts that look like numbers were stored as numbers ("007" as 7). The table
// is copied into the BLOB form once, with every text value read back as text.
void migrateNumericValues(sqlite3* raw) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(
      raw, "SELECT type FROM pragma_table_info('prefs') WHERE name = 'value'", -1, &st, nullptr);
  if (rc != SQLITE_OK) fail("cannot open", rc);
  Stmt owned(st);
  rc = sqlite3_step(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail("cannot open", rc);
  const auto* type = rc == SQLITE_ROW ? sqlite3_column_text(st, 0) : nullptr;
  // A table just created reports BLOB and leaves here, as does one that is already converted.
  if (!type || std::string(reinterpret_cast<const char*>(type)) != "ANY") return;
  // Finalised first, because SQLite will not drop a table while a statement on the same connection
  // is still reading.
  owned.reset();
  // Takes the write lock at once, so no other process can change a row between the copy and the
  // drop.
  exec(raw, "BEGIN IMMEDIATE", "cannot convert the table");
  try {
    exec(raw,
         "CREATE TABLE prefs_blob (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value BLOB);"
         "INSERT INTO prefs_blob SELECT key, kind, CASE kind WHEN 2 THEN CAST(value AS TEXT) "
         "ELSE value END FROM prefs;"
         "DROP TABLE prefs;"
         "ALTER TABLE prefs_blob RENAME TO prefs;"
         "COMMIT",
         "cannot convert the table");
  } catch (...) {
    // A failed step leaves the transaction open. Rolling back restores the old table, and the
    // result is ignored so that the first error is the one reported.
    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// The file path is fixed when the connection opens, so a new data folder takes effect only after
// close().
sqlite3* db() {
  Store& s = store();
  if (!s.db) {
    s.file = dataDir() / "prefs.sqlite";
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(s.file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             s.vfs.empty() ? nullptr : s.vfs.c_str());
    // SQLite can hand back a handle even when opening fails, so it is owned before the code is
    // checked. The Store has no connection yet, which is why the message is read from this handle
    // and not through fail().
    std::unique_ptr<sqlite3, DbCloser> opened(raw);
    if (rc != SQLITE_OK) {
      std::string msg = describeCode(raw, rc);
      throw std::runtime_error("prefs: cannot open " + s.file.string() + ": " + msg);
    }
    // Held only once it is set up, so a failed open is tried again by the next call.
    s.db = std::move(opened);
    // Another process (the game and `glimora prefs dump`, two test runs) may hold the file for
    // a moment: wait for it rather than fail the write.
    sqlite3_busy_timeout(raw, 5000);
    try {
      exec(raw, "PRAGMA journal_mode=WAL", "cannot open");
      // In WAL mode a lower setting may leave the log unsynced at commit; FULL syncs it each time,
      // and the durability of a finished write rests on that.
      exec(raw, "PRAGMA synchronous=FULL", "cannot open");
      // The value column has no type of its own, so SQLite keeps what is bound as it is.
      exec(raw,
           "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, kind INTEGER NOT NULL, "
           "value BLOB)",
           "cannot open");
      // Comes after the CREATE, which leaves an existing table as it is, whatever its column
      // types.
      migrateNumericValues(raw);
    } catch (...) {
      s.db.reset();
      throw;
    }
  }
  return s.db.get();
}

Stmt prepare(const char* sql, const std::string& what) {
  sqlite3* handle = db();
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(handle, sql, -1, &st, nullptr);
  if (rc != SQLITE_OK) fail(what, rc);
  return Stmt(st);
}

void check(int rc, const std::string& what) {
  if (rc != SQLITE_OK) fail(what, rc);
}

void bindKey(sqlite3_stmt* st, int index, const std::string& key, const std::string& what) {
  check(sqlite3_bind_text(st, index, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT),
        what);
}

// Called before a write prepares anything. Since later writes stop here, the stored reason stays
// that of the first failure.
void checkWritable() {
  const Store& s = store();
  if (!s.broken.empty()) {
    throw std::runtime_error("prefs: " + s.file.string() +
                             ": refuses writes since a write failed (" + s.broken + ")");
  }
}

// Runs a write; a failure makes the store refuse further writes until it is reopened, as the
// file's state after a failed sync is not known.
void stepWrite(sqlite3_stmt* st, const std::string& what) {
  // The statements passed here return no rows, so SQLITE_DONE is the only success. A lock held
  // beyond the busy timeout counts as a failure too.
  int rc = sqlite3_step(st);
  if (rc == SQLITE_DONE) return;
  try {
    fail(what, rc);
  } catch (const std::runtime_error& e) {
    store().broken = e.what();
    throw;
  }
}

// The value of `key` when it holds one of `kind`; a stored value whose type does not match its
// kind is damage, not a miss.
std::optional<std::variant<std::int32_t, float, std::string>> lookup(const std::string& key,
                                                                     Kind kind) {
  std::string what = "cannot read \"" + key + "\"";
  auto st = prepare("SELECT value FROM prefs WHERE key = ?1 AND kind = ?2", what);
  bindKey(st.get(), 1, key, what);
  check(sqlite3_bind_int(st.get(), 2, kind), what);
  int rc = sqlite3_step(st.get());
  // No row means that the key is absent or holds another kind; callers treat both alike and use
  // their fallback.
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) fail(what, rc);
  // Read before the value, since SQLite's column accessors may convert it and leave its type
  // undefined.
  int type = sqlite3_column_type(st.get(), 0);
  switch (kind) {
    case INT: {
      // Read as 64 bits so that a number too large is caught: 2147483648 is reported as damage and
      // not wrapped to -2147483648.
      sqlite3_int64 v = sqlite3_column_int64(st.get(), 0);
      if (type != SQLITE_INTEGER || v < std::numeric_limits<std::int32_t>::min() ||
          v > std::numeric_limits<std::int32_t>::max()) {
        damaged("\"" + key + "\" is stored as an integer but holds something else");
      }
      return static_cast<std::int32_t>(v);
    }
    case FLOAT: {
      double v = sqlite3_column_double(st.get(), 0);
      // An integer is accepted because a numeric column stores a whole float such as 3.0 as the
      // integer 3, and the table conversion copies it unchanged.
      if ((type != SQLITE_FLOAT && type != SQLITE_INTEGER) || !std::isfinite(v)) {
        damaged("\"" + key + "\" is stored as a float but holds something else");
      }
      return static_cast<float>(v);
    }
    case TEXT: {
      if (type != SQLITE_TEXT)
        damaged("\"" + key + "\" is stored as text but holds something else");
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
      // The length comes from SQLite, so a text with a zero byte inside is returned whole.
      return std::string(text ? text : "",
                         static_cast<std::size_t>(sqlite3_column_bytes(st.get(), 0)));
    }
  }
  return std::nullopt;
}

using Value = std::variant<std::int32_t, float, std::string>;

// The key is the primary key, so REPLACE removes its old row whatever the kind: after setInt("a",
// 1) and setString("a", "x"), getInt("a", 5) returns 5.
void put(const std::string& key, const Value& value) {
  checkWritable();
  std::string what = "cannot write \"" + key + "\"";
  auto st = prepare("INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)", what);
  bindKey(st.get(), 1, key, what);
  nlohmann::json traced;
  if (auto* i = std::get_if<std::int32_t>(&value)) {
    check(sqlite3_bind_int(st.get(), 2, INT), what);
    check(sqlite3_bind_int(st.get(), 3, *i), what);
    traced = *i;
  } else if (auto* f = std::get_if<float>(&value)) {
    check(sqlite3_bind_int(st.get(), 2, FLOAT), what);
    check(sqlite3_bind_double(st.get(), 3, *f), what);
    traced = *f;
  } else {
    const auto& text = std::get<std::string>(value);
    check(sqlite3_bind_int(st.get(), 2, TEXT), what);
    check(sqlite3_bind_text(st.get(), 3, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT),
          what);
    traced = text;
  }
  // Autocommit: the statement is its own transaction, synced to disk before step returns.
  stepWrite(st.get(), what);
  // Reached only when the write succeeded, so a failed one leaves no event.
  Trace::emit("prefs", {{"key", key}, {"value", traced}});
}

}  // namespace

std::int32_t Prefs::getInt(const std::string& key, std::int32_t fallback) {
  auto v = lookup(key, INT);
  return v ? std::get<std::int32_t>(*v) : fallback;
}

float Prefs::getFloat(const std::string& key, float fallback) {
  auto v = lookup(key, FLOAT);
  return v ? std::get<float>(*v) : fallback;
}

std::string Prefs::getString(const std::string& key, const std::string& fallback) {
  auto v = lookup(key, TEXT);
  return v ? std::get<std::string>(std::move(*v)) : fallback;
}

void Prefs::setInt(const std::string& key, std::int32_t value) {
  put(key, value);
}
void Prefs::setFloat(const std::string& key, float value) {
  put(key, value);
}
void Prefs::setString(const std::string& key, const std::string& value) {
  put(key, value);
}

// Ignores the kind, so a key can exist here while a getter of another type still returns its
// fallback.
bool Prefs::hasKey(const std::string& key) {
  std::string what = "cannot read \"" + key + "\"";
  auto st = prepare("SELECT 1 FROM prefs WHERE key = ?1", what);
  bindKey(st.get(), 1, key, what);
  int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(what, rc);
  return rc == SQLITE_ROW;
}

// Deleting an absent key succeeds as well, and is traced with a null value like any other
// deletion.
void Prefs::deleteKey(const std::string& key) {
  checkWritable();
  std::string what = "cannot delete \"" + key + "\"";
  auto st = prepare("DELETE FROM prefs WHERE key = ?1", what);
  bindKey(st.get(), 1, key, what);
  stepWrite(st.get(), what);
  Trace::emit("prefs", {{"key", key}, {"value", nullptr}});
}

void Prefs::deleteAll() {
  checkWritable();
  auto st = prepare("DELETE FROM prefs", "cannot delete every key");
  stepWrite(st.get(), "cannot delete every key");
  Trace::emit("prefs", {{"key", nullptr}, {"value", nullptr}});
}

// One damaged row makes the whole dump throw; an empty table gives an empty object.
nlohmann::json Prefs::dump() {
  nlohmann::json out = nlohmann::json::object();
  const std::string what = "cannot read the table";
  auto st = prepare("SELECT key, kind, value FROM prefs ORDER BY key", what);
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    sqlite3_stmt* row = st.get();
    // SQLite allows a null in a TEXT primary key, so the key's type is checked before its text is
    // used.
    if (sqlite3_column_type(row, 0) != SQLITE_TEXT) damaged("a row has no text key");
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)),
                    static_cast<std::size_t>(sqlite3_column_bytes(row, 0)));
    if (sqlite3_column_type(row, 1) != SQLITE_INTEGER) damaged("\"" + key + "\" has no kind");
    int type = sqlite3_column_type(row, 2);
    switch (sqlite3_column_int64(row, 1)) {
      case INT: {
        sqlite3_int64 v = sqlite3_column_int64(row, 2);
        if (type != SQLITE_INTEGER || v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max()) {
          damaged("\"" + key + "\" is stored as an integer but holds something else");
        }
        out[key] = static_cast<std::int32_t>(v);
        break;
      }
      case FLOAT: {
        double v = sqlite3_column_double(row, 2);
        if ((type != SQLITE_FLOAT && type != SQLITE_INTEGER) || !std::isfinite(v)) {
          damaged("\"" + key + "\" is stored as a float but holds something else");
        }
        out[key] = static_cast<float>(v);
        break;
      }
      case TEXT: {
        if (type != SQLITE_TEXT)
          damaged("\"" + key + "\" is stored as text but holds something else");
        out[key] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(row, 2)),
                               static_cast<std::size_t>(sqlite3_column_bytes(row, 2)));
        break;
      }
      default:
        damaged("\"" + key + "\" has an unknown kind");
    }
  }
  // The loop ends on any code but SQLITE_ROW, so an error midway is told apart here from the end
  // of the table.
  if (rc != SQLITE_DONE) fail(what, rc);
  return out;
}

void Prefs::close() {
  Store& s = store();
  // Statements are locals of the functions above and are finalised before those return, so none
  // holds the connection open.
  s.db.reset();
  s.broken.clear();
}

// Only stores the name; one that SQLite does not know makes the next open throw.
void Prefs::useVfs(const std::string& name) {
  close();
  store().vfs = name;
}

}  // namespace glimora::engine
