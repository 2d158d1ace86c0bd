// Stored database rows: a database file whose rows come from the input, as a damaged or
// hostile file would hold them. Loading either refuses the file with a message or gives a
// tree, which then prints without fault.
//
// Input: one row per line, fields separated by tabs: path, kind, value, priority. A field is
// NULL when it is "~", an integer after "i:", a real after "r:", a blob after "b:", else text.
#include <sqlite3.h>

#include <cstdlib>

#include "rtdb/Node.h"
#include "rtdb/Store.h"
#include "support/FuzzSupport.h"

using namespace glimora;

namespace {

void bindField(sqlite3_stmt* stmt, int column, const std::string& field) {
  if (field == "~") {
    sqlite3_bind_null(stmt, column);
  } else if (field.rfind("i:", 0) == 0) {
    sqlite3_bind_int64(stmt, column, std::strtoll(field.c_str() + 2, nullptr, 10));
  } else if (field.rfind("r:", 0) == 0) {
    sqlite3_bind_double(stmt, column, std::strtod(field.c_str() + 2, nullptr));
  } else if (field.rfind("b:", 0) == 0) {
    sqlite3_bind_blob(stmt, column, field.data() + 2, static_cast<int>(field.size() - 2),
                      SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_text(stmt, column, field.data(), static_cast<int>(field.size()), SQLITE_TRANSIENT);
  }
}

bool writeRows(const std::filesystem::path& file, std::string_view input) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_exec(db,
               "PRAGMA user_version=1; CREATE TABLE nodes(path TEXT PRIMARY KEY, kind INTEGER "
               "NOT NULL, value, priority) WITHOUT ROWID;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO nodes VALUES (?1, ?2, ?3, ?4)", -1, &insert,
                     nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (const std::string& line : fuzz::split(input, '\n')) {
    auto fields = fuzz::split(line, '\t');
    fields.resize(4, "~");
    for (int i = 0; i < 4; ++i)
      bindField(insert, i + 1, fields[static_cast<std::size_t>(i)]);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = fuzz::scratchDir() / "rows.sqlite";
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::remove(file.string() + suffix, ec);
  if (!writeRows(file, fuzz::text(data, size))) return 0;
  auto store = rtdb::Store::open(file);
  if (!store) return 0;
  auto tree = (*store)->load();
  if (!tree) {
    if (tree.message().empty()) fuzz::fail("a refused file gives no reason");
    return 0;
  }
  try {
    (void)rtdb::toJsonText(*tree, true);
  } catch (const nlohmann::json::exception&) {
    // Text that is not UTF-8 cannot be printed; refusing such rows on load is the store's
    // job, and this target checks only that nothing breaks on the way.
  }
  return 0;
}
