#include "rtdb/Store.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

namespace glimora::rtdb {
namespace {

constexpr int FORMAT_VERSION = 1;

enum RowKind : int { ROW_OBJECT = 0, ROW_BOOL = 1, ROW_NUMBER = 2, ROW_STRING = 3 };

// Rows go in by one statement for many of them: the statement's own cost (binding aside) is
// most of what a small row costs. The largest group first; what is left over goes in by the
// smaller ones, the last few one at a time.
constexpr int ROW_GROUPS[] = {64, 16, 4};

// The journal is copied into the database file once it holds this many pages (SQLite's own
// default), after the completions of the commit that filled it have run.
constexpr int CHECKPOINT_FRAMES = 1000;
constexpr sqlite3_int64 WAL_HEADER_BYTES = 32;
constexpr sqlite3_int64 WAL_FRAME_HEADER_BYTES = 24;
// What the journal is written ahead with. Constant and never destroyed: a writer thread of a
// database still open while the program exits may be using it.
constexpr std::array<char, 64 * 1024> WAL_ZEROS{};

// How long the writer looks for a next batch before it sleeps. A caller that waits for each
// write before it makes the next (a tool, a test, a request handler) sends it within
// microseconds of the completion, while waking a sleeping thread takes tens of microseconds:
// a large part of one write's latency on a fast disk.
constexpr auto LINGER = std::chrono::microseconds(200);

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

std::string_view columnText(sqlite3_stmt* stmt, int col) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
  return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)))
              : std::string_view();
}

// A stored path as it goes into a message: quoted, cut to 80 bytes, bytes that are not
// printable (or not UTF-8) written as \xNN.
std::string quotedPath(std::string_view path) {
  bool utf8 = isValidUtf8(path);
  std::string out = "\"";
  std::size_t shown = 0;
  for (; shown < path.size() && out.size() < 81; ++shown) {
    auto u = static_cast<unsigned char>(path[shown]);
    if (u < 0x20 || u == 0x7F || u == '"' || u == '\\' || (u >= 0x80 && !utf8)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out += path[shown];
    }
  }
  if (utf8) {  // do not end the excerpt inside a character
    while (shown < path.size() && (static_cast<unsigned char>(path[shown]) & 0xC0) == 0x80)
      out += path[shown++];
  }
  out += '"';
  if (shown < path.size()) out += " (" + std::to_string(path.size()) + " bytes)";
  return out;
}

const char* typeName(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "an integer";
    case SQLITE_FLOAT:
      return "a number";
    case SQLITE_TEXT:
      return "text";
    case SQLITE_BLOB:
      return "a blob";
    default:
      return "NULL";
  }
}

// One row of `nodes`, checked against what the writer stores. The file is outside input: a
// row this program could not have written is refused rather than guessed at.
struct Row {
  std::string_view path;
  std::vector<std::string_view> keys;
  std::shared_ptr<Node> leaf;  // null for an object's priority row
  std::optional<Priority> priority;

  // Empty when the row is sound, else what is wrong with it.
  std::string read(sqlite3_stmt* stmt) {
    keys.clear();
    leaf.reset();
    priority.reset();
    if (sqlite3_column_type(stmt, 0) != SQLITE_TEXT) {
      path = {};
      return std::string("its path is ") + typeName(sqlite3_column_type(stmt, 0)) + ", not text";
    }
    path = columnText(stmt, 0);
    for (std::size_t i = 0; i <= path.size() && !path.empty();) {
      if (keys.size() == MAX_DEPTH) {
        return "its path is deeper than " + std::to_string(MAX_DEPTH) + " levels";
      }
      std::size_t end = path.find('/', i);
      if (end == std::string_view::npos) end = path.size();
      std::string_view key = path.substr(i, end - i);
      if (Status s = validateKey(key); !s) return "its path holds an " + s.message();
      keys.push_back(key);
      i = end + 1;
    }
    if (sqlite3_column_type(stmt, 1) != SQLITE_INTEGER) {
      return std::string("its kind is ") + typeName(sqlite3_column_type(stmt, 1)) +
             ", not an integer";
    }
    sqlite3_int64 k = sqlite3_column_int64(stmt, 1);
    int valueType = sqlite3_column_type(stmt, 2);
    switch (k) {
      case ROW_OBJECT:
        if (valueType != SQLITE_NULL) {
          return std::string("an object row holds ") + typeName(valueType) + " as its value";
        }
        break;
      case ROW_BOOL: {
        sqlite3_int64 v = sqlite3_column_int64(stmt, 2);
        if (valueType != SQLITE_INTEGER || (v != 0 && v != 1)) {
          return std::string("a boolean row holds ") + typeName(valueType) +
                 (valueType == SQLITE_INTEGER ? " other than 0 or 1" : "");
        }
        leaf = Node::makeBool(v != 0);
        break;
      }
      case ROW_NUMBER: {
        if (valueType != SQLITE_FLOAT && valueType != SQLITE_INTEGER) {
          return std::string("a number row holds ") + typeName(valueType);
        }
        double v = sqlite3_column_double(stmt, 2);
        if (!std::isfinite(v)) return "a number row holds a number that is not finite";
        leaf = Node::makeNumber(v);
        break;
      }
      case ROW_STRING: {
        if (valueType != SQLITE_TEXT)
          return std::string("a string row holds ") + typeName(valueType);
        std::string_view v = columnText(stmt, 2);
        if (!isValidUtf8(v)) return "a string row holds text that is not valid UTF-8";
        leaf = Node::makeString(std::string(v));
        break;
      }
      default:
        return "its kind " + std::to_string(k) + " is none of 0 (object), 1 (boolean), " +
               "2 (number) and 3 (string)";
    }
    switch (sqlite3_column_type(stmt, 3)) {
      case SQLITE_NULL:
        if (!leaf) return "an object row has no priority";
        break;
      case SQLITE_INTEGER:
      case SQLITE_FLOAT: {
        double v = sqlite3_column_double(stmt, 3);
        if (!std::isfinite(v)) return "its priority is a number that is not finite";
        priority = Priority(v);
        break;
      }
      case SQLITE_TEXT: {
        std::string_view v = columnText(stmt, 3);
        if (!isValidUtf8(v)) return "its priority is text that is not valid UTF-8";
        priority = Priority(std::string(v));
        break;
      }
      default:
        return "its priority is a blob";
    }
    return {};
  }
};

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

Result<std::unique_ptr<Store>> Store::open(const std::filesystem::path& file,
                                           const std::string& vfs) {
  auto store = std::make_unique<Store>(Token{});
  store->file_ = file;
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  // One thread at a time uses the connection (the opener, then only the writer thread), so
  // SQLite's own locking is pure overhead.
  int rc = sqlite3_open_v2(file.c_str(), &store->db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           vfs.empty() ? nullptr : vfs.c_str());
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
  // Replaces SQLite's automatic checkpoint, which runs inside the commit, before its writes
  // could be acknowledged (see afterCommit).
  sqlite3_wal_hook(db_, &Store::walCommitted, this);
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
    int rc = sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW) {
      Status s = fail("cannot read the format version of");
      exec("ROLLBACK");
      return s;
    }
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
  {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA page_size", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      pageSize_ = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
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
  for (std::size_t g = 0; g < std::size(ROW_GROUPS); ++g) {
    std::string many = "INSERT OR REPLACE INTO nodes(path, kind, value, priority) VALUES ";
    for (int r = 0; r < ROW_GROUPS[g]; ++r)
      many += r ? ",(?,?,?,?)" : "(?,?,?,?)";
    if (sqlite3_prepare_v2(db_, many.c_str(), -1, &upsertMany_[g], nullptr) != SQLITE_OK)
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
  for (sqlite3_stmt* stmt : upsertMany_)
    sqlite3_finalize(stmt);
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

namespace {

// Builds the tree from the rows of `nodes` in path order. Consecutive rows mostly share a
// prefix, so the object chain of the previous row is kept and only its tail is walked again.
class TreeBuilder {
 public:
  // False when the row overlaps one before it (a leaf under a leaf, a second value at a path).
  bool add(Row& row) {
    if (row.keys.empty()) return addRoot(row);
    if (!root_) startObject();
    if (!root_->isObject()) return false;
    Node* parent = parentOf(row.keys);
    if (!parent) return false;
    return addChild(*parent, row.keys.back(), std::move(row.leaf), row.priority);
  }

  NodePtr tree() { return pruned(root_); }

 private:
  void startObject() {
    root_ = Node::makeObject();
    chain_ = {root_.get()};
    keys_.clear();
  }

  // The root row: a leaf, or the priority of the root object.
  bool addRoot(Row& row) {
    if (row.leaf && !root_) {
      row.leaf->setPriority(row.priority);
      root_ = std::move(row.leaf);
      return true;
    }
    if (!row.leaf && !root_) startObject();
    if (row.leaf || !root_->isObject()) return false;
    root_->setPriority(row.priority);
    return true;
  }

  // The object that holds the last key of `parts`, made where missing; null when a leaf is in
  // the way.
  Node* parentOf(const std::vector<std::string_view>& parts) {
    std::size_t common = 0;
    while (common < keys_.size() && common + 1 < parts.size() && keys_[common] == parts[common])
      ++common;
    keys_.resize(common);
    chain_.resize(common + 1);
    for (std::size_t d = common; d + 1 < parts.size(); ++d) {
      auto& children = chain_.back()->mutableChildren();
      auto it = children.find(parts[d]);
      Node* next;
      if (it == children.end()) {
        auto obj = Node::makeObject();
        next = obj.get();
        children.emplace(std::string(parts[d]), std::move(obj));
      } else {
        if (!it->second->isObject()) return nullptr;
        next = std::const_pointer_cast<Node>(it->second).get();
      }
      keys_.emplace_back(parts[d]);
      chain_.push_back(next);
    }
    return chain_.back();
  }

  // A leaf row, or an object's priority row, under `parent`.
  static bool addChild(Node& parent, std::string_view key, std::shared_ptr<Node> leaf,
                       const std::optional<Priority>& priority) {
    auto& children = parent.mutableChildren();
    auto it = children.find(key);
    if (leaf) {
      if (it != children.end()) return false;
      leaf->setPriority(priority);
      children.emplace(std::string(key), std::move(leaf));
      return true;
    }
    if (it == children.end()) {
      auto obj = Node::makeObject();
      obj->setPriority(priority);
      children.emplace(std::string(key), std::move(obj));
      return true;
    }
    if (!it->second->isObject()) return false;
    std::const_pointer_cast<Node>(it->second)->setPriority(priority);
    return true;
  }

  std::shared_ptr<Node> root_;
  std::vector<std::string> keys_;  // the path of the previous row's parent
  std::vector<Node*> chain_;       // the root, then the object at each of keys_
};

}  // namespace

Result<NodePtr> Store::load() {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT path, kind, value, priority FROM nodes ORDER BY path", -1,
                         &stmt, nullptr) != SQLITE_OK) {
    return Error{fail("cannot read").message()};
  }
  TreeBuilder builder;
  std::optional<Error> error;
  Row row;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::string why = row.read(stmt);
    if (why.empty() && !builder.add(row)) why = "it overlaps another row";
    if (!why.empty()) {
      error = Error{"database file " + file_.string() + " is damaged: the row at " +
                    quotedPath(row.path) + " cannot be read: " + why};
      break;
    }
  }
  if (!error && rc != SQLITE_DONE) error = Error{fail("cannot read").message()};
  sqlite3_finalize(stmt);
  if (error) return *error;
  return builder.tree();
}

void Store::enqueue(std::vector<StoreOp> ops, Done done) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back({std::move(ops), std::move(done)});
    ++queued_;
    hasPending_.store(true, std::memory_order_release);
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
  for (bool committed = false;; committed = true) {
    if (committed) {
      const auto until = std::chrono::steady_clock::now() + LINGER;
      while (!hasPending_.load(std::memory_order_acquire) &&
             std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
      }
    }
    std::deque<Batch> batches;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
      if (pending_.empty()) return;
      batches.swap(pending_);
      hasPending_.store(false, std::memory_order_relaxed);
    }
    // After a failed commit nothing more is written: a later batch may build on the one that
    // failed, and storing it alone would leave a tree no sequence of acknowledged writes made.
    Status s = broken_ ? step(begin_) : broken_;
    for (const auto& b : batches) {
      for (const auto& op : b.ops) {
        if (!s) break;
        s = writeOp(op);
      }
    }
    if (s) {
      s = flushRows();
    } else {
      rows_.clear();
      rowPaths_.clear();
    }
    if (s) s = step(commit_);
    if (!s && broken_) {
      exec("ROLLBACK");
      broken_ = s;
    }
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
    if (s) afterCommit();
  }
}

int Store::walCommitted(void* self, sqlite3*, const char*, int frames) {
  static_cast<Store*>(self)->walFrames_ = frames;
  return SQLITE_OK;
}

// A commit is one sync of the journal file. When the commit made the file longer, that sync
// also has to write the file system's record of its size, which on ext4 costs about as much
// again as the data. So the file is written ahead of its use with zeros: the commits that
// follow overwrite them and sync only their data. The zeros lie past the last commit, where
// SQLite's recovery stops at the first frame that is not valid, so they are never read as
// data; after a checkpoint the journal starts again from the front, over older frames, as it
// always does. Both steps only save time: one that fails changes nothing written.
void Store::afterCommit() {
  if (walFrames_ >= CHECKPOINT_FRAMES) {
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return;
  }
  sqlite3_file* wal = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal) != SQLITE_OK || !wal ||
      !wal->pMethods) {
    return;
  }
  sqlite3_int64 size = 0;
  if (wal->pMethods->xFileSize(wal, &size) != SQLITE_OK) return;
  const sqlite3_int64 frames = walFrames_;
  auto bytes = [&](sqlite3_int64 n) {
    return WAL_HEADER_BYTES + n * (pageSize_ + WAL_FRAME_HEADER_BYTES);
  };
  // Ahead by as much as the journal holds: a short-lived database writes little ahead, a
  // busy one extends its file a few times until it reaches the checkpoint.
  if (size >= bytes(frames + frames / 2 + 16)) return;
  const sqlite3_int64 target =
      bytes(std::min<sqlite3_int64>(2 * frames + 32, CHECKPOINT_FRAMES + 64));
  for (sqlite3_int64 at = size; at < target;) {
    int n = static_cast<int>(
        std::min<sqlite3_int64>(static_cast<sqlite3_int64>(WAL_ZEROS.size()), target - at));
    if (wal->pMethods->xWrite(wal, WAL_ZEROS.data(), n, at) != SQLITE_OK) return;
    at += n;
  }
}

Status Store::writeOp(const StoreOp& op) {
  std::string& path = pathText_;  // kept between ops: no allocation for each
  path.clear();
  for (std::size_t i = 0; i < op.path.size(); ++i) {
    if (i) path += '/';
    path += op.path[i];
  }
  // Rows gathered for earlier ops go in before anything is deleted: a delete may be meant
  // for one of them.
  bool deletes = !op.fresh || (op.leafAncestor && !op.ancestorPriority);
  if (deletes && !rows_.empty()) {
    if (Status s = flushRows(); !s) return s;
  }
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
      addRow(ancestor, nullptr, &*op.ancestorPriority, true);
    } else {
      sqlite3_bind_text(deleteExact_, 1, ancestor.data(), static_cast<int>(ancestor.size()),
                        SQLITE_STATIC);
      if (Status s = step(deleteExact_); !s) return s;
    }
  }
  if (op.value) return insertTree(path, *op.value);
  return Status::ok();
}

void Store::addRow(std::string_view path, const Node* node, const Priority* priority,
                   bool objectRow) {
  rows_.push_back({rowPaths_.size(), path.size(), node, priority, objectRow});
  rowPaths_ += path;
}

Status Store::insertTree(std::string& path, const Node& node) {
  if (!node.isObject() || node.priority()) {
    addRow(path, &node, node.priority(), node.isObject());
    // Bounded: a large subtree goes in a group of rows at a time.
    if (rows_.size() >= static_cast<std::size_t>(ROW_GROUPS[0]) * 16) {
      if (Status s = flushRows(); !s) return s;
    }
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

void Store::bindRow(sqlite3_stmt* stmt, int first, const PendingRow& row) {
  sqlite3_bind_text(stmt, first, rowPaths_.data() + row.pathOffset,
                    static_cast<int>(row.pathLength), SQLITE_STATIC);
  if (row.objectRow) {
    sqlite3_bind_int(stmt, first + 1, ROW_OBJECT);
    sqlite3_bind_null(stmt, first + 2);
  } else {
    const Node& node = *row.node;
    switch (node.kind()) {
      case Kind::Object:  // an object's row is an objectRow
        break;
      case Kind::Bool:
        sqlite3_bind_int(stmt, first + 1, ROW_BOOL);
        sqlite3_bind_int(stmt, first + 2, node.asBool() ? 1 : 0);
        break;
      case Kind::Number:
        sqlite3_bind_int(stmt, first + 1, ROW_NUMBER);
        sqlite3_bind_double(stmt, first + 2, node.asNumber());
        break;
      case Kind::String:
        sqlite3_bind_int(stmt, first + 1, ROW_STRING);
        sqlite3_bind_text(stmt, first + 2, node.asString().data(),
                          static_cast<int>(node.asString().size()), SQLITE_STATIC);
        break;
    }
  }
  bindPriority(stmt, first + 3, row.priority);
}

Status Store::flushRows() {
  Status s = Status::ok();
  std::size_t i = 0;
  for (std::size_t g = 0; g < std::size(ROW_GROUPS) && s; ++g) {
    auto size = static_cast<std::size_t>(ROW_GROUPS[g]);
    for (; s && i + size <= rows_.size(); i += size) {
      for (std::size_t r = 0; r < size; ++r)
        bindRow(upsertMany_[g], static_cast<int>(4 * r + 1), rows_[i + r]);
      s = step(upsertMany_[g]);
    }
  }
  for (; s && i < rows_.size(); ++i) {
    bindRow(upsert_, 1, rows_[i]);
    s = step(upsert_);
  }
  rows_.clear();
  rowPaths_.clear();
  return s;
}

}  // namespace glimora::rtdb
