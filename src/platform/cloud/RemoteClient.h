// The protocol side of a connection to a database server (docs/protocol.md), over a
// WsTransport that keeps itself connected.
//
// Requests are answered in the order of their replies. A request made while the link is down
// waits and goes out when it opens; one that was sent but not answered when the link dropped
// goes out again with its number unchanged. Each client has a random id of its own, sent with
// the id token, so the server recognises a push or compare-and-set it has applied already and
// answers it as the first time instead of applying it again; those also say which of the
// client's requests have their answers (those are never sent again). Sets, updates and
// removals sent again write the same values again. After each opening the id token goes
// first, then every listen, then the waiting requests in their order.
//
// Thread safety: every method may be called from any thread. Replies, data and state changes
// are delivered on the link's thread, in order; callers hand them on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/cloud/WsTransport.h"

namespace glimora::cloud {

class RemoteClient {
 public:
  // The reply: {"ok": true, …} or {"ok": false, "code": …, "message": …}.
  using Reply = std::function<void(const nlohmann::json& reply)>;
  // A change for a listen: {"ev": "data", "value": …} or {"ev": "merge", "children": {…}}, or
  // its end: {"ev": "cancel", "code": …, "message": …} (the listen is gone then).
  using Data = std::function<void(std::uint64_t listenId, const nlohmann::json& message)>;
  using State = std::function<void(bool connected)>;
  // A closing error from the server ({"ev": "error", …}); the link reopens after it.
  using ServerError = std::function<void(const std::string& code, const std::string& message)>;

  struct Handlers {
    Data onData;
    State onState;
    ServerError onServerError;
  };

  RemoteClient(WsAddress address, Handlers handlers, WsTransport::Options options = {});
  ~RemoteClient();
  RemoteClient(const RemoteClient&) = delete;
  RemoteClient& operator=(const RemoteClient&) = delete;

  // Sends an "auth" request with `token` now (when open) and at every opening; an empty token
  // signs out of nothing (not sent).
  void setToken(std::string token, Reply reply = {});
  // `message` gets its "r". `retry`: sent again after a reconnect when unanswered; otherwise
  // it fails with code "disconnected" when the link drops first.
  void request(nlohmann::json message, Reply reply, bool retry = true);
  // Attaches a listen; the server sends its data through `onData` with the returned id.
  std::uint64_t listen(const std::string& path, const nlohmann::json& query, Reply reply = {});
  void unlisten(std::uint64_t id);

  // Sends `message` and blocks for its reply; {"ok": false, "code": "timeout", …} when none
  // comes in time.
  nlohmann::json call(nlohmann::json message, std::chrono::milliseconds timeout, bool retry = true);
  // Blocks until the link is open; false when it is not within `timeout` or the server
  // declined it (then lastError says why).
  bool waitConnected(std::chrono::milliseconds timeout);

  // Blocks until every request made so far has its reply and that reply's callback has
  // returned, or the timeout; false on timeout.
  bool waitIdle(std::chrono::milliseconds timeout);
  // A round trip through the server: true once a "sync" made now is answered, so everything
  // the server sent before it has been delivered.
  bool sync(std::chrono::milliseconds timeout);
  bool connected() const;
  // Why the link last went down or failed to open ("" while it never did).
  std::string lastError() const;
  // Time on the server minus time here, in ms (0 until the greeting).
  double serverOffsetMs() const;
  const WsAddress& address() const { return address_; }
  // This client's id, sent with every sign-in.
  const std::string& clientId() const { return clientId_; }

 private:
  struct Pending {
    nlohmann::json message;
    Reply reply;
    bool retry = true;
    bool sent = false;
  };
  struct Listen {
    nlohmann::json message;
    Reply reply;
  };

  void onOpen();
  void sendOnOpenLocked();
  void onMessage(std::string&& text);
  void onClose(const std::string& why);
  void sendLocked(const nlohmann::json& message);
  nlohmann::json authMessage(std::uint64_t r) const;

  WsAddress address_;
  Handlers handlers_;
  const std::string clientId_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::map<std::uint64_t, Pending> pending_;  // by "r", so resent in order
  int repliesRunning_ = 0;                    // reply callbacks taken out and not yet done
  std::map<std::uint64_t, Listen> listens_;
  std::string token_;
  std::uint64_t nextR_ = 1;
  std::uint64_t nextListen_ = 1;
  bool open_ = false;
  double offsetMs_ = 0;
  std::string lastError_;
  std::unique_ptr<WsTransport> transport_;
};

}  // namespace glimora::cloud
