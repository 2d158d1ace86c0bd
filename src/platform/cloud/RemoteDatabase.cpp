/*
 * Presents a database on a server as a local one. `server_` holds what the server sent, and
 * `cache_` shows it with this app's unanswered writes laid on top; refresh works out a path of the
 * cache from the two. A write changes the cache first and then goes out, while data and replies
 * come in on the link's thread and are posted to the main thread before they touch `listens_`,
 * `byRemote_` or `pending_`. Posted work holds the database weakly, so it finds out when the
 * database is gone.
 */
#include "platform/cloud/RemoteDatabase.h"

#include <atomic>
#include <chrono>

#include "platform/cloud/Auth.h"
#include "platform/cloud/DatabaseDelivery.h"
#include "platform/cloud/RemoteClient.h"
#include "platform/engine/Log.h"
#include "platform/engine/Settings.h"
#include "rtdb/QueryJson.h"

namespace glimora::cloud {
namespace {

constexpr std::int64_t DEFAULT_MAX_VALUE_BYTES = 16 * 1024 * 1024;
constexpr std::int64_t TOKEN_RENEWAL_SECONDS = 30;

// Leases with the same path and the same query get the same key, and so share one listen on the
// server.
std::string listenKey(const rtdb::Path& path, const rtdb::QueryParams& params) {
  return path.toString() + "|" + rtdb::queryToJson(params).dump();
}

double wallMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The message of a refused reply.
std::string replyError(const nlohmann::json& reply) {
  // A message "no access" with code "denied" reads "no access (denied)". The code "disconnected"
  // is left off.
  std::string message = reply.value("message", std::string("the server refused the request"));
  std::string code = reply.value("code", std::string());
  return code.empty() || code == "disconnected" ? message : message + " (" + code + ")";
}

// What lease hands out behind a shared_ptr<void>: when the last copy goes, the destructor gives
// the lease back.
struct LeaseHandle {
  std::weak_ptr<RemoteDatabase> db;
  std::string key;
  std::function<void(const std::string&)> release;
  ~LeaseHandle() {
    if (release) release(key);
  }
};

}  // namespace

struct RemoteDatabase::Listen {
  rtdb::Path path;
  rtdb::QueryParams params;
  // True when `params` is not the default; the listen then holds only part of the children at
  // `path`.
  bool query = false;
  std::uint64_t remoteId = 0;
  // Leases sharing this listen; release detaches it when the count reaches zero.
  int refs = 0;
  // Set by the first usable data, even if that data says there is nothing at the path.
  bool ready = false;
  // The ready and cancelled callbacks of leases made before the first data. One of each pair is
  // called at most, as the list is moved out before it is run.
  std::vector<std::pair<std::function<void()>, std::function<void(const std::string&)>>> waiting;
  // For a query, the child keys of its last whole value, used to find the children that have since
  // left.
  std::vector<std::string> window;
};

rtdb::Path RemoteDatabase::connectedPath() {
  return rtdb::Path().child(std::string(".info")).child(std::string("connected"));
}

RemoteDatabase::RemoteDatabase(Token, std::string address)
    : address_(std::move(address)), offsetMs_(std::make_shared<std::atomic<double>>(0)) {}

RemoteDatabase::~RemoteDatabase() {
  client_.reset();  // joins the link's thread
}

rtdb::Result<std::shared_ptr<RemoteDatabase>> RemoteDatabase::open(const std::string& address) {
  auto parsed = WsAddress::parse(address);
  if (!parsed) return parsed.error();
  WsTransport::Options topts;
  rtdb::Options copts;
  copts.name = address;
  // The settings may throw on a bad value; the caller gets that as an Error like the other
  // failures here.
  try {
    topts.caFile = engine::Settings::getString("database_tls_ca_file", "");
    std::int64_t max =
        engine::Settings::getInt("database_max_value_bytes", DEFAULT_MAX_VALUE_BYTES);
    if (max <= 0) {
      return rtdb::Error{"settings: 'database_max_value_bytes' must be positive, not " +
                         std::to_string(max)};
    }
    // With the default of 16 MiB both arguments of the max below come to 64 MiB. A limit of 32 MiB
    // raises the message cap to 128 MiB, and a smaller limit leaves it at 64.
    copts.maxValueBytes = static_cast<std::size_t>(max);
    // A message carries a value and its envelope; a listen may carry a whole window.
    topts.maxMessageBytes = std::max<std::size_t>(copts.maxValueBytes * 4, 64 * 1024 * 1024);
  } catch (const std::exception& e) {
    return rtdb::Error{e.what()};
  }
  auto db = std::make_shared<RemoteDatabase>(Token{}, address);
  auto offset = db->offsetMs_;
  // The offset is read at each call, so a correction stored by onState counts at once. The clock
  // shares ownership of it and so does not depend on the RemoteDatabase staying alive.
  copts.clock = [offset] { return static_cast<std::int64_t>(wallMs() + offset->load()); };
  auto cache = rtdb::Database::open(std::move(copts));
  if (!cache) return cache.error();
  db->cache_ = *cache;
  // Set before there is a client, so readers find false and not a missing value until the link
  // first opens.
  db->cache_->set(connectedPath(), rtdb::Node::makeBool(false));
  // The database owns the client and the client owns these handlers, so a strong pointer in them
  // would keep the database alive for good.
  std::weak_ptr<RemoteDatabase> weak = db;
  RemoteClient::Handlers h;
  h.onData = [weak](std::uint64_t id, const nlohmann::json& msg) {
    // `msg` is copied into the posted work, since the reference lasts only for the handler's call.
    postToMainThread([weak, id, msg] {
      if (auto self = weak.lock()) self->onData(id, msg);
    });
  };
  h.onState = [weak, offset](bool connected) {
    postToMainThread([weak, connected] {
      if (auto self = weak.lock()) self->onState(connected);
    });
  };
  h.onServerError = [address](const std::string& code, const std::string& message) {
    postToMainThread([address, code, message] {
      engine::Log::line("database " + address + ": the server closed the connection: " + code +
                        ": " + message);
    });
  };
  db->client_ = std::make_unique<RemoteClient>(std::move(*parsed), std::move(h), std::move(topts));
  db->refreshToken();
  return db;
}

void RemoteDatabase::useToken(std::string token) {
  // From here on refreshToken does nothing, so the signed-in user's token cannot replace this one.
  fixedToken_ = true;
  token_.clear();
  applyToken(std::move(token));
}

void RemoteDatabase::refreshToken() {
  if (fixedToken_) return;
  std::string token;
  try {
    // Valid by the server's clock, whatever the device's says.
    // Renewed a while before it runs out, so the listens it holds are not ended for it.
    token = Auth::defaultInstance().idTokenAt(
        static_cast<std::int64_t>((wallMs() + offsetMs_->load()) / 1000), TOKEN_RENEWAL_SECONDS);
  } catch (const std::exception&) {
    // An empty token is ignored by applyToken, so failing to get a new one leaves the previous one
    // in use.
    token.clear();
  }
  applyToken(std::move(token));
}

void RemoteDatabase::applyToken(std::string token) {
  // refreshToken runs before every write, get, compare-and-set and lease, so an unchanged token
  // has to cost nothing here.
  if (token == token_ || token.empty()) return;
  token_ = token;
  std::string address = address_;
  client_->setToken(token, [address](const nlohmann::json& reply) {
    if (reply.value("ok", false)) return;
    // The reply arrives on the link's thread; the logging is posted to the main thread and needs
    // only the address, not the database.
    postToMainThread([address, message = replyError(reply)] {
      engine::Log::line("database " + address + ": sign-in refused: " + message);
    });
  });
}

void RemoteDatabase::onState(bool connected) {
  connected_ = connected;
  if (connected) offsetMs_->store(client_->serverOffsetMs());
  cache_->set(connectedPath(), rtdb::Node::makeBool(connected));
}

bool RemoteDatabase::connected() const {
  // Asks the link itself, so it can be ahead of `connected_` and the cached flag, which change
  // when the posted onState runs.
  return client_->connected();
}

bool RemoteDatabase::waitIdle(std::chrono::milliseconds timeout) {
  return client_->waitIdle(timeout);
}

bool RemoteDatabase::sync(std::chrono::milliseconds timeout) {
  return client_->sync(timeout);
}

bool RemoteDatabase::covered(const rtdb::Path& path) const {
  for (const auto& [key, l] : listens_) {
    // Only a listen without a query counts, since a query's window says nothing about the children
    // outside it. It must also have had its first data.
    if (l->ready && !l->query && l->path.contains(path)) return true;
  }
  return false;
}

void RemoteDatabase::refresh(const rtdb::Path& path) {
  rtdb::NodePtr v = rtdb::lookup(server_, path);
  // Pending writes are laid on in the order they were made, so the latest wins. With {b: 1, c: 2}
  // from the server at a and a pending 5 at a/b, refreshing a gives {b: 5, c: 2}. With a pending
  // {b: 7} at a, refreshing a/b gives 7.
  for (const auto& p : pending_) {
    for (const auto& [w, node] : p.writes) {
      if (path.contains(w)) {
        v = rtdb::replaced(v, w.suffix(path.size()), node);
      } else if (w.contains(path)) {
        v = rtdb::lookup(node, path.suffix(w.size()));
      }
    }
  }
  rtdb::Status s = cache_->set(path, v);
  if (!s) engine::Log::line("database " + address_ + ": cache: " + s.message());
  // Setting the root replaces the whole cache, the connection flag included, so the flag is put
  // back.
  if (path.isRoot()) cache_->set(connectedPath(), rtdb::Node::makeBool(connected_));
}

void RemoteDatabase::write(const char* op, const rtdb::Path& base,
                           std::vector<std::pair<rtdb::Path, rtdb::NodePtr>> writes, bool update,
                           const nlohmann::json* raw, Done done) {
  refreshToken();
  nlohmann::json msg;
  rtdb::Status applied;
  if (update) {
    std::vector<std::pair<rtdb::Path, rtdb::NodePtr>> rel;
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [w, node] : writes) {
      // The server gets the keys relative to `base`: a write at a/b/c under base a is named by
      // b/c.
      rtdb::Path r = w.suffix(base.size());
      values[r.toString()] = rtdb::toExportJson(node);
      rel.emplace_back(std::move(r), node);
    }
    applied = cache_->update(base, std::move(rel));
    msg = {{"op", "update"}, {"path", base.toString()}, {"values", raw ? *raw : values}};
  } else {
    // Other than for an update only the first write is used, so `writes` must not be empty.
    const auto& [w, node] = writes.front();
    applied = cache_->set(w, node);
    msg = {{"op", op}, {"path", w.toString()}};
    // When the caller passes `raw`, that JSON goes to the server in place of the node's export. A
    // removal carries no value.
    if (std::string(op) != "remove") msg["value"] = raw ? *raw : rtdb::toExportJson(node);
  }
  if (!applied) {
    // A write the cache refuses is never sent. Its error is posted, so `done` does not run inside
    // this call.
    postToMainThread([done, applied] { done(applied); });
    return;
  }
  std::uint64_t seq = nextSeq_++;
  // Recorded before the request goes out, so data arriving from now on is shown with this write
  // over it until the reply comes.
  pending_.push_back({seq, std::move(writes)});
  std::weak_ptr<RemoteDatabase> weak = weak_from_this();
  std::string address = address_;
  client_->request(std::move(msg), [weak, seq, done, address](const nlohmann::json& reply) {
    postToMainThread([weak, seq, done, reply, address] {
      auto self = weak.lock();
      // The caller still gets its completion when the database went away first.
      if (!self) return done(rtdb::Error{"database " + address + " is closed"});
      std::vector<rtdb::Path> touched;
      for (auto it = self->pending_.begin(); it != self->pending_.end(); ++it) {
        if (it->seq != seq) continue;
        for (const auto& [w, node] : it->writes)
          touched.push_back(w);
        // Taken out before the refreshes below, which would otherwise lay this same write over the
        // server's data again. On success only covered paths are refreshed: elsewhere `server_` is
        // not kept up to date, and refreshing from it could undo the value just written.
        self->pending_.erase(it);
        break;
      }
      // Completions follow the listener events of the data that came before them, which
      // reach the main thread one hop later (through the cache).
      if (reply.value("ok", false)) {
        // Data the server sent while this write was pending is now shown as it is, without
        // the write laid over it (it is in that data already).
        for (const auto& w : touched) {
          if (self->covered(w)) self->refresh(w);
        }
        return postToMainThread([done] { done(rtdb::Status::ok()); });
      }
      // Refused: what the cache shows goes back to what the server holds.
      for (const auto& w : touched)
        self->refresh(w);
      postToMainThread([done, error = replyError(reply)] { done(rtdb::Error{error}); });
    });
  });
}

void RemoteDatabase::get(const rtdb::Path& path, const rtdb::QueryParams& params,
                         std::function<void(rtdb::Result<rtdb::Snapshot>)> done) {
  refreshToken();
  // A covered path is answered from the cache without a round trip, and the answer includes writes
  // still pending.
  if (covered(path)) {
    auto snap = cache_->snapshot(path, params);
    postToMainThread([done, snap] { done(snap); });
    return;
  }
  nlohmann::json msg = {{"op", "get"}, {"path", path.toString()}};
  if (!params.isDefault()) msg["query"] = rtdb::queryToJson(params);
  client_->request(std::move(msg), [path, params, done](const nlohmann::json& reply) {
    // Starts as the error and is replaced only by an ok reply. A reply without a "value" is read
    // as null, meaning no data.
    rtdb::Result<rtdb::Snapshot> out = rtdb::Error{replyError(reply)};
    if (reply.value("ok", false)) {
      auto node =
          rtdb::fromJson(reply.contains("value") ? reply["value"] : nlohmann::json(), path, 0);
      if (!node) {
        out = rtdb::Error{"the server sent a malformed value: " + node.message()};
      } else if (params.isDefault()) {
        out = rtdb::Snapshot{std::string(path.back()), *node, nullptr};
      } else {
        // The node does not carry the query's order, so the keys go beside it in the order
        // scanQuery yields them.
        auto order = std::make_shared<std::vector<std::string>>();
        for (const auto& c : rtdb::scanQuery(*node, params))
          order->push_back(c.key);
        out = rtdb::Snapshot{std::string(path.back()), *node, order};
      }
    }
    // Two hops, behind the listener events of data that arrived before the reply.
    postToMainThread([done, out] { postToMainThread([done, out] { done(out); }); });
  });
}

void RemoteDatabase::compareAndSet(
    const rtdb::Path& path, const rtdb::NodePtr& expected, const rtdb::NodePtr& value,
    std::function<void(rtdb::Result<bool>, const rtdb::NodePtr& current)> done) {
  refreshToken();
  nlohmann::json msg = {{"op", "cas"},
                        {"path", path.toString()},
                        {"expected", rtdb::toExportJson(expected)},
                        {"value", rtdb::toExportJson(value)}};
  // Neither the cache nor `pending_` is touched: the new value shows up when a listen delivers it.
  // An ok reply with "committed" false is a result of false and not an error, and `current` stays
  // null when it is absent or malformed.
  client_->request(std::move(msg), [path, done](const nlohmann::json& reply) {
    rtdb::Result<bool> committed = rtdb::Error{replyError(reply)};
    rtdb::NodePtr current;
    if (reply.value("ok", false)) {
      committed = reply.value("committed", false);
      if (reply.contains("current")) {
        auto node = rtdb::fromJson(reply["current"], path, 0);
        if (node) current = *node;
      }
    }
    postToMainThread([done, committed, current] {
      // Two hops, for the same reason as in get.
      postToMainThread([done, committed, current] { done(committed, current); });
    });
  });
}

std::shared_ptr<void> RemoteDatabase::lease(const rtdb::Path& path, const rtdb::QueryParams& params,
                                            std::function<void()> ready,
                                            std::function<void(const std::string&)> cancelled) {
  refreshToken();
  std::string key = listenKey(path, params);
  auto& slot = listens_[key];
  if (!slot) {
    slot = std::make_unique<Listen>();
    slot->path = path;
    slot->params = params;
    slot->query = !params.isDefault();
    // attach reads the path and query from the entry, so they are filled in first.
    attach(key);
  }
  ++slot->refs;
  if (slot->ready) {
    // Posted, so `ready` does not run before the caller has its handle.
    postToMainThread(std::move(ready));
  } else {
    slot->waiting.emplace_back(std::move(ready), std::move(cancelled));
  }
  auto handle = std::make_shared<LeaseHandle>();
  std::weak_ptr<RemoteDatabase> weak = weak_from_this();
  handle->key = key;
  // The handle may outlive the database; giving it back then does nothing.
  handle->release = [weak](const std::string& k) {
    if (auto self = weak.lock()) self->release(k);
  };
  return handle;
}

void RemoteDatabase::attach(const std::string& key) {
  Listen& l = *listens_.at(key);
  std::weak_ptr<RemoteDatabase> weak = weak_from_this();
  nlohmann::json query = l.query ? rtdb::queryToJson(l.params) : nlohmann::json();
  const std::uint64_t remoteId =
      client_->listen(l.path.toString(), query, [weak, key](const nlohmann::json& reply) {
        // After a disconnect the client attaches the listen again at the next opening, so the
        // entry has to stay.
        if (reply.value("ok", false) || reply.value("code", "") == "disconnected") return;
        postToMainThread([weak, key, message = replyError(reply)] {
          auto self = weak.lock();
          if (!self) return;
          // Looked up again by key, because the last lease may have been given back before this
          // ran.
          auto it = self->listens_.find(key);
          if (it == self->listens_.end()) return;
          // The callbacks are moved out and the entry erased before they run, so a callback that
          // leases the same path again starts a new listen and does not join the refused one.
          auto waiting = std::move(it->second->waiting);
          self->client_->unlisten(it->second->remoteId);
          self->byRemote_.erase(it->second->remoteId);
          self->listens_.erase(it);
          for (auto& [r, c] : waiting) {
            if (c) c(message);
          }
        });
      });
  l.remoteId = remoteId;
  // onData finds the listen through this entry and drops data for an id that is not here.
  byRemote_[remoteId] = key;
}

void RemoteDatabase::release(const std::string& key) {
  auto it = listens_.find(key);
  // The entry is already gone when the server refused or ended the listen, so a handle given back
  // later has nothing to do.
  if (it == listens_.end()) return;
  if (--it->second->refs > 0) return;
  // Only the listening stops; what was received stays in `server_` and the cache.
  client_->unlisten(it->second->remoteId);
  byRemote_.erase(it->second->remoteId);
  listens_.erase(it);
}

void RemoteDatabase::onData(std::uint64_t remoteId, const nlohmann::json& msg) {
  auto k = byRemote_.find(remoteId);
  // Data posted before its listen was released or attached again under a new id is dropped here.
  if (k == byRemote_.end()) return;
  Listen& l = *listens_.at(k->second);
  // Two kinds of nothing are kept apart: nullopt is a malformed value, to be skipped, while a null
  // node is a valid "no data" that clears the path.
  auto decode = [&](const nlohmann::json& v, const rtdb::Path& at) -> std::optional<rtdb::NodePtr> {
    auto node = rtdb::fromJson(v, at, 0);
    if (!node) {
      engine::Log::line("database " + address_ + ": the server sent a malformed value at \"" +
                        at.toString() + "\": " + node.message());
      return std::nullopt;
    }
    return *node;
  };
  const std::string ev = msg.value("ev", "");
  if (ev == "cancel" && msg.value("code", "") == "unauthenticated" && !fixedToken_) {
    // The token ran out before it was renewed: sign in again and listen again, silently; the
    // server's data comes afresh and replaces what is cached.
    engine::Log::line("database " + address_ + ": the session token expired; listening at \"" +
                      l.path.toString() + "\" again");
    // Copied because erasing `k` destroys the text. The entry in `listens_` keeps its leases and
    // waiting callbacks, and attach only gives it a new remote id.
    std::string key = k->second;
    byRemote_.erase(k);
    refreshToken();
    attach(key);
    return;
  }
  if (ev == "cancel") {
    // The server stopped it (the sign-in changed and may not read it): what is cached stays,
    // no more changes come; a lease still waiting for its first data is cancelled.
    std::string message = replyError(msg);
    engine::Log::line("database " + address_ + ": listening at \"" + l.path.toString() +
                      "\" ended: " + message);
    // `l` dies with its entry, so the callbacks are moved out first. `k` is erased after that, as
    // it holds the key being looked up.
    auto waiting = std::move(l.waiting);
    listens_.erase(k->second);
    byRemote_.erase(k);
    for (auto& [r, c] : waiting) {
      if (c) c(message);
    }
    return;
  }
  if (ev == "merge" && msg.contains("children") && msg["children"].is_object()) {
    for (auto& [key, value] : msg["children"].items()) {
      // A child with an invalid key or beyond the depth limit is skipped, and the rest of the
      // merge still applies.
      if (!rtdb::validateKey(key) || l.path.size() >= rtdb::MAX_DEPTH) continue;
      rtdb::Path at = l.path.child(key);
      auto node = decode(value, at);
      if (!node) continue;
      // `server_` changes first because refresh reads from it.
      server_ = rtdb::replaced(server_, at, *node);
      refresh(at);
    }
  } else if (ev == "data") {
    auto node = decode(msg.contains("value") ? msg["value"] : nlohmann::json(), l.path);
    if (!node) return;
    // A query's value that is not an object has no children to compare, so it replaces the whole
    // path as for a plain listen.
    if (!l.query || (*node && !(*node)->isObject())) {
      server_ = rtdb::replaced(server_, l.path, *node);
      refresh(l.path);
    } else {
      // A query's window: children that left it go, the rest take their new values.
      std::vector<std::string> keys;
      if (*node) {
        for (const auto& [key, child] : (*node)->children())
          keys.push_back(key);
      }
      // With a window of a and b and new data holding b and c, a is removed and b and c are set.
      // The path is not replaced as a whole, because other listens may have filled in children
      // outside this window.
      for (const auto& old : l.window) {
        if (std::find(keys.begin(), keys.end(), old) != keys.end()) continue;
        rtdb::Path at = l.path.child(old);
        server_ = rtdb::replaced(server_, at, nullptr);
        refresh(at);
      }
      if (*node) {
        for (const auto& [key, child] : (*node)->children()) {
          rtdb::Path at = l.path.child(key);
          server_ = rtdb::replaced(server_, at, child);
          refresh(at);
        }
      }
      l.window = std::move(keys);
    }
  } else {
    return;
  }
  // Reached after the cache is updated, so the ready callbacks find the data there. An unknown
  // event or a malformed whole value returns earlier and leaves the leases waiting.
  if (!l.ready) {
    l.ready = true;
    auto waiting = std::move(l.waiting);
    for (auto& [ready, c] : waiting) {
      if (ready) ready();
    }
  }
}

}  // namespace glimora::cloud
