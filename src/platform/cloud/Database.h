// Database: the game's handle on a realtime database, found by address.
//
// Addresses: "embedded:NAME" is a database inside this process, kept in
// <data folder>/rtdb/NAME.sqlite (NAME: letters, digits, "-" and "_"); "ws://HOST:PORT/NAME"
// and "wss://HOST[:PORT]/NAME" are databases on a glimora-db server (RemoteDatabase), with
// the same API and delivery, signed in as the auth service's current user. The default address is
// the "database_url" setting. Other settings: "database_max_value_bytes" (largest value one
// write may carry) and "database_indexes" ({"path/$wildcard": "child key" or [keys]}).
//
// The same address gives the same handle; `connect` gives a further handle on the same data,
// as a second player's device would have. Everything a handle delivers runs on the main thread
// (engine::MainThread), in a later frame than the call.
//
// Main thread only (settings are read here), except `closeAll` at exit.
#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/cloud/DatabaseReference.h"
#include "platform/cloud/RemoteDatabase.h"
#include "rtdb/Database.h"
#include "rtdb/Status.h"

namespace glimora::cloud {

class Database : public std::enable_shared_from_this<Database> {
 public:
  static rtdb::Result<std::shared_ptr<Database>> getInstance(const std::string& address);
  // The database of the "database_url" setting (default "embedded:default").
  static rtdb::Result<std::shared_ptr<Database>> getDefaultInstance();
  // A further client of the database at `address`, sharing its data and events.
  static rtdb::Result<std::shared_ptr<Database>> connect(const std::string& address);
  // The engine behind an embedded address, opened on first use (for tools that work on the
  // tree directly, like the `glimora db` command). Network addresses have none here.
  static rtdb::Result<std::shared_ptr<rtdb::Database>> openEngine(const std::string& address);
  static std::string defaultAddress();

  // Writes `value` at `path` as another client of that database would: this process's
  // listeners see it like any other change. Traced like every write.
  static rtdb::Status writeAsOtherClient(const std::string& address, std::string_view path,
                                         const nlohmann::json& value);
  // True when `key` can name one child in a database path (what other players send is checked
  // with this before it is used in a path).
  static bool isValidKey(std::string_view key);

  // The value at `path` right now (null when absent).
  static rtdb::Result<nlohmann::json> readNow(const std::string& address, std::string_view path);

  // Blocks until every write made so far is durable and its completion has been handed to the
  // main-thread queue. The headless host calls it before each frame, so a write made in one
  // frame is acknowledged in the next whatever the disk's speed, and runs repeat exactly.
  static void flushAll();
  // Blocks (up to `timeout`) until every network database has its writes acknowledged and has
  // taken in everything its server sent so far; false when one did not in time.
  static bool waitForServers(std::chrono::milliseconds timeout);

  // Makes every write durable and closes every database (tests, restarts, a new data folder).
  // Handles and references still held fail their operations afterwards.
  static void closeAll();

  DatabaseReference getReference(std::string_view path = {});
  DatabaseReference rootReference() { return getReference(); }
  const std::string& address() const { return address_; }
  // Null after closeAll.
  std::shared_ptr<rtdb::Database> engine() const { return engine_.lock(); }

  struct Token {
    explicit Token() = default;
  };
  Database(Token, std::string address, std::weak_ptr<rtdb::Database> engine,
           std::weak_ptr<RemoteDatabase> remote = {})
      : address_(std::move(address)), engine_(std::move(engine)), remote_(std::move(remote)) {}
  // The server side of a network database; null for an embedded one (or after closeAll).
  std::shared_ptr<RemoteDatabase> remote() const { return remote_.lock(); }
  bool isRemote() const { return isRemote_; }

 private:
  std::string address_;
  std::weak_ptr<rtdb::Database> engine_;
  std::weak_ptr<RemoteDatabase> remote_;
  bool isRemote_ = !remote_.expired();
};

// Emits the trace event of a write.
void traceWrite(const char* op, const std::string& address, const rtdb::Path& path,
                const nlohmann::json& value);

}  // namespace glimora::cloud
