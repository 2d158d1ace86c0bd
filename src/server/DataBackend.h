// Where the server keeps its databases and how changes reach listeners: one interface, so the
// storage and the fan-out can move to a shared store (many stateless servers in front of it)
// without the protocol, the client or the game noticing.
//
// `EngineBackend` keeps each named database in this process, in the realtime database engine
// (one SQLite file each under <data folder>/rtdb/, with the engine's durability: a completion
// runs once the write is on disk).
//
// A write's access check runs atomically with the write: no other write to the same database
// lands between the check and the change, so rules that look at the data ("only a new entry")
// hold.
//
// Writes sent again: a client that names itself (`WriteOrigin::client`) may send a write a
// second time after a reconnect, not knowing whether the first copy landed. The store keeps,
// per user and client, the answers of the client's writes that it has not yet heard answered,
// in one record under REPLAY_ROOT, written in the same commit as each write, so a crash never
// keeps one without the other. A copy of a write that has an answer there is not applied
// again: it gets that answer, once the first copy is durable. Records of clients silent for
// longer than `ReplayOptions::ttlMs` are dropped.
//
// Thread safety: every method may be called from any thread. Sinks run while the store is
// locked and must only hand their events over; completions run on the store's writer thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "rtdb/Database.h"

namespace glimora::server {

// Decides whether a write may be made, given the tree as it is just before it.
using WriteCheck = std::function<rtdb::Status(const rtdb::NodePtr& root)>;

// The key at the root under which the server keeps its own records. No client reads or
// writes below it (the connection refuses it whatever the rules say).
inline constexpr std::string_view REPLAY_ROOT = "_glimora_db";

// Who sent a write, for recognising a copy of it sent again.
struct WriteOrigin {
  std::string uid;
  std::string client;          // the client's own id; empty: not tracked (an older client)
  std::uint64_t request = 0;   // the request's number, unique for the client
  std::uint64_t answered = 0;  // every request of the client below this one has its answer
  std::string pushKey;         // a push: the key it makes, the answer a copy gets
  bool tracked() const { return !client.empty(); }
};

// What a write's completion is told besides how it went.
struct WriteOutcome {
  bool replayed = false;  // a copy of a write already applied: nothing was written now
  std::string pushKey;    // for a replayed push: the key the first copy made
};
using WriteDone = std::function<void(const rtdb::Status&, const WriteOutcome&)>;

struct ReplayOptions {
  double ttlMs = 24.0 * 3600 * 1000;  // a client silent this long is forgotten
  std::size_t maxAnswers = 1024;      // per client: the oldest go first beyond this
  // Answers are kept and dropped in buckets of this many consecutive request numbers.
  std::uint64_t answersPerBucket = 64;
};

class DataStore {
 public:
  virtual ~DataStore() = default;

  virtual rtdb::Result<rtdb::Snapshot> snapshot(const rtdb::Path& path,
                                                const rtdb::QueryParams& params) = 0;
  virtual rtdb::NodePtr root() = 0;
  // Sets each of `values` (relative to `base`) at once; `check` sees the tree before.
  virtual rtdb::Status update(const rtdb::Path& base,
                              std::vector<std::pair<rtdb::Path, rtdb::NodePtr>> values,
                              const WriteCheck& check, const WriteOrigin& origin,
                              WriteDone done) = 0;
  virtual rtdb::Status set(const rtdb::Path& path, rtdb::NodePtr value, const WriteCheck& check,
                           const WriteOrigin& origin, WriteDone done) = 0;
  // Writes `value` only over `expected`. Result: true when written (or replayed: see the
  // outcome); false and `current` set to what is there when it differs. `check` runs only
  // when the value matches.
  virtual rtdb::Result<bool> compareAndSet(const rtdb::Path& path, const rtdb::NodePtr& expected,
                                           rtdb::NodePtr value, const WriteCheck& check,
                                           const WriteOrigin& origin, rtdb::NodePtr& current,
                                           WriteDone done) = 0;
  virtual rtdb::Result<rtdb::ListenerId> listen(const rtdb::Path& path,
                                                const rtdb::QueryParams& params,
                                                rtdb::EventMask mask, rtdb::EventSink sink) = 0;
  virtual void unlisten(rtdb::ListenerId id) = 0;
  virtual double nowMs() = 0;
  virtual void flush() = 0;
};

class DataBackend {
 public:
  virtual ~DataBackend() = default;
  // The database called `name`, or null when this backend does not serve it.
  virtual std::shared_ptr<DataStore> find(const std::string& name) = 0;
  virtual std::vector<std::string> names() const = 0;
};

// Databases of this process, in the engine.
class EngineBackend : public DataBackend {
 public:
  // Opens every database of `names` (kept by the engine under <data folder>/rtdb/NAME.sqlite,
  // with the database settings); fails naming the first that cannot be opened.
  static rtdb::Result<std::shared_ptr<EngineBackend>> open(const std::vector<std::string>& names,
                                                           ReplayOptions replay = {});

  std::shared_ptr<DataStore> find(const std::string& name) override;
  std::vector<std::string> names() const override;

 private:
  std::vector<std::pair<std::string, std::shared_ptr<DataStore>>> stores_;
};

// One database in the engine (exposed for tests and benchmarks that build their own).
std::shared_ptr<DataStore> engineStore(std::shared_ptr<rtdb::Database> engine,
                                       ReplayOptions replay = {});

}  // namespace glimora::server
