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
// Thread safety: every method may be called from any thread. Sinks run while the store is
// locked and must only hand their events over; completions run on the store's writer thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtdb/Database.h"

namespace glimora::server {

// Decides whether a write may be made, given the tree as it is just before it.
using WriteCheck = std::function<rtdb::Status(const rtdb::NodePtr& root)>;

class DataStore {
 public:
  virtual ~DataStore() = default;

  virtual rtdb::Result<rtdb::Snapshot> snapshot(const rtdb::Path& path,
                                                const rtdb::QueryParams& params) = 0;
  virtual rtdb::NodePtr root() = 0;
  // Sets each of `values` (relative to `base`) at once; `check` sees the tree before.
  virtual rtdb::Status update(const rtdb::Path& base,
                              std::vector<std::pair<rtdb::Path, rtdb::NodePtr>> values,
                              const WriteCheck& check, rtdb::Completion done) = 0;
  virtual rtdb::Status set(const rtdb::Path& path, rtdb::NodePtr value, const WriteCheck& check,
                           rtdb::Completion done) = 0;
  // Writes `value` only over `expected`. Result: true when written; false and `current` set
  // to what is there when it differs. `check` runs only when the value matches.
  virtual rtdb::Result<bool> compareAndSet(const rtdb::Path& path, const rtdb::NodePtr& expected,
                                           rtdb::NodePtr value, const WriteCheck& check,
                                           rtdb::NodePtr& current, rtdb::Completion done) = 0;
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
  static rtdb::Result<std::shared_ptr<EngineBackend>> open(const std::vector<std::string>& names);

  std::shared_ptr<DataStore> find(const std::string& name) override;
  std::vector<std::string> names() const override;

 private:
  std::vector<std::pair<std::string, std::shared_ptr<DataStore>>> stores_;
};

// One database in the engine (exposed for tests and benchmarks that build their own).
std::shared_ptr<DataStore> engineStore(std::shared_ptr<rtdb::Database> engine);

}  // namespace glimora::server
