// A database on a server (ws://HOST:PORT/NAME, wss://…) behind the same client API as an
// embedded one: the game's listeners attach to a local cache (an in-memory tree) that holds
// what the server sent for every listen, with this client's unacknowledged writes laid over
// it.
//
//   - A write changes the cache at once (listeners hear it in a later frame, as with an
//     embedded database) and goes to the server; its completion runs once the server
//     acknowledged it durable. A refused write reports the server's message, and the cache
//     goes back to what the server holds.
//   - A listener is attached to the cache once the server's first data for it is there, so it
//     never reports "nothing" for data it has not heard about yet.
//   - While the link is down, writes queue in order and go out when it reopens; listens are
//     restored. ".info/connected" holds true while the link is open, false otherwise.
//   - The id token of the signed-in player (auth service) is sent on every opening and
//     whenever it changes.
//
// Main thread only, except `waitIdle` and `sync`.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "rtdb/Database.h"

namespace glimora::cloud {

class RemoteClient;

class RemoteDatabase : public std::enable_shared_from_this<RemoteDatabase> {
 public:
  // Starts connecting to `address` (the settings "database_tls_ca_file" and
  // "database_max_value_bytes" are read here). Fails on a malformed address.
  static rtdb::Result<std::shared_ptr<RemoteDatabase>> open(const std::string& address);
  ~RemoteDatabase();

  struct Token {
    explicit Token() = default;
  };
  RemoteDatabase(Token, std::string address);

  const std::string& address() const { return address_; }
  // The local cache; listeners attach here.
  const std::shared_ptr<rtdb::Database>& cache() const { return cache_; }

  using Done = std::function<void(const rtdb::Status&)>;
  // Writes (absolute paths; null removes) as one request: a set when `update` is false (one
  // path), else an update of `base`. `raw`, when given, is what the server is sent instead of
  // the values (so server timestamps are the server's).
  void write(const char* op, const rtdb::Path& base,
             std::vector<std::pair<rtdb::Path, rtdb::NodePtr>> writes, bool update,
             const nlohmann::json* raw, Done done);
  // One-time read from the cache when a listen covers it, else from the server.
  void get(const rtdb::Path& path, const rtdb::QueryParams& params,
           std::function<void(rtdb::Result<rtdb::Snapshot>)> done);
  // Compare-and-set on the server. `done`: committed, or not and the value found there.
  void compareAndSet(const rtdb::Path& path, const rtdb::NodePtr& expected,
                     const rtdb::NodePtr& value,
                     std::function<void(rtdb::Result<bool>, const rtdb::NodePtr& current)> done);
  // Holds a server listen for `path`/`params` while the returned lease lives; `ready` runs in
  // a later frame once the cache has its data, `cancelled` if the server refuses it.
  std::shared_ptr<void> lease(const rtdb::Path& path, const rtdb::QueryParams& params,
                              std::function<void()> ready,
                              std::function<void(const std::string&)> cancelled);

  // Signs in with `token` from now on instead of the auth service's current user (an
  // operator's tool, a second player in a test).
  void useToken(std::string token);

  // Blocks until every request so far is answered (false on timeout).
  bool waitIdle(std::chrono::milliseconds timeout);
  // Blocks until a round trip through the server completes (see RemoteClient::sync).
  bool sync(std::chrono::milliseconds timeout);
  bool connected() const;
  // True when a listen keeps the cache at `path` current.
  bool knows(const rtdb::Path& path) const { return covered(path); }
  // Writes not yet acknowledged.
  std::size_t pendingWrites() const { return pending_.size(); }

  // The path of ".info/connected" in the cache.
  static rtdb::Path connectedPath();

 private:
  struct Listen;
  struct PendingWrite {
    std::uint64_t seq;
    std::vector<std::pair<rtdb::Path, rtdb::NodePtr>> writes;
  };

  void refreshToken();
  void applyToken(std::string token);
  // Asks the server to listen for the listen under `key` (again, after its token expired).
  void attach(const std::string& key);
  void onData(std::uint64_t remoteId, const nlohmann::json& msg);
  void onState(bool connected);
  void release(const std::string& key);
  // Sets the cache at `path` to the server's value with the pending writes laid over it.
  void refresh(const rtdb::Path& path);
  bool covered(const rtdb::Path& path) const;

  std::string address_;
  std::shared_ptr<rtdb::Database> cache_;
  std::unique_ptr<RemoteClient> client_;
  std::shared_ptr<std::atomic<double>> offsetMs_;
  rtdb::NodePtr server_;  // what the server sent, for everything listened to
  std::deque<PendingWrite> pending_;
  std::uint64_t nextSeq_ = 1;
  std::map<std::string, std::unique_ptr<Listen>> listens_;  // by path and query
  std::map<std::uint64_t, std::string> byRemote_;
  std::string token_;
  bool fixedToken_ = false;
  bool connected_ = false;
};

}  // namespace glimora::cloud
