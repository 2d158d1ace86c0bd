// One client of the server as the protocol sees it (docs/protocol.md): it takes the client's
// messages, checks them (size, depth, rate, sign-in, access rules), runs them against the
// database, and hands back replies and the changes of what the client listens to.
//
// The transport owns a Connection and gives it two functions: `post` runs work on the
// connection's own sequence (never two at once, in posting order) and `write` sends one text
// frame (called only from that sequence). Everything but `post`ed work and the constructor
// runs on that sequence too.
//
// A change heard by many connections is put into words once: the frames of every listener of
// the same node share one body (`Frame::body`), built on the writing thread while the
// listeners are told, so the connections only queue it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "rtdb/Rules.h"
#include "server/AuthService.h"
#include "server/DataBackend.h"

namespace glimora::server {

struct Limits {
  std::size_t maxMessageBytes = 16 * 1024 * 1024 + 4096;  // a largest value plus its envelope
  std::size_t maxDepth = rtdb::MAX_DEPTH + 8;             // the message's JSON nesting
  double requestsPerSecond = 5000;                        // sustained; bursts up to one second's
  std::size_t maxListeners = 1000;                        // per connection
  std::size_t maxConnections = 10000;                     // in all
  // Bytes waiting to be sent to one connection (a frame shared with others counts in full):
  // a reader further behind is cut.
  std::size_t maxQueuedBytes = 64 * 1024 * 1024;
  // Memory held by frames waiting to be sent, all connections together (a body shared by many
  // frames counts once): past it the readers furthest behind are cut until it is back under.
  std::size_t maxTotalQueuedBytes = 256 * 1024 * 1024;
  // Per connection: the data its listens cover (as each is attached), beside their number.
  std::size_t maxListenBytes = 64 * 1024 * 1024;
  // Per signed-in user (all their connections together), sustained, with bursts of one
  // second's worth; the bytes are those of the write messages. Operators are not limited.
  double userWritesPerSecond = 200;
  double userWriteBytesPerSecond = 4 * 1024 * 1024;
};

// What waits to be sent to one connection; shared by its listeners' sinks (on the writing
// thread) and its transport (on its sequence).
struct Outbox {
  std::atomic<std::size_t> queued{0};  // bytes, as the frames will go out
  std::atomic<bool> cutting{false};    // being cut: nothing more is queued
  // Set by the transport: cuts the link from any thread (the reader is too slow).
  std::function<void(const std::string& why)> cut;
};

// The frames waiting to be sent by the whole server. Thread safe.
class OutgoingBudget {
 public:
  void enroll(const std::shared_ptr<Outbox>& box);
  // Counts `wire` bytes waiting for `box` and `held` bytes of memory. False (and the box
  // cut) when the box is past `limits.maxQueuedBytes`; past `limits.maxTotalQueuedBytes`,
  // the boxes furthest behind are cut first, `box` among them when it is one of those.
  bool charge(const std::shared_ptr<Outbox>& box, std::size_t wire, std::size_t held,
              const Limits& limits);
  void release(Outbox& box, std::size_t wire, std::size_t held);
  // Memory of shared bodies, counted once each.
  void hold(std::size_t bytes) { held_ += bytes; }
  void drop(std::size_t bytes) { held_ -= bytes; }
  std::size_t held() const { return held_; }

 private:
  void cutFurthestBehind(const Limits& limits);
  std::atomic<std::size_t> held_{0};
  std::mutex mutex_;
  std::vector<std::weak_ptr<Outbox>> boxes_;
};

// Writes of each user, against `Limits::userWritesPerSecond` and `userWriteBytesPerSecond`.
class UserRates {
 public:
  // Empty when `uid` may write `bytes` now (and counts it); else why not.
  std::string take(const std::string& uid, std::size_t bytes, const Limits& limits);

 private:
  struct Bucket {
    double writes = 0;
    double bytes = 0;
    std::chrono::steady_clock::time_point at;
  };
  std::mutex mutex_;
  std::map<std::string, Bucket> buckets_;
};

// What every connection of a server shares.
struct ServerContext {
  Limits limits;
  std::string tokenSecret;
  // The sign-in service; null: clients bring tokens made elsewhere (`glimora-db token`).
  std::shared_ptr<AuthService> auth;
  std::shared_ptr<const rtdb::Rules> rules;
  std::shared_ptr<DataBackend> backend;
  std::shared_ptr<OutgoingBudget> outgoing = std::make_shared<OutgoingBudget>();
  std::shared_ptr<UserRates> userRates = std::make_shared<UserRates>();
  // Unix seconds, for token expiry (injected by tests).
  std::function<std::int64_t()> nowSeconds;
  // One line per connection and per refused request.
  std::function<void(const std::string&)> log;
  // Tests only: asked before a write's acknowledgement goes out (op, request number); true
  // cuts the connection instead, as a link that drops after the commit and before the answer
  // reaches the client.
  std::function<bool(const std::string& op, std::uint64_t r)> cutBeforeAck;
};

// Error codes of replies and of closing errors.
namespace codes {
inline constexpr const char* BAD_MESSAGE = "bad_message";          // closes the connection
inline constexpr const char* INVALID_REQUEST = "invalid_request";  // unknown op, bad field
inline constexpr const char* INVALID_DATA = "invalid_data";        // bad path, key or value
inline constexpr const char* UNAUTHENTICATED = "unauthenticated";
inline constexpr const char* PERMISSION_DENIED = "permission_denied";
inline constexpr const char* TOO_MANY_REQUESTS = "too_many_requests";
inline constexpr const char* LIMIT_EXCEEDED = "limit_exceeded";
inline constexpr const char* WRITE_FAILED = "write_failed";
}  // namespace codes

// Bytes counted against an Outbox and the server's budget, given back when the last copy of
// the frame holding it goes (sent, or dropped).
struct Charge {
  Charge(std::shared_ptr<Outbox> b, std::shared_ptr<OutgoingBudget> o, std::size_t w, std::size_t h)
      : box(std::move(b)), budget(std::move(o)), wire(w), held(h) {}
  ~Charge() { budget->release(*box, wire, held); }
  Charge(const Charge&) = delete;
  Charge& operator=(const Charge&) = delete;
  std::shared_ptr<Outbox> box;
  std::shared_ptr<OutgoingBudget> budget;
  std::size_t wire;
  std::size_t held;
};

// One text frame: `head`, then `body` when set, then `tail`.
struct Frame {
  Frame() = default;
  Frame(std::string text) : head(std::move(text)) {}
  Frame(std::string h, std::shared_ptr<const std::string> b, std::string_view t)
      : head(std::move(h)), body(std::move(b)), tail(t) {}

  std::size_t size() const { return head.size() + (body ? body->size() : 0) + tail.size(); }
  // The memory the frame holds of its own (a body is counted where it is made).
  std::size_t ownBytes() const { return head.size() + 64; }
  std::string text() const { return head + (body ? *body : std::string()) + std::string(tail); }

  std::string head;
  std::shared_ptr<const std::string> body;  // shared by every connection sent the same change
  std::string_view tail;                    // static text only
  std::shared_ptr<const Charge> charge;     // set once counted
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Post = std::function<void(std::function<void()>)>;
  using Write = std::function<void(Frame)>;
  // Drops the link at once, without a closing handshake.
  using Cut = std::function<void()>;
  // Runs `fn` on the connection's sequence after `delay`, replacing the one scheduled before.
  using Schedule = std::function<void(std::chrono::seconds delay, std::function<void()> fn)>;

  Connection(std::shared_ptr<const ServerContext> ctx, std::string database,
             std::shared_ptr<DataStore> store, std::string peer, Post post, Write write);
  ~Connection();

  // The greeting sent when the connection opens.
  void start();
  // Handles one text frame. Returns false when the connection must close; the closing error
  // has been written then.
  bool onMessage(std::string_view text);
  // Detaches every listener (the transport closed).
  void close();
  // How the transport drops the link (for `ServerContext::cutBeforeAck`).
  void setCut(Cut cut) { cut_ = std::move(cut); }
  // How the transport runs work later (listens end when the token expires).
  void setSchedule(Schedule schedule) { schedule_ = std::move(schedule); }

  std::uint64_t id() const { return id_; }
  const std::shared_ptr<Outbox>& outbox() const { return outbox_; }
  const std::string& peer() const { return peer_; }

 private:
  struct Request;
  void handle(Request& req);
  void handleSignIn(Request& req);
  static std::string clientField(const nlohmann::json& msg);
  nlohmann::json signInWith(const std::string& token, std::string client);
  void reply(const nlohmann::json& r, nlohmann::json body);
  void fail(const nlohmann::json& r, const char* code, const std::string& message,
            const std::string& op = {}, const std::string& path = {});
  void closeWith(const char* code, const std::string& message);
  rtdb::RuleContext ruleContext(const std::string& kind) const;
  bool authenticated();
  void armExpiry();
  void endListens(const char* code, const std::string& message);
  WriteOrigin origin(const nlohmann::json& msg, std::uint64_t r) const;
  void recheckListens(const nlohmann::json& uidBefore, bool adminBefore);
  void deliver(std::uint64_t listenId, std::uint64_t serial, Frame&& frame);

  std::shared_ptr<const ServerContext> ctx_;
  std::string database_;
  std::shared_ptr<DataStore> store_;
  std::string peer_;
  Post post_;
  Write write_;
  Cut cut_;
  Schedule schedule_;
  std::uint64_t id_;

  nlohmann::json auth_;  // null until signed in
  bool admin_ = false;
  std::int64_t expires_ = 0;  // Unix seconds; 0: never
  bool signedIn_ = false;
  std::string client_;  // the client's own id from its sign-in; empty: writes not tracked

  double tokens_;
  std::chrono::steady_clock::time_point refilled_;

  struct Listen {
    rtdb::ListenerId engineId = 0;
    std::uint64_t serial = 0;  // tells a listen from an earlier one under the same id
    rtdb::Path path;
    std::size_t bytes = 0;  // what it covered when attached
  };
  std::map<std::uint64_t, Listen> listens_;
  std::size_t listenBytes_ = 0;  // what the listens covered as each was attached
  std::shared_ptr<Outbox> outbox_ = std::make_shared<Outbox>();
  std::uint64_t nextSerial_ = 1;
};

// True when `text` nests JSON arrays and objects at most `maxDepth` deep (strings skipped).
bool jsonDepthWithin(std::string_view text, std::size_t maxDepth);

}  // namespace glimora::server
