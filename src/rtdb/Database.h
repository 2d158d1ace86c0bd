// The realtime JSON tree database: one tree, its listeners, indexes and persistence.
//
// Writes (set, update, remove, compare-and-set) are checked whole, then applied to the tree in
// memory at once, so reads and queries right after see them; listeners get their events
// synchronously from the call; the completion runs on the store's writer thread once the write
// is on disk. A rejected write changes nothing.
//
// Invariants:
//  1. A write is all or nothing: an update of several paths applies every path or none, in
//     memory and on disk (one store batch).
//  2. Completions run in the order the writes were applied.
//  3. Every object node matching a declared index pattern has its index, current after each
//     write.
//  4. A listener's events describe the change from what it last reported to the tree after
//     the write, in the order: child removed, added, moved, changed, then value.
//
// Thread safety: every method may be called from any thread; calls are serialised. Event
// sinks run while the database is locked: they must hand events over, never call back in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "rtdb/Index.h"
#include "rtdb/Node.h"
#include "rtdb/Ordering.h"
#include "rtdb/Path.h"
#include "rtdb/Status.h"
#include "rtdb/Store.h"

namespace glimora::rtdb {

struct Options {
  // The SQLite file. Empty: the tree lives in memory only and is gone when closed (scratch
  // trees, benchmarks of the tree itself); completions then run before the write returns.
  std::filesystem::path file;
  // The SQLite VFS the file is opened through; empty for the system's. Tests register one
  // that fails chosen writes, syncs or commits.
  std::string vfs;
  // Largest value one write may carry, in bytes of compact JSON.
  std::size_t maxValueBytes = DEFAULT_MAX_VALUE_BYTES;
  std::vector<IndexDeclaration> indexes;
  // Milliseconds since the Unix epoch, for server timestamps. Defaults to the system clock.
  std::function<std::int64_t()> clock;
  // Shown in messages ("database default: ...").
  std::string name = "database";
};

// What a snapshot shows: a node (children in key order) or a query's children (in query
// order, `order` listing their keys; `node` then holds just those children).
struct Snapshot {
  std::string key;
  NodePtr node;
  std::shared_ptr<const std::vector<std::string>> order;
  // A child entering or staying in an ordered query's window (child added, changed, moved):
  // the value the query ranks it by, as `node` holds it. Null otherwise.
  OrderValue rank = {};
};

enum class EventType : std::uint8_t { ChildRemoved, ChildAdded, ChildMoved, ChildChanged, Value };

struct Event {
  EventType type;
  Snapshot snapshot;  // value: the node or window; child events: the child (old one if removed)
  std::optional<std::string> previousKey;  // added, changed, moved: the key ordered before it
};

using EventMask = std::uint8_t;
inline constexpr EventMask VALUE_EVENTS = 1 << 0;
inline constexpr EventMask CHILD_ADDED_EVENTS = 1 << 1;
inline constexpr EventMask CHILD_CHANGED_EVENTS = 1 << 2;
inline constexpr EventMask CHILD_REMOVED_EVENTS = 1 << 3;
inline constexpr EventMask CHILD_MOVED_EVENTS = 1 << 4;
inline constexpr EventMask CHILD_EVENTS =
    CHILD_ADDED_EVENTS | CHILD_CHANGED_EVENTS | CHILD_REMOVED_EVENTS | CHILD_MOVED_EVENTS;

using EventSink = std::function<void(std::vector<Event>&& events)>;
using ListenerId = std::uint64_t;
// Runs on the writer thread: ok once durable, or the reason it could not be stored.
using Completion = std::function<void(const Status&)>;

class Database {
 public:
  // Opens (creating if needed) and loads the tree. Fails with a message on an unreadable or
  // foreign file, a file in use by another process, or a malformed option.
  static Result<std::shared_ptr<Database>> open(Options options);
  // Commits everything written, then closes.
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  struct Token {
    explicit Token() = default;
  };
  Database(Token, Options options);  // use `open`

  // --- Writes. Each returns ok once applied in memory (completion later), or an error and
  // nothing changed (the completion is then not called).
  Status set(const Path& path, NodePtr value, Completion done = {});
  // Sets each relative path below `base`. REQUIRES nothing; fails when two paths overlap.
  Status update(const Path& base, std::vector<std::pair<Path, NodePtr>> values,
                Completion done = {});
  // Sets each of `values` at its own path, as one write: one change for listeners and one
  // batch on disk, as an update is, but each value is held to the size limit on its own. What a
  // bulk load sends a run of values with. Fails when two paths overlap; `values` is taken only
  // when the write is accepted (on an error it is left as it was).
  Status setEach(std::vector<std::pair<Path, NodePtr>>&& values, Completion done = {});
  Status remove(const Path& path, Completion done = {}) {
    return set(path, nullptr, std::move(done));
  }
  // Sets `value` only if the node at `path` equals `expected`. Result: true when written,
  // false when the node differs (nothing written, `done` not called).
  Result<bool> compareAndSet(const Path& path, const NodePtr& expected, NodePtr value,
                             Completion done = {});

  // --- Reads.
  NodePtr get(const Path& path) const;
  // The children a query keeps, in query order; uses an index when one covers the query.
  Result<std::vector<RankedChild>> query(const Path& path, const QueryParams& params) const;
  // A snapshot of a node (default params) or of a query's window.
  Result<Snapshot> snapshot(const Path& path, const QueryParams& params = {}) const;

  // --- Listeners. `sink` receives the initial events (child added for each child, then the
  // value) before `listen` returns, then the events of every write that changes what it shows.
  Result<ListenerId> listen(const Path& path, const QueryParams& params, EventMask mask,
                            EventSink sink);
  void unlisten(ListenerId id);

  // Blocks until every write applied so far is durable.
  void flush();
  // Makes every write applied so far durable and closes the file; every write after it is
  // refused. Reads go on from memory. What a short-lived program calls before it ends, so that
  // the tree need not be taken apart to close the file.
  void close();

  // A fresh push key (shared process-wide generator).
  static std::string pushKey();
  double nowMs() const;
  const Options& options() const { return options_; }
  Store::Stats storeStats() const;
  // True when an index covers orderByChild(childPath) queries at `path`.
  bool hasIndex(const Path& path, const Path& childPath) const;
  // Number of listeners attached.
  std::size_t listenerCount() const;

 private:
  struct Change;
  struct Listener;
  struct ListenerNode;
  struct Window;
  struct Relevance;

  Status checkWritable() const;
  Status checkSize(const Path& path, const NodePtr& value) const;
  Status applyLocked(std::vector<Path> paths, std::vector<NodePtr> values, Completion done);
  // applyLocked once the database is known to take writes.
  void applyWritable(std::vector<Path> paths, std::vector<NodePtr> values, Completion done);
  Change applyOne(const Path& path, NodePtr value);
  Node* mutableAt(const Path& path, std::size_t depth);
  std::vector<Relevance> collectRelevance(const std::vector<Path>& paths,
                                          const std::vector<NodePtr>& values);
  struct ChildEvents;
  struct WindowDelta;
  // The events of one write for a listener without a query, and for a query's window.
  void plainEvents(Listener& l, const Relevance& r, const std::vector<Change>& changes,
                   std::vector<Event>& out);
  void queryEvents(Listener& l, const Relevance& r, const std::vector<Change>& changes,
                   std::vector<Event>& out);
  // Their steps: the children written below a location; a query's window run again, or
  // moved only by the children written; the events of the window's changes.
  bool childEventsBelow(const Listener& l, const Relevance& r, const std::vector<Change>& changes,
                        const NodePtr& now, ChildEvents& events) const;
  std::vector<WindowDelta> requeriedDeltas(const Listener& l, const NodePtr& node) const;
  static std::vector<WindowDelta> deltasBelow(const Listener& l, const Relevance& r,
                                              const std::vector<Change>& changes,
                                              const NodePtr& node);
  static bool windowEvents(const Window& w, const std::vector<WindowDelta>& deltas,
                           ChildEvents& events);
  std::vector<RankedChild> evaluate(const Path& path, const NodePtr& node,
                                    const QueryParams& params) const;
  Snapshot windowSnapshot(const Path& path, const Window& w) const;
  void initialEvents(Listener& l, std::vector<Event>& out);
  std::vector<std::optional<OrderValue>> indexBefore(const Path& path) const;
  void indexAfter(const Path& path, const std::vector<std::optional<OrderValue>>& before);
  void rebuildIndexesBelow(const Path& prefix);
  void buildIndexes(const IndexDeclaration& decl, const NodePtr& node, Path& at);

  Options options_;
  std::unique_ptr<Store> store_;
  mutable std::mutex mutex_;
  NodePtr root_;
  std::map<std::pair<std::string, std::string>, ChildIndex> indexes_;
  std::map<ListenerId, std::unique_ptr<Listener>> listeners_;
  std::unique_ptr<ListenerNode> listenerTree_;
  ListenerId nextListener_ = 1;
  mutable std::mutex failMutex_;
  std::string failed_;   // why writes are refused after a failed commit
  bool closed_ = false;  // guarded by mutex_
};

}  // namespace glimora::rtdb
