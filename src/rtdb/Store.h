// Persistence: the tree kept in one SQLite file (WAL journal, full sync), one row per leaf and
// per object that has a priority:
//
//   nodes(path TEXT PRIMARY KEY, kind INTEGER, value, priority)   -- WITHOUT ROWID
//   kind: 0 object (a priority row), 1 boolean (value 0/1), 2 number (REAL), 3 string (TEXT)
//   priority: NULL, REAL or TEXT
//
// Paths are keys joined with "/" ("" for a root leaf), so a subtree is one primary-key range.
// Writes are queued and committed by a writer thread; everything queued while a commit is
// under way goes into the next one (group commit), and each write's completion runs once the
// transaction holding it is on disk. The file is opened in exclusive locking mode: one process
// at a time.
//
// Thread safety: `enqueue`, `flush` and `stats` may be called from any thread; `load` before
// the first `enqueue`. Completions run on the writer thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rtdb/Node.h"
#include "rtdb/Path.h"
#include "rtdb/Status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace glimora::rtdb {

// One replaced subtree, in the order the writes were applied to the tree in memory.
struct StoreOp {
  Path path;
  NodePtr value;  // null: the subtree at `path` is gone
  // When set: the ancestor of `path` at this depth was a leaf and is now an object keeping
  // `ancestorPriority`.
  std::optional<std::size_t> leafAncestor;
  std::optional<Priority> ancestorPriority;
  // Nothing was stored at or below `path` before this op: there are no rows to delete.
  bool fresh = false;
};

class Store {
 public:
  using Done = std::function<void(const Status&)>;

  struct Stats {
    std::uint64_t commits = 0;
    std::uint64_t batches = 0;
  };

  // Opens or creates the file through the SQLite VFS named `vfs` (empty: the system's); fails
  // with a message if it cannot be opened, is not a database of this format, or another
  // process holds it.
  static Result<std::unique_ptr<Store>> open(const std::filesystem::path& file,
                                             const std::string& vfs = {});

  struct Token {
    explicit Token() = default;
  };
  explicit Store(Token) {}  // use `open`
  // Commits everything queued, then closes.
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The stored tree. Every row is checked first: a file holding a row the writer could not
  // have stored (a bad key or path, too deep, a wrong type or kind, text that is not UTF-8,
  // rows that overlap) is refused whole, naming the first such row in path order.
  Result<NodePtr> load();
  // Queues `ops` (possibly none) as one atomic batch; `done` runs after it is durable or
  // failed. Once a commit has failed, every batch after it fails with the same error and
  // nothing more is written, so the file keeps exactly the batches acknowledged before it. The
  // nodes in `ops` must stay unchanged (they are shared, so they do).
  void enqueue(std::vector<StoreOp> ops, Done done);
  // Blocks until every batch queued before the call has been committed.
  void flush();
  Stats stats() const;
  const std::filesystem::path& file() const { return file_; }

 private:
  struct Batch {
    std::vector<StoreOp> ops;
    Done done;
  };

  // A row waiting to be inserted: its path is `pathLength` bytes of `rowPaths_` from
  // `pathOffset`; the node (and its priority) stays alive until the batch is done.
  struct PendingRow {
    std::size_t pathOffset;
    std::size_t pathLength;
    const Node* node;
    const Priority* priority;  // an ancestor that became an object keeps this one
    bool objectRow;
  };

  Status prepare();
  void run();
  Status writeOp(const StoreOp& op);
  Status insertTree(std::string& path, const Node& node);
  void addRow(std::string_view path, const Node* node, const Priority* priority, bool objectRow);
  // Inserts the rows gathered so far, many to a statement.
  Status flushRows();
  void bindRow(sqlite3_stmt* stmt, int first, const PendingRow& row);
  Status exec(const char* sql);
  Status step(sqlite3_stmt* stmt);
  Status fail(const char* what);
  // After a commit, with its completions run: checkpoints a long journal, and writes the
  // journal file ahead of the next commits (see Store.cpp).
  void afterCommit();
  static int walCommitted(void* self, sqlite3* db, const char* schema, int frames);

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* deleteExact_ = nullptr;
  sqlite3_stmt* deleteRange_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  // The same for several rows at once: ROW_GROUPS[i] rows for upsertMany_[i].
  sqlite3_stmt* upsertMany_[3] = {nullptr, nullptr, nullptr};
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  int pageSize_ = 4096;
  int walFrames_ = 0;  // writer thread only: frames in the journal after the last commit

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable drained_;
  std::deque<Batch> pending_;
  std::atomic<bool> hasPending_{false};  // pending_ is not empty; read without the mutex
  std::uint64_t queued_ = 0;
  std::uint64_t committed_ = 0;
  bool stopping_ = false;
  Stats stats_;
  Status broken_;  // writer thread only: why commits stopped
  // Writer thread only: the rows of the batch being written, not inserted yet.
  std::vector<PendingRow> rows_;
  std::string rowPaths_;
  std::string pathText_;  // the path of the op being written
  std::thread writer_;
};

}  // namespace glimora::rtdb
