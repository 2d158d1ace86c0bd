#include "rtdb/Store.h"

#include <sqlite3.h>

#include <string>

namespace glimora::rtdb {
namespace {

constexpr int FORMAT_VERSION = 1;

enum RowKind : int { ROW_OBJECT = 0, ROW_BOOL = 1, ROW_NUMBER = 2, ROW_STRING = 3 };

void bindPriority(sqlite3_stmt* stmt, int index, const Priority* p) {
  if (!p) {
    sqlite3_bind_null(stmt, index);
  } else if (p->index() == 0) {
    sqlite3_bind_double(stmt, index, std::get<0>(*p));
  } else {
    const auto& s = std::get<1>(*p);
    sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
  }
}

std::optional<Priority> readPriority(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return Priority(sqlite3_column_double(stmt, col));
    case SQLITE_TEXT:
      return Priority(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                                  static_cast<std::size_t>(sqlite3_column_bytes(stmt, col))));
    default:
      return std::nullopt;
  }
}

// Drops objects left without children (a priority row whose children are gone).
NodePtr pruned(const std::shared_ptr<Node>& node) {
  if (!node || !node->isObject()) return node;
  auto& children = node->mutableChildren();
  for (auto it = children.begin(); it != children.end();) {
    NodePtr kept = pruned(std::const_pointer_cast<Node>(it->second));
    if (kept) {
      ++it;
    } else {
      it = children.erase(it);
    }
  }
  return children.empty() ? nullptr : node;
}

}  // namespace

Result<std::unique_ptr<Store>> Store::open(const std::filesystem::path& file) {
  auto store = std::make_unique<Store>(Token{});
  store->file_ = file;
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  // One thread at a time uses the connection (the opener, then only the writer thread), so
  // SQLite's own locking is pure overhead.
  int rc =
      sqlite3_open_v2(file.c_str(), &store->db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = store->db_ ? sqlite3_errmsg(store->db_) : sqlite3_errstr(rc);
    return Error{"cannot open database file " + file.string() + ": " + msg};
  }
  if (Status s = store->prepare(); !s) {
    int code = sqlite3_errcode(store->db_);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
      return Error{"database file " + file.string() + " is in use by another process"};
    }
    return Error{s.message()};
  }
  store->writer_ = std::thread([raw = store.get()] { raw->run(); });
  return store;
}

Status Store::prepare() {
  sqlite3_busy_timeout(db_, 500);
  if (Status s = exec("PRAGMA locking_mode=EXCLUSIVE"); !s) return s;
  {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &stmt, nullptr) != SQLITE_OK) {
      return fail("cannot open");
    }
    int rc = sqlite3_step(stmt);
    std::string mode =
        rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) : "";
    sqlite3_finalize(stmt);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
      return Error{"database file " + file_.string() + " is in use by another process"};
    }
    if (rc != SQLITE_ROW) return fail("cannot open");
    if (mode != "wal")
      return Error{"database file " + file_.string() + " cannot use a WAL journal"};
  }
  if (Status s = exec("PRAGMA synchronous=FULL"); !s) return s;
  if (Status s = exec("PRAGMA cache_size=-32768"); !s) return s;
  if (Status s = exec("BEGIN IMMEDIATE"); !s) {
    if (sqlite3_errcode(db_) == SQLITE_BUSY) {
      return Error{"database file " + file_.string() + " is in use by another process"};
    }
    return s;
  }
  int version = 0;
  {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &stmt, nullptr);
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW) version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
  }
  if (version != 0 && version != FORMAT_VERSION) {
    exec("ROLLBACK");
    return Error{"database file " + file_.string() + " has format version " +
                 std::to_string(version) + ", this program reads version " +
                 std::to_string(FORMAT_VERSION)};
  }
  Status s = exec(
      "CREATE TABLE IF NOT EXISTS nodes(path TEXT PRIMARY KEY, kind INTEGER NOT NULL, value, "
      "priority) WITHOUT ROWID");
  if (s && version == 0)
    s = exec(("PRAGMA user_version=" + std::to_string(FORMAT_VERSION)).c_str());
  if (s) s = exec("COMMIT");
  if (!s) {
    exec("ROLLBACK");
    return s;
  }
  const char* sql[] = {
      "DELETE FROM nodes WHERE path = ?1",
      "DELETE FROM nodes WHERE path >= ?1 AND path < ?2",
      "INSERT OR REPLACE INTO nodes(path, kind, value, priority) VALUES (?1, ?2, ?3, ?4)",
      "BEGIN IMMEDIATE",
      "COMMIT",
  };
  sqlite3_stmt** stmts[] = {&deleteExact_, &deleteRange_, &upsert_, &begin_, &commit_};
  for (int i = 0; i < 5; ++i) {
    if (sqlite3_prepare_v2(db_, sql[i], -1, stmts[i], nullptr) != SQLITE_OK)
      return fail("cannot prepare");
  }
  return Status::ok();
}

Store::~Store() {
  if (writer_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    writer_.join();
  }
  sqlite3_finalize(deleteExact_);
  sqlite3_finalize(deleteRange_);
  sqlite3_finalize(upsert_);
  sqlite3_finalize(begin_);
  sqlite3_finalize(commit_);
  if (db_) sqlite3_close(db_);
}

Status Store::fail(const char* what) {
  return Error{std::string(what) + " database file " + file_.string() + ": " + sqlite3_errmsg(db_)};
}

Status Store::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    return Error{"database file " + file_.string() + ": " + msg};
  }
  return Status::ok();
}

Status Store::step(sqlite3_stmt* stmt) {
  // Every use binds all of a statement's parameters afresh, so bindings are not cleared.
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) return fail("cannot write");
  return Status::ok();
}

Result<NodePtr> Store::load() {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT path, kind, value, priority FROM nodes", -1, &stmt,
                         nullptr) != SQLITE_OK) {
    return Error{fail("cannot read").message()};
  }
  std::shared_ptr<Node> root;
  // The object chain of the previous row: rows come in path order, so most share a prefix.
  std::vector<std::string> keys;
  std::vector<Node*> chain;
  std::optional<Error> error;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::string_view path(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                          static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
    int kind = sqlite3_column_int(stmt, 1);
    auto inconsistent = [&] {
      error = Error{"database file " + file_.string() + " holds an inconsistent tree at \"" +
                    std::string(path) + "\""};
    };
    std::shared_ptr<Node> leaf;
    switch (kind) {
      case ROW_OBJECT:
        break;
      case ROW_BOOL:
        leaf = Node::makeBool(sqlite3_column_int(stmt, 2) != 0);
        break;
      case ROW_NUMBER:
        leaf = Node::makeNumber(sqlite3_column_double(stmt, 2));
        break;
      case ROW_STRING:
        leaf = Node::makeString(
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)),
                        static_cast<std::size_t>(sqlite3_column_bytes(stmt, 2))));
        break;
      default:
        inconsistent();
        break;
    }
    if (error) break;
    std::optional<Priority> priority = readPriority(stmt, 3);
    std::vector<std::string_view> parts;
    for (std::size_t i = 0; i <= path.size() && !path.empty();) {
      std::size_t end = path.find('/', i);
      if (end == std::string_view::npos) end = path.size();
      parts.push_back(path.substr(i, end - i));
      i = end + 1;
    }
    if (parts.empty()) {  // the root itself: a leaf, or the priority of the root object
      if (leaf && !root) {
        leaf->setPriority(priority);
        root = leaf;
        continue;
      }
      if (!leaf && !root) {
        root = Node::makeObject();
        chain = {root.get()};
        keys.clear();
      }
      if (leaf || !root->isObject()) {
        inconsistent();
        break;
      }
      root->setPriority(priority);
      continue;
    }
    if (!root) {
      root = Node::makeObject();
      chain = {root.get()};
      keys.clear();
    }
    if (!root->isObject()) {
      inconsistent();
      break;
    }
    std::size_t common = 0;
    while (common < keys.size() && common + 1 < parts.size() && keys[common] == parts[common])
      ++common;
    keys.resize(common);
    chain.resize(common + 1);
    bool ok = true;
    for (std::size_t d = common; d + 1 < parts.size(); ++d) {
      auto& children = chain.back()->mutableChildren();
      auto it = children.find(parts[d]);
      Node* next;
      if (it == children.end()) {
        auto obj = Node::makeObject();
        next = obj.get();
        children.emplace(std::string(parts[d]), std::move(obj));
      } else {
        if (!it->second->isObject()) {
          ok = false;
          break;
        }
        next = std::const_pointer_cast<Node>(it->second).get();
      }
      keys.emplace_back(parts[d]);
      chain.push_back(next);
    }
    if (!ok) {
      inconsistent();
      break;
    }
    auto& children = chain.back()->mutableChildren();
    std::string last(parts.back());
    auto it = children.find(last);
    if (leaf) {
      if (it != children.end()) {
        inconsistent();
        break;
      }
      leaf->setPriority(priority);
      children.emplace(std::move(last), std::move(leaf));
    } else {
      if (it == children.end()) {
        auto obj = Node::makeObject();
        obj->setPriority(priority);
        children.emplace(std::move(last), std::move(obj));
      } else if (it->second->isObject()) {
        std::const_pointer_cast<Node>(it->second)->setPriority(priority);
      } else {
        inconsistent();
        break;
      }
    }
  }
  if (!error && rc != SQLITE_DONE) error = Error{fail("cannot read").message()};
  sqlite3_finalize(stmt);
  if (error) return *error;
  return pruned(root);
}

void Store::enqueue(std::vector<StoreOp> ops, Done done) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back({std::move(ops), std::move(done)});
    ++queued_;
  }
  wake_.notify_one();
}

void Store::flush() {
  std::unique_lock lock(mutex_);
  std::uint64_t target = queued_;
  drained_.wait(lock, [&] { return committed_ >= target; });
}

Store::Stats Store::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

void Store::run() {
  for (;;) {
    std::deque<Batch> batches;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
      if (pending_.empty()) return;
      batches.swap(pending_);
    }
    Status s = step(begin_);
    for (const auto& b : batches) {
      for (const auto& op : b.ops) {
        if (!s) break;
        s = writeOp(op);
      }
    }
    if (s) s = step(commit_);
    if (!s) exec("ROLLBACK");
    for (auto& b : batches) {
      if (b.done) b.done(s);
    }
    {
      std::lock_guard lock(mutex_);
      committed_ += batches.size();
      stats_.batches += batches.size();
      stats_.commits += 1;
    }
    drained_.notify_all();
  }
}

Status Store::writeOp(const StoreOp& op) {
  std::string path = op.path.toString();
  // The bound texts live until their statement has run: SQLite need not copy them.
  if (op.fresh) {
    // A new subtree (a push, a first write) replaces no rows.
  } else if (op.path.isRoot()) {
    if (Status s = exec("DELETE FROM nodes"); !s) return s;
  } else {
    sqlite3_bind_text(deleteExact_, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
    if (Status s = step(deleteExact_); !s) return s;
    std::string from = path + "/";
    std::string to = path + "0";  // '0' follows '/'
    sqlite3_bind_text(deleteRange_, 1, from.data(), static_cast<int>(from.size()), SQLITE_STATIC);
    sqlite3_bind_text(deleteRange_, 2, to.data(), static_cast<int>(to.size()), SQLITE_STATIC);
    if (Status s = step(deleteRange_); !s) return s;
  }
  if (op.leafAncestor) {
    std::string ancestor = op.path.prefix(*op.leafAncestor).toString();
    if (op.ancestorPriority) {
      sqlite3_bind_text(upsert_, 1, ancestor.data(), static_cast<int>(ancestor.size()),
                        SQLITE_STATIC);
      sqlite3_bind_int(upsert_, 2, ROW_OBJECT);
      sqlite3_bind_null(upsert_, 3);
      bindPriority(upsert_, 4, &*op.ancestorPriority);
      if (Status s = step(upsert_); !s) return s;
    } else {
      sqlite3_bind_text(deleteExact_, 1, ancestor.data(), static_cast<int>(ancestor.size()),
                        SQLITE_STATIC);
      if (Status s = step(deleteExact_); !s) return s;
    }
  }
  if (op.value) return insertTree(path, *op.value);
  return Status::ok();
}

Status Store::insertTree(std::string& path, const Node& node) {
  if (!node.isObject() || node.priority()) {
    sqlite3_bind_text(upsert_, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
    switch (node.kind()) {
      case Kind::Object:
        sqlite3_bind_int(upsert_, 2, ROW_OBJECT);
        sqlite3_bind_null(upsert_, 3);
        break;
      case Kind::Bool:
        sqlite3_bind_int(upsert_, 2, ROW_BOOL);
        sqlite3_bind_int(upsert_, 3, node.asBool() ? 1 : 0);
        break;
      case Kind::Number:
        sqlite3_bind_int(upsert_, 2, ROW_NUMBER);
        sqlite3_bind_double(upsert_, 3, node.asNumber());
        break;
      case Kind::String:
        sqlite3_bind_int(upsert_, 2, ROW_STRING);
        sqlite3_bind_text(upsert_, 3, node.asString().data(),
                          static_cast<int>(node.asString().size()), SQLITE_STATIC);
        break;
    }
    bindPriority(upsert_, 4, node.priority());
    if (Status s = step(upsert_); !s) return s;
  }
  if (!node.isObject()) return Status::ok();
  std::size_t len = path.size();
  for (const auto& [key, child] : node.children()) {
    if (len) path += '/';
    path += key;
    Status s = insertTree(path, *child);
    path.resize(len);
    if (!s) return s;
  }
  return Status::ok();
}

}  // namespace glimora::rtdb
