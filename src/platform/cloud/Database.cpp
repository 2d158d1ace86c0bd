/*
 * Turns database addresses into handles and owns what lies behind them in one process-wide
 * registry guarded by a mutex. Embedded addresses resolve to a file whose engine is opened once
 * and shared; network addresses go to a RemoteDatabase, whose cache then serves as the handle's
 * engine. The registry holds the strong pointers while a handle holds only weak ones, so closeAll
 * can cut off handles the game still keeps. Code that waits on a disk or a server first copies or
 * swaps the pointers out under the lock, then waits with the mutex released.
 */
#include "platform/cloud/Database.h"

#include "platform/cloud/Auth.h"

#include <map>
#include <mutex>

#include "platform/cloud/DatabaseDelivery.h"
#include "platform/cloud/WsTransport.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Trace.h"
#include "rtdb/Key.h"

namespace glimora::cloud {
namespace {

constexpr const char* EMBEDDED = "embedded:";
constexpr std::int64_t DEFAULT_MAX_VALUE_BYTES = 16 * 1024 * 1024;

std::atomic<bool>& shuttingDown() {
  static std::atomic<bool> flag{false};
  return flag;
}

// Engines are keyed by file and remotes by address text. `handles` serves both kinds: the file
// path for an embedded database, the address converted to a path for a network one.
struct Registry {
  std::mutex mutex;
  std::map<std::filesystem::path, std::shared_ptr<rtdb::Database>> engines;
  std::map<std::filesystem::path, std::shared_ptr<Database>> handles;
  // Network databases: the shared one per address, and the further clients of `connect`.
  std::map<std::string, std::shared_ptr<RemoteDatabase>> remotes;
  std::vector<std::shared_ptr<RemoteDatabase>> connections;
  ~Registry() {
    // Completions of the last writes must not reach a main-thread queue being torn down.
    shuttingDown() = true;
    // The maps are emptied here by hand so that closing happens after the flag is up; a completion
    // raised while an engine or remote closes is then dropped by postToMainThread.
    handles.clear();
    remotes.clear();
    connections.clear();
    engines.clear();
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

// A clean slate (a new scenario run, a test) starts with no database open.
engine::StaticsReset closeDatabases{"cloud::Database", [] { Database::closeAll(); }};

// Maps "embedded:save-1" to <data folder>/rtdb/save-1.sqlite. An address shorter than the prefix
// is no problem, because substr clamps its length and the comparison simply fails.
rtdb::Result<std::filesystem::path> fileOf(const std::string& address) {
  std::string_view a = address;
  if (a.substr(0, std::string_view(EMBEDDED).size()) != EMBEDDED) {
    return rtdb::Error{"unsupported database address \"" + address +
                       "\" (expected embedded:NAME, ws://HOST:PORT/NAME or wss://HOST:PORT/NAME)"};
  }
  std::string_view name = a.substr(std::string_view(EMBEDDED).size());
  // The name becomes a file name, so the narrow character set also keeps separators and dots out
  // of it, and the file stays inside the rtdb folder. A bare "embedded:" leaves an empty name and
  // is refused here.
  if (name.empty() || name.size() > 100 ||
      name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") !=
          std::string_view::npos) {
    return rtdb::Error{"invalid database address \"" + address +
                       "\": the name takes 1 to 100 letters, digits, \"-\" or \"_\""};
  }
  return engine::dataDir() / "rtdb" / (std::string(name) + ".sqlite");
}

rtdb::Result<rtdb::Options> optionsFor(const std::string& address,
                                       const std::filesystem::path& file) {
  rtdb::Options o;
  o.file = file;
  o.name = address;
  // Settings getters may throw on a bad value; the catch below turns that into an error result, so
  // the callers have a single way of failing.
  try {
    std::int64_t max =
        engine::Settings::getInt("database_max_value_bytes", DEFAULT_MAX_VALUE_BYTES);
    // Must come before the cast to size_t, where a negative number would wrap round to an enormous
    // limit.
    if (max <= 0) {
      return rtdb::Error{"settings: 'database_max_value_bytes' must be positive, not " +
                         std::to_string(max)};
    }
    o.maxValueBytes = static_cast<std::size_t>(max);
    if (auto decl = engine::Settings::getJson("database_indexes")) {
      auto indexes = rtdb::parseIndexes(*decl);
      if (!indexes) return rtdb::Error{"settings: 'database_indexes': " + indexes.message()};
      o.indexes = std::move(*indexes);
    }
  } catch (const std::exception& e) {
    return rtdb::Error{e.what()};
  }
  return o;
}

}  // namespace

void postToMainThread(std::function<void()> fn) {
  // Checked at posting time, before the queue is touched at all.
  if (shuttingDown()) return;
  engine::MainThread::post(std::move(fn));
}

std::string Database::defaultAddress() {
  try {
    return engine::Settings::getString("database_url", "embedded:default");
  } catch (const std::exception&) {
    return "embedded:default";
  }
}

rtdb::Result<std::shared_ptr<rtdb::Database>> Database::openEngine(const std::string& address) {
  if (WsAddress::looksLike(address)) {
    return rtdb::Error{"database " + address + " is on a server; it has no engine in this process"};
  }
  auto file = fileOf(address);
  if (!file) return file.error();
  auto& r = registry();
  // Held across the lookup, the open and the insert, so one file never gets two engines from here.
  // The mutex is not recursive, so no caller may hold it when calling this.
  std::lock_guard lock(r.mutex);
  if (auto it = r.engines.find(*file); it != r.engines.end()) return it->second;
  auto options = optionsFor(address, *file);
  if (!options) return options.error();
  auto db = rtdb::Database::open(std::move(*options));
  if (!db) return rtdb::Error{"database " + address + ": " + db.message()};
  r.engines.emplace(*file, *db);
  return *db;
}

namespace {

// Builds a handle on a server database. With `shared` it reuses or registers the one handle of the
// address; without it each call opens a further client. Either way the registry must store the
// remote, since the handle refers to it weakly and would otherwise lose it on return.
rtdb::Result<std::shared_ptr<Database>> remoteHandle(const std::string& address, bool shared) {
  auto& r = registry();
  if (shared) {
    std::lock_guard lock(r.mutex);
    if (auto it = r.handles.find(address); it != r.handles.end()) return it->second;
  }
  auto remote = RemoteDatabase::open(address);
  if (!remote) return remote.error();
  auto handle = std::make_shared<Database>(Database::Token{}, address, (*remote)->cache(), *remote);
  std::lock_guard lock(r.mutex);
  if (shared) {
    r.remotes[address] = *remote;
    // emplace leaves an existing entry alone and returns it, so the result is whichever handle the
    // registry holds.
    return r.handles.emplace(address, handle).first->second;
  }
  r.connections.push_back(*remote);
  return handle;
}

}  // namespace

rtdb::Result<std::shared_ptr<Database>> Database::getInstance(const std::string& address) {
  if (WsAddress::looksLike(address)) return remoteHandle(address, true);
  auto file = fileOf(address);
  if (!file) return file.error();
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.handles.find(*file); it != r.handles.end()) return it->second;
  }
  auto engine = openEngine(address);
  if (!engine) return engine.error();
  auto handle = std::make_shared<Database>(Token{}, address, *engine);
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.handles.emplace(*file, handle).first->second;
}

rtdb::Result<std::shared_ptr<Database>> Database::getDefaultInstance() {
  return getInstance(defaultAddress());
}

rtdb::Result<std::shared_ptr<Database>> Database::connect(const std::string& address) {
  if (WsAddress::looksLike(address)) return remoteHandle(address, false);
  auto engine = openEngine(address);
  if (!engine) return engine.error();
  // The new handle is not registered, so it differs from the one getInstance returns, yet it
  // shares the engine the registry keeps for that file.
  return std::make_shared<Database>(Token{}, address, *engine);
}

// Applies the write straight to the engine, without a handle or callbacks, and returns the outcome
// at once. A network address fails in openEngine.
rtdb::Status Database::writeAsOtherClient(const std::string& address, std::string_view path,
                                          const nlohmann::json& value) {
  auto engine = openEngine(address);
  if (!engine) return engine.error();
  auto p = rtdb::Path::parse(path);
  if (!p) return p.error();
  auto node = rtdb::fromJson(value, *p, (*engine)->nowMs());
  if (!node) return node.error();
  if (rtdb::Status s = (*engine)->set(*p, *node); !s) return s;
  // Traced only after the engine accepted the write, and from the converted node rather than from
  // the input.
  traceWrite("set", address, *p, rtdb::toJson(*node));
  return rtdb::Status::ok();
}

rtdb::Result<nlohmann::json> Database::readNow(const std::string& address, std::string_view path) {
  auto engine = openEngine(address);
  if (!engine) return engine.error();
  auto p = rtdb::Path::parse(path);
  if (!p) return p.error();
  return rtdb::toJson((*engine)->get(*p));
}

void Database::closeAll() {
  std::map<std::filesystem::path, std::shared_ptr<rtdb::Database>> engines;
  std::map<std::string, std::shared_ptr<RemoteDatabase>> remotes;
  std::vector<std::shared_ptr<RemoteDatabase>> connections;
  {
    // Everything is moved out under the lock, and the waiting and closing below run without it.
    // With the handles gone too, the next getInstance opens afresh.
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    engines.swap(r.engines);
    remotes.swap(r.remotes);
    connections.swap(r.connections);
    r.handles.clear();
  }
  // Writes still on their way get a last chance to be acknowledged.
  for (auto& [address, remote] : remotes) {
    // A remote that is not connected is skipped, since no acknowledgement could arrive and the
    // wait would only use up its two seconds.
    if (remote->connected()) remote->waitIdle(std::chrono::seconds(2));
  }
  for (auto& remote : connections) {
    if (remote->connected()) remote->waitIdle(std::chrono::seconds(2));
  }
  remotes.clear();
  connections.clear();
  // Destroying an engine commits what is queued before it closes the file.
  engines.clear();
}

namespace {

// Copies the strong pointers, so callers can wait on each remote without the lock and a remote
// stays alive while they do.
std::vector<std::shared_ptr<RemoteDatabase>> remoteDatabases() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<std::shared_ptr<RemoteDatabase>> out = r.connections;
  for (auto& [address, remote] : r.remotes)
    out.push_back(remote);
  return out;
}

}  // namespace

bool Database::isValidKey(std::string_view key) {
  return rtdb::validateKey(key).isOk();
}

void Database::flushAll() {
  std::vector<std::shared_ptr<rtdb::Database>> engines;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto& [file, engine] : r.engines)
      engines.push_back(engine);
  }
  for (auto& engine : engines)
    engine->flush();
  // A write made in one frame is acknowledged by the server before the next, as on disk.
  for (auto& remote : remoteDatabases()) {
    if (remote->connected()) remote->waitIdle(std::chrono::seconds(5));
  }
}

bool Database::waitForServers(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Sign-ins go to the server too.
  bool ok = Auth::defaultInstance().waitIdle(timeout);
  for (auto& remote : remoteDatabases()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Past the deadline each remaining remote is still asked, with a token 1 ms, so one that is
    // already idle can pass. A failure does not end the loop either.
    if (left.count() < 1) left = std::chrono::milliseconds(1);
    if (!remote->waitIdle(left) || !remote->sync(left)) ok = false;
  }
  return ok;
}

DatabaseReference Database::getReference(std::string_view path) {
  // Matched before parsing and only in these two spellings; an embedded database treats the same
  // text as an ordinary path.
  if (isRemote_ && (path == ".info/connected" || path == "/.info/connected")) {
    return DatabaseReference(shared_from_this(), RemoteDatabase::connectedPath());
  }
  auto p = rtdb::Path::parse(path);
  // The error travels inside the reference, which points at the root path but fails its operations
  // with this message.
  if (!p) return DatabaseReference(shared_from_this(), rtdb::Path(), p.message());
  return DatabaseReference(shared_from_this(), std::move(*p));
}

void traceWrite(const char* op, const std::string& address, const rtdb::Path& path,
                const nlohmann::json& value) {
  // Returns before the event's JSON, with its copy of the value, is built.
  if (!engine::Trace::active()) return;
  engine::Trace::emit("db",
                      {{"op", op}, {"db", address}, {"path", path.toString()}, {"value", value}});
}

}  // namespace glimora::cloud
