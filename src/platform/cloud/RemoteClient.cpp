/*
 * Matches numbered JSON requests to their replies over a link that may drop, and rebuilds the
 * session at each opening. A request is entered in `pending_`, goes out at once or when the link
 * opens, and leaves when onMessage finds its number in a reply or onClose gives it up. One mutex
 * guards the state both threads change; reply callbacks and handlers run with it released, so they
 * may make new requests. The blocking calls share the condition variable `idle_`, so each of them
 * tests its own condition when woken.
 */
#include "platform/cloud/RemoteClient.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace glimora::cloud {
namespace {

double wallMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// 128 random bits in 22 characters of the URL-safe base64 alphabet.
std::string randomClientId() {
  static constexpr char ALPHABET[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::random_device rd;
  std::string id;
  std::uint64_t bits = 0;
  int have = 0;
  while (id.size() < 22) {
    // Each character takes 6 bits. The first draw of 32 gives five characters and leaves 2 bits,
    // which the next draw shifts up to make 34; `have` never passes 37, so 64 bits are enough.
    // Bits already used need no clearing, as the mask of 63 drops them.
    if (have < 6) {
      bits = (bits << 32) | rd();
      have += 32;
    }
    have -= 6;
    id += ALPHABET[(bits >> have) & 63];
  }
  return id;
}

// Writes the server tracks by number per client (a set, update or removal sent again writes
// the same values again).
bool isTracked(const nlohmann::json& message) {
  static const char* WRITES[] = {"push", "cas"};
  auto op = message.find("op");
  // The type is checked first because get_ref throws on a value that is not text; such a message
  // counts as untracked.
  if (op == message.end() || !op->is_string()) return false;
  const auto& name = op->get_ref<const std::string&>();
  return std::any_of(std::begin(WRITES), std::end(WRITES),
                     [&](const char* w) { return name == w; });
}

}  // namespace

RemoteClient::RemoteClient(WsAddress address, Handlers handlers, WsTransport::Options options)
    : address_(std::move(address)), handlers_(std::move(handlers)), clientId_(randomClientId()) {
  WsTransport::Handlers h;
  h.onOpen = [this] { onOpen(); };
  h.onMessage = [this](std::string&& text) { onMessage(std::move(text)); };
  h.onClose = [this](const std::string& why) { onClose(why); };
  // The callbacks capture `this` and onOpen sends through `transport_`, so the pointer is assigned
  // before start() and the start comes last.
  transport_ = std::make_unique<WsTransport>(address_, std::move(h), std::move(options));
  transport_->start();
}

RemoteClient::~RemoteClient() {
  // The transport goes first, with the mutex free, because its callbacks take that mutex. Requests
  // still pending after that are dropped without their replies being called.
  transport_->stop();
  transport_.reset();
  std::lock_guard lock(mutex_);
  pending_.clear();
  idle_.notify_all();
}

void RemoteClient::sendLocked(const nlohmann::json& message) {
  // Text that is not valid UTF-8 would make dump throw; with `replace` the bad bytes become
  // replacement characters. The caller holds `mutex_`.
  transport_->send(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

nlohmann::json RemoteClient::authMessage(std::uint64_t r) const {
  return {{"r", r}, {"op", "auth"}, {"token", token_}, {"client", clientId_}};
}

void RemoteClient::setToken(std::string token, Reply reply) {
  std::lock_guard lock(mutex_);
  // `reply` is used only when the auth request goes out right here. An unchanged token, an empty
  // one, or one set while the link is down returns without calling it.
  if (token == token_) return;
  token_ = std::move(token);
  if (token_.empty() || !open_) return;
  std::uint64_t r = nextR_++;
  nlohmann::json msg = authMessage(r);
  // Marked as not retried, since sendOnOpenLocked builds a new auth request at each opening and a
  // kept one would go out twice.
  pending_[r] = Pending{msg, std::move(reply), false, true};
  sendLocked(msg);
}

void RemoteClient::request(nlohmann::json message, Reply reply, bool retry) {
  std::lock_guard lock(mutex_);
  std::uint64_t r = nextR_++;
  // For example, a push numbered 8 while 5 and 7 are waiting carries "answered" 5; with nothing
  // waiting it carries 8.
  message["r"] = r;
  // Every request below the oldest one still waiting has its answer.
  if (isTracked(message)) message["answered"] = pending_.empty() ? r : pending_.begin()->first;
  Pending& p = pending_[r];
  p.message = std::move(message);
  p.reply = std::move(reply);
  p.retry = retry;
  // The entry is in `pending_` before the send, so the reply will find it. With the link down
  // `sent` stays false, and sendOnOpenLocked sends it later.
  if (open_) {
    sendLocked(p.message);
    p.sent = true;
  }
}

std::uint64_t RemoteClient::listen(const std::string& path, const nlohmann::json& query,
                                   Reply reply) {
  std::lock_guard lock(mutex_);
  std::uint64_t id = nextListen_++;
  nlohmann::json msg = {{"op", "listen"}, {"id", id}, {"path", path}};
  if (!query.is_null() && !query.empty()) msg["query"] = query;
  // Kept without an "r", because each opening sends the listen under a fresh number. `reply` is
  // copied along with it, so it is called for each of those attachments and not just the first.
  listens_[id] = Listen{msg, reply};
  if (open_) {
    std::uint64_t r = nextR_++;
    msg["r"] = r;
    pending_[r] = Pending{msg, std::move(reply), false, true};
    sendLocked(msg);
  }
  return id;
}

void RemoteClient::unlisten(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // With the link down, erasing is enough: the next opening attaches only what is still in
  // `listens_`.
  if (!listens_.erase(id) || !open_) return;
  std::uint64_t r = nextR_++;
  nlohmann::json msg = {{"r", r}, {"op", "unlisten"}, {"id", id}};
  pending_[r] = Pending{msg, {}, false, true};
  sendLocked(msg);
}

void RemoteClient::onOpen() {
  {
    std::lock_guard lock(mutex_);
    sendOnOpenLocked();
  }
  if (handlers_.onState) handlers_.onState(true);
}

void RemoteClient::sendOnOpenLocked() {
  open_ = true;
  if (!token_.empty()) {
    std::uint64_t r = nextR_++;
    nlohmann::json msg = authMessage(r);
    pending_[r] = Pending{msg, {}, false, true};
    sendLocked(msg);
  }
  for (auto& [id, l] : listens_) {
    std::uint64_t r = nextR_++;
    nlohmann::json msg = l.message;
    msg["r"] = r;
    pending_[r] = Pending{msg, l.reply, false, true};
    sendLocked(msg);
  }
  // The auth and listen requests added above are marked sent, so this loop passes over them. With
  // 4 and 6 waiting, the next number 9, a token and one listen, the order on the wire is 9, 10, 4,
  // 6.
  for (auto& [r, p] : pending_) {
    if (p.sent) continue;
    sendLocked(p.message);
    p.sent = true;
  }
}

void RemoteClient::onMessage(std::string&& text) {
  if (text.find('\0') != std::string::npos) return;  // no JSON text holds a NUL byte
  // Parsing without exceptions gives a discarded value for malformed text, which is not an object
  // and is dropped by the next line.
  auto msg = nlohmann::json::parse(text, nullptr, false);
  if (!msg.is_object()) return;
  if (auto r = msg.find("r"); r != msg.end() && r->is_number_unsigned()) {
    Reply reply;
    {
      std::lock_guard lock(mutex_);
      auto it = pending_.find(r->get<std::uint64_t>());
      // A number that is no longer pending is ignored, so a reply is called at most once per
      // request.
      if (it == pending_.end()) return;
      reply = std::move(it->second.reply);
      pending_.erase(it);
      if (!reply) {
        if (pending_.empty() && repliesRunning_ == 0) idle_.notify_all();
        return;
      }
      // Counted under the same lock that removed the request. Otherwise waitIdle could see an
      // empty `pending_` and return before the callback has run.
      ++repliesRunning_;
    }
    // Called without the mutex, which the callbacks of sync and call lock themselves.
    reply(msg);
    std::lock_guard lock(mutex_);
    if (--repliesRunning_ == 0 && pending_.empty()) idle_.notify_all();
    return;
  }
  std::string ev = msg.value("ev", "");
  if (ev == "hello") {
    std::lock_guard lock(mutex_);
    // A server time of 1500 read when the local clock says 1000 gives an offset of 500.
    if (msg.contains("time") && msg["time"].is_number())
      offsetMs_ = msg["time"].get<double>() - wallMs();
    return;
  }
  if (ev == "data" || ev == "merge" || ev == "cancel") {
    if (!msg.contains("id") || !msg["id"].is_number_unsigned()) return;
    std::uint64_t id = msg["id"].get<std::uint64_t>();
    {
      std::lock_guard lock(mutex_);
      // Data already on its way when unlisten was called ends here.
      if (!listens_.count(id)) return;
      // Refused now: not attached again at the next opening.
      if (ev == "cancel") listens_.erase(id);
    }
    if (handlers_.onData) handlers_.onData(id, msg);
    return;
  }
  if (ev == "error" && handlers_.onServerError) {
    handlers_.onServerError(msg.value("code", ""), msg.value("message", ""));
  }
}

void RemoteClient::onClose(const std::string& why) {
  std::vector<Reply> failed;
  bool wasOpen = false;
  {
    std::lock_guard lock(mutex_);
    wasOpen = open_;
    open_ = false;
    lastError_ = why;
    for (auto it = pending_.begin(); it != pending_.end();) {
      // Only a request that was sent and may not be repeated fails. One never sent stays whatever
      // its `retry` says, and one sent with `retry` is marked unsent so the next opening repeats
      // it.
      if (it->second.sent && !it->second.retry) {
        if (it->second.reply) failed.push_back(std::move(it->second.reply));
        it = pending_.erase(it);
      } else {
        it->second.sent = false;
        ++it;
      }
    }
    // All the failures are counted before the lock is released, so waitIdle holds out until the
    // last of their callbacks has returned.
    repliesRunning_ += static_cast<int>(failed.size());
    if (pending_.empty() && repliesRunning_ == 0) idle_.notify_all();
  }
  nlohmann::json reply = {{"ok", false}, {"code", "disconnected"}, {"message", why}};
  for (auto& f : failed) {
    f(reply);
    std::lock_guard lock(mutex_);
    if (--repliesRunning_ == 0 && pending_.empty()) idle_.notify_all();
  }
  // An attempt to connect that never opened reports no state change.
  if (wasOpen && handlers_.onState) handlers_.onState(false);
}

bool RemoteClient::waitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Not for use inside a reply callback: that callback is itself counted in `repliesRunning_`, so
  // the wait could only time out.
  return idle_.wait_for(lock, timeout, [this] { return pending_.empty() && repliesRunning_ == 0; });
}

bool RemoteClient::sync(std::chrono::milliseconds timeout) {
  // Shared with the callback, which may still run after this call has timed out and its locals are
  // gone.
  auto done = std::make_shared<bool>(false);
  request({{"op", "sync"}}, [this, done](const nlohmann::json&) {
    std::lock_guard lock(mutex_);
    *done = true;
    idle_.notify_all();
  });
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, timeout, [&] { return *done; });
}

nlohmann::json RemoteClient::call(nlohmann::json message, std::chrono::milliseconds timeout,
                                  bool retry) {
  auto result = std::make_shared<std::optional<nlohmann::json>>();
  request(
      std::move(message),
      [this, result](const nlohmann::json& reply) {
        std::lock_guard lock(mutex_);
        *result = reply;
        idle_.notify_all();
      },
      retry);
  std::unique_lock lock(mutex_);
  // A timeout does not withdraw the request. It stays in `pending_` and may still be carried out,
  // with its late answer going into the shared `result` unread.
  if (!idle_.wait_for(lock, timeout, [&] { return result->has_value(); })) {
    return {{"ok", false},
            {"code", "timeout"},
            {"message", "no answer from " + address_.text + " within " +
                            std::to_string(timeout.count() / 1000) + " s"}};
  }
  return **result;
}

bool RemoteClient::waitConnected(std::chrono::milliseconds timeout) {
  // Polls, because opening the link does not notify `idle_`. A link that is already open returns
  // true even with a timeout of zero.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!connected()) {
    // A server that answered and declined (no such database) will not change its mind.
    if (std::chrono::steady_clock::now() > deadline ||
        lastError().find("declined") != std::string::npos) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool RemoteClient::connected() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::string RemoteClient::lastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

double RemoteClient::serverOffsetMs() const {
  std::lock_guard lock(mutex_);
  return offsetMs_;
}

}  // namespace glimora::cloud
