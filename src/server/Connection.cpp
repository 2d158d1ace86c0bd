#include "server/Connection.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/cloud/Auth.h"
#include "platform/cloud/AuthToken.h"
#include "rtdb/PushId.h"
#include "rtdb/QueryJson.h"

namespace glimora::server {
namespace {

// Shared by all connections in the process, hence atomic; the number serves to tell connections
// apart in the log.
std::atomic<std::uint64_t> nextConnectionId{1};

// Thrown to end the current request with an error reply. `code` is a bare pointer, so it must
// point to text that outlives the throw, as the codes constants do.
struct Refused {
  const char* code;
  std::string message;
};

// Returns a reference into `msg`, so the message must outlive the result. A field that is present
// but null counts as given; only an absent one is refused.
const nlohmann::json& field(const nlohmann::json& msg, const char* name) {
  auto it = msg.find(name);
  if (it == msg.end()) throw Refused{codes::INVALID_REQUEST, std::string("needs \"") + name + "\""};
  return *it;
}

// Two kinds of failure get two codes: a value that is not text is a malformed request, while text
// that does not parse as a path is bad data.
rtdb::Path pathField(const nlohmann::json& msg, const char* name = "path") {
  const auto& v = field(msg, name);
  if (!v.is_string())
    throw Refused{codes::INVALID_REQUEST, std::string("\"") + name + "\" must be text"};
  auto p = rtdb::Path::parse(v.get<std::string>());
  if (!p) throw Refused{codes::INVALID_DATA, p.message()};
  return std::move(*p);
}

// A client's own id: random, long enough that two clients never pick the same one.
bool validClientId(const std::string& id) {
  // Both ends are included: 16 and 64 characters pass, 15 and 65 do not. The ranges below are
  // spelled out so that the locale plays no part.
  if (id.size() < 16 || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// The root test must come first, since a root path has no first key to look at. The root itself is
// therefore not reserved; reads and listens there leave the records out of the value instead.
bool reserved(const rtdb::Path& path) {
  return !path.isRoot() && path[0] == REPLAY_ROOT;
}

rtdb::NodePtr valueField(const nlohmann::json& msg, const char* name, const rtdb::Path& at,
                         double nowMs) {
  auto node = rtdb::fromJson(field(msg, name), at, nowMs);
  if (!node) throw Refused{codes::INVALID_DATA, node.message()};
  return std::move(*node);
}

// One write heard by many connections is encoded once: the text of recently sent nodes, by
// node. A node held by more than the tree is never changed in place again (the tree copies it
// first), so its text stays true. Small texts are kept by the cache (so it stays small); a
// large one only while some frame still holds it, which is while its listeners are told. The
// listeners of one write are told one after another on the writing thread, so the lock is
// rarely contended.
constexpr std::size_t ENCODE_SLOTS = 256;
constexpr std::size_t LARGE_SLOTS = 16;
constexpr std::size_t MAX_CACHED_TEXT = 64 * 1024;
// What a string costs beside its characters.
constexpr std::size_t STRING_OVERHEAD = 64;

using Text = std::shared_ptr<const std::string>;

struct EncodeCache {
  std::mutex mutex;
  std::array<std::pair<rtdb::NodePtr, Text>, ENCODE_SLOTS> small;
  std::array<std::pair<std::weak_ptr<const rtdb::Node>, std::weak_ptr<const std::string>>,
             LARGE_SLOTS>
      large;
};

EncodeCache& encodeCache() {
  static EncodeCache cache;
  return cache;
}

// A body counted in the server's budget for as long as it lives.
Text countedText(std::string text, const std::shared_ptr<OutgoingBudget>& budget) {
  const std::size_t n = text.size() + STRING_OVERHEAD;
  budget->hold(n);
  return Text(new std::string(std::move(text)), [budget, n](const std::string* t) {
    budget->drop(n);
    delete t;
  });
}

Text cachedText(const rtdb::NodePtr& node) {
  static const auto NULL_TEXT = std::make_shared<const std::string>("null");
  if (!node) return NULL_TEXT;
  auto& cache = encodeCache();
  const std::size_t h = std::hash<const void*>{}(node.get());
  std::lock_guard lock(cache.mutex);
  if (auto& slot = cache.small[h % ENCODE_SLOTS]; slot.first == node && slot.second)
    return slot.second;
  auto& big = cache.large[h % LARGE_SLOTS];
  if (big.first.lock() == node) return big.second.lock();
  return nullptr;
}

Text encodeText(const rtdb::NodePtr& node, const std::shared_ptr<OutgoingBudget>& budget) {
  if (Text t = cachedText(node)) return t;
  Text text = countedText(
      rtdb::toExportJson(node).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
      budget);
  auto& cache = encodeCache();
  const std::size_t h = std::hash<const void*>{}(node.get());
  std::lock_guard lock(cache.mutex);
  if (text->size() <= MAX_CACHED_TEXT) {
    cache.small[h % ENCODE_SLOTS] = {node, text};
  } else {
    cache.large[h % LARGE_SLOTS] = {node, text};
  }
  return text;
}

// The frames of one listen, made on the writing thread: what they will add to the queue of
// their connection is counted before anything is encoded, so a connection that would go past
// its bounds is cut before the server spends memory on it.
struct FrameMaker {
  const Limits& limits;
  const std::shared_ptr<OutgoingBudget>& budget;
  const std::shared_ptr<Outbox>& box;

  // False (the connection being cut) when `bytes` more would take it past its bound.
  bool room(std::size_t bytes) const {
    if (box->cutting) return false;
    if (box->queued + bytes > limits.maxQueuedBytes) {
      if (!box->cutting.exchange(true) && box->cut) {
        box->cut("the client reads too slowly (over " + std::to_string(limits.maxQueuedBytes) +
                 " bytes waiting)");
      }
      return false;
    }
    return true;
  }
  Text text(const rtdb::NodePtr& node) const {
    if (Text t = cachedText(node)) return room(t->size()) ? t : nullptr;
    if (!room(rtdb::jsonSize(node))) return nullptr;
    return encodeText(node, budget);
  }
  std::optional<Frame> counted(Frame frame) const {
    const std::size_t wire = frame.size();
    const std::size_t held = frame.ownBytes();
    if (!budget->charge(box, wire, held, limits)) return std::nullopt;
    frame.charge = std::make_shared<const Charge>(box, budget, wire, held);
    return frame;
  }
};

// The listeners of one node hear the same children changed one after another: the text of
// the last merge made on this thread, for the next listener that hears the same.
struct LastMerge {
  rtdb::NodePtr parent;
  std::vector<std::pair<std::string, rtdb::NodePtr>> children;
  std::weak_ptr<const std::string> text;
};

// The frame telling listen `id` about `events`: the whole value ("data") for a query, the
// first time, or a value that is not an object of changed children; else only the children
// that changed ("merge"). None when the events hold no value, or the connection has no room.
std::optional<Frame> changeFrame(std::uint64_t id, bool query, bool started,
                                 const std::vector<rtdb::Event>& events, const FrameMaker& make) {
  const rtdb::Event* value = nullptr;
  bool anyChild = false;
  for (const auto& e : events) {
    if (e.type == rtdb::EventType::Value) {
      value = &e;
    } else if (e.type != rtdb::EventType::ChildMoved) {
      anyChild = true;
    }
  }
  if (!value) return std::nullopt;
  const auto& node = value->snapshot.node;
  bool objectNow = node && node->isObject();
  if (query || !started || !anyChild || !objectNow || node->priority() != nullptr) {
    Text body = make.text(node);
    if (!body) return std::nullopt;
    return make.counted(
        Frame("{\"ev\":\"data\",\"id\":" + std::to_string(id) + ",\"value\":", body, "}"));
  }
  // The children that changed, later events for a key replacing earlier ones.
  std::map<std::string, rtdb::NodePtr> latest;
  for (const auto& e : events) {
    if (e.type == rtdb::EventType::Value || e.type == rtdb::EventType::ChildMoved) continue;
    latest[e.snapshot.key] = e.type == rtdb::EventType::ChildRemoved ? nullptr : e.snapshot.node;
  }
  std::vector<std::pair<std::string, rtdb::NodePtr>> children(latest.begin(), latest.end());
  thread_local LastMerge last;
  Text body;
  if (last.parent == node && last.children == children) body = last.text.lock();
  if (body) {
    if (!make.room(body->size())) return std::nullopt;
  } else {
    std::size_t estimate = 2;
    for (const auto& [key, child] : children) {
      Text known = cachedText(child);
      estimate += key.size() + 4 + (known ? known->size() : rtdb::jsonSize(child));
    }
    if (!make.room(estimate)) return std::nullopt;
    std::string text = "{";
    for (const auto& [key, child] : children) {
      if (text.size() > 1) text += ',';
      text += nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      text += ':';
      text += *encodeText(child, make.budget);
    }
    text += '}';
    body = countedText(std::move(text), make.budget);
    last = {node, std::move(children), body};
  }
  return make.counted(
      Frame("{\"ev\":\"merge\",\"id\":" + std::to_string(id) + ",\"children\":", body, "}"));
}

// A listen at the root hears no more of the server's records than a read of it sees: their
// child events go, the value leaves them out. False when nothing else changed.
bool withoutServerRecords(std::vector<rtdb::Event>& events) {
  // The size before filtering shows whether any record event was dropped. A lone Value event loses
  // nothing (1 == 1) and is reported; a record's child event plus the Value shrinks from 2 to 1
  // with no child event left, so the result is false.
  const std::size_t before = events.size();
  std::erase_if(events, [](const rtdb::Event& e) {
    return e.type != rtdb::EventType::Value && e.snapshot.key == REPLAY_ROOT;
  });
  bool anyChild = false;
  for (auto& e : events) {
    if (e.type != rtdb::EventType::Value) {
      anyChild = true;
    } else if (e.snapshot.node && e.snapshot.node->child(REPLAY_ROOT)) {
      e.snapshot.node =
          rtdb::replaced(e.snapshot.node, rtdb::Path().child(std::string(REPLAY_ROOT)), nullptr);
    }
  }
  // Only the records changed (their child events were all there was besides the value).
  return anyChild || events.size() == before;
}

// A message that fails to parse only for a number no double holds ("1e309", a 5000-digit
// integer) is still a request: the text with each such number read as 0, and the first of
// them; none when the text fails for another reason too, or has no such number.
std::optional<std::pair<nlohmann::json, std::string>> withoutHugeNumbers(std::string_view text) {
  std::string fixed;
  std::string first;
  std::size_t copied = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) continue;
    std::size_t end = i + 1;
    while (end < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
            text[end] == 'e' || text[end] == 'E' || text[end] == '+' || text[end] == '-'))
      ++end;
    const std::string token(text.substr(i, end - i));
    const double v = std::strtod(token.c_str(), nullptr);
    if (!std::isfinite(v)) {
      if (first.empty()) first = token.size() > 40 ? token.substr(0, 40) + "…" : token;
      fixed.append(text.substr(copied, i - copied));
      fixed += '0';
      copied = end;
    }
    i = end - 1;
  }
  if (first.empty()) return std::nullopt;
  fixed.append(text.substr(copied));
  auto msg = nlohmann::json::parse(fixed, nullptr, false);
  if (msg.is_discarded()) return std::nullopt;
  return std::make_pair(std::move(msg), first);
}

}  // namespace

struct Connection::Request {
  nlohmann::json r;
  std::string op;
  const nlohmann::json& msg;
  std::size_t bytes;  // of the message's text
};

void OutgoingBudget::enroll(const std::shared_ptr<Outbox>& box) {
  std::lock_guard lock(mutex_);
  if (boxes_.size() >= 64 && boxes_.size() == boxes_.capacity())
    std::erase_if(boxes_, [](const auto& w) { return w.expired(); });
  boxes_.push_back(box);
}

bool OutgoingBudget::charge(const std::shared_ptr<Outbox>& box, std::size_t wire, std::size_t held,
                            const Limits& limits) {
  if (box->cutting) return false;
  if (box->queued.fetch_add(wire) + wire > limits.maxQueuedBytes) {
    box->queued -= wire;
    if (!box->cutting.exchange(true) && box->cut) {
      box->cut("the client reads too slowly (over " + std::to_string(limits.maxQueuedBytes) +
               " bytes waiting)");
    }
    return false;
  }
  if (held_.fetch_add(held) + held > limits.maxTotalQueuedBytes) cutFurthestBehind(limits);
  return true;
}

void OutgoingBudget::release(Outbox& box, std::size_t wire, std::size_t held) {
  box.queued -= wire;
  held_ -= held;
}

// Cuts the connections with the most waiting for them until what is held is back under three
// quarters of the budget (by what they held); a connection with next to nothing waiting is
// never cut, whatever the total.
void OutgoingBudget::cutFurthestBehind(const Limits& limits) {
  constexpr std::size_t BEHIND = 256 * 1024;
  std::vector<std::pair<std::size_t, std::shared_ptr<Outbox>>> behind;
  // What connections cut already still hold is on its way out: it counts as gone.
  std::size_t freed = 0;
  {
    std::lock_guard lock(mutex_);
    for (const auto& w : boxes_) {
      auto box = w.lock();
      if (!box) continue;
      const std::size_t q = box->queued;
      if (box->cutting) {
        freed += q;
      } else if (q >= BEHIND) {
        behind.emplace_back(q, std::move(box));
      }
    }
  }
  std::sort(behind.begin(), behind.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  const std::size_t target = limits.maxTotalQueuedBytes / 4 * 3;
  for (auto& [queued, box] : behind) {
    const std::size_t now = held_;
    if (now <= freed || now - freed <= target) break;
    if (box->cutting.exchange(true)) continue;
    if (box->cut) {
      box->cut("the client reads too slowly (furthest behind when the server's " +
               std::to_string(limits.maxTotalQueuedBytes) + " bytes of outgoing frames were full)");
    }
    freed += queued;
  }
}

std::string UserRates::take(const std::string& uid, std::size_t bytes, const Limits& limits) {
  const auto now = std::chrono::steady_clock::now();
  const double writeRate = limits.userWritesPerSecond;
  const double byteRate = limits.userWriteBytesPerSecond;
  std::lock_guard lock(mutex_);
  // Users whose buckets have filled up again are as good as new: forget them now and then.
  if (buckets_.size() > 4096) {
    std::erase_if(buckets_, [&](const auto& entry) {
      return std::chrono::duration<double>(now - entry.second.at).count() > 1.0;
    });
  }
  auto [it, fresh] = buckets_.try_emplace(uid);
  Bucket& b = it->second;
  if (fresh) {
    b.writes = writeRate;
    b.bytes = byteRate;
  } else {
    const double dt = std::chrono::duration<double>(now - b.at).count();
    b.writes = std::min(writeRate, b.writes + writeRate * dt);
    b.bytes = std::min(byteRate, b.bytes + byteRate * dt);
  }
  b.at = now;
  if (b.writes < 1) {
    return "more than " + std::to_string(static_cast<long long>(writeRate)) +
           " writes per second by one user";
  }
  if (static_cast<double>(bytes) > byteRate) {
    return "a write of " + std::to_string(bytes) + " bytes, over the " +
           std::to_string(static_cast<long long>(byteRate)) + " bytes one user may write a second";
  }
  if (b.bytes < static_cast<double>(bytes)) {
    return "more than " + std::to_string(static_cast<long long>(byteRate)) +
           " bytes of writes per second by one user";
  }
  b.writes -= 1;
  b.bytes -= static_cast<double>(bytes);
  return {};
}

// A single pass over the raw text that runs before the parser builds anything. It counts open
// brackets outside strings: with a limit of 1, "[1]" passes and "[[1]]" fails at the second
// bracket. It does not judge validity; unmatched or mixed brackets are left for the parser to
// reject.
bool jsonDepthWithin(std::string_view text, std::size_t maxDepth) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not end the string. A backslash at the very
        // end moves the index past the text, which just ends the loop.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      // `depth` is unsigned, so the closing branch below ignores a surplus bracket rather than
      // wrapping around to a huge number.
      if (++depth > maxDepth) return false;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return true;
}

// The token bucket starts full, so a new connection may send one second's worth of requests at
// once.
Connection::Connection(std::shared_ptr<const ServerContext> ctx, std::string database,
                       std::shared_ptr<DataStore> store, std::string peer, Post post, Write write)
    : ctx_(std::move(ctx)),
      database_(std::move(database)),
      store_(std::move(store)),
      peer_(std::move(peer)),
      post_(std::move(post)),
      write_(std::move(write)),
      id_(nextConnectionId++),
      tokens_(ctx_->limits.requestsPerSecond),
      refilled_(std::chrono::steady_clock::now()) {}

Connection::~Connection() {
  close();
}

void Connection::start() {
  write_(nlohmann::json{{"ev", "hello"},
                        {"server", "glimora-db"},
                        {"protocol", 1},
                        {"database", database_},
                        {"time", store_->nowMs()}}
             .dump());
}

void Connection::close() {
  for (auto& [id, l] : listens_)
    store_->unlisten(l.engineId);
  listens_.clear();
  listenBytes_ = 0;
}

// `body` must be a JSON object (or null, which becomes one), because the two fields are added to
// it by key.
void Connection::reply(const nlohmann::json& r, nlohmann::json body) {
  body["r"] = r;
  body["ok"] = true;
  write_(body.dump());
}

// `r` may be null when the request had no usable number; the client then gets "r":null. `op` and
// `path` only shape the log line, for example: refused set at "a/b", followed by the code and
// message.
void Connection::fail(const nlohmann::json& r, const char* code, const std::string& message,
                      const std::string& op, const std::string& path) {
  write_(nlohmann::json{{"r", r}, {"ok", false}, {"code", code}, {"message", message}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (ctx_->log) {
    std::string what = op.empty() ? std::string("request") : op;
    if (!path.empty()) what += " at \"" + path + "\"";
    ctx_->log(
        "connection " + std::to_string(id_) + " (" + peer_ + ", " +
        (auth_.is_object() ? auth_.value("uid", std::string("?")) : std::string("signed out")) +
        "): refused " + what + ": " + code + ": " + message);
  }
}

// Sends and logs the reason but does not end the connection itself: onMessage returns false right
// after it, and its caller acts on that.
void Connection::closeWith(const char* code, const std::string& message) {
  write_(nlohmann::json{{"ev", "error"}, {"code", code}, {"message", message}}.dump());
  if (ctx_->log) {
    ctx_->log("connection " + std::to_string(id_) + " (" + peer_ + "): closed: " + code + ": " +
              message);
  }
}

// Copies the identity and reads the clock at the moment of the call, so a check that captured the
// context keeps judging by the user who sent the request.
rtdb::RuleContext Connection::ruleContext(const std::string& kind) const {
  rtdb::RuleContext c;
  c.auth = auth_;
  c.nowMs = store_->nowMs();
  c.kind = kind;
  return c;
}

bool Connection::authenticated() {
  if (!signedIn_) return false;
  if (expires_ != 0 && ctx_->nowSeconds() >= expires_) {
    signedIn_ = false;
    admin_ = false;
    auth_ = nullptr;
    endListens(codes::UNAUTHENTICATED, "the token has expired; sign in again");
    return false;
  }
  return true;
}

// A listen lives no longer than the token it was made with: when the token runs out before
// the client signs in again, every listen ends with a cancel.
void Connection::armExpiry() {
  if (!schedule_ || !signedIn_ || expires_ == 0) return;
  const std::int64_t left = std::max<std::int64_t>(0, expires_ - ctx_->nowSeconds());
  schedule_(std::chrono::seconds(left), [self = weak_from_this(), expires = expires_] {
    auto c = self.lock();
    if (!c || c->expires_ != expires) return;  // signed in again since
    if (c->authenticated()) c->armExpiry();    // another clock than the timer's
  });
}

void Connection::endListens(const char* code, const std::string& message) {
  for (const auto& [id, l] : listens_) {
    store_->unlisten(l.engineId);
    write_(nlohmann::json{{"ev", "cancel"}, {"id", id}, {"code", code}, {"message", message}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  listens_.clear();
}

bool Connection::onMessage(std::string_view text) {
  if (text.size() > ctx_->limits.maxMessageBytes) {
    closeWith(codes::BAD_MESSAGE, "message of " + std::to_string(text.size()) +
                                      " bytes is over the limit of " +
                                      std::to_string(ctx_->limits.maxMessageBytes));
    return false;
  }
  if (!jsonDepthWithin(text, ctx_->limits.maxDepth)) {
    closeWith(codes::BAD_MESSAGE,
              "message nested deeper than " + std::to_string(ctx_->limits.maxDepth) + " levels");
    return false;
  }
  // A NUL byte is never part of JSON text; the parser would take it for the end of the text
  // and ignore what follows.
  auto msg = text.find('\0') == std::string_view::npos
                 ? nlohmann::json::parse(text, nullptr, false)
                 : nlohmann::json(nlohmann::json::value_t::discarded);
  if (msg.is_discarded()) {
    if (auto huge = withoutHugeNumbers(text); huge && huge->first.is_object()) {
      const nlohmann::json r = huge->first.contains("r") ? huge->first["r"] : nlohmann::json();
      fail(r.is_number_unsigned() ? r : nlohmann::json(), codes::INVALID_DATA,
           "the number " + huge->second + " is too large for a double");
      return true;
    }
    closeWith(codes::BAD_MESSAGE, "message is not valid JSON");
    return false;
  }
  if (!msg.is_object()) {
    closeWith(codes::BAD_MESSAGE, "message must be a JSON object");
    return false;
  }
  nlohmann::json r = msg.contains("r") ? msg["r"] : nlohmann::json();
  if (!r.is_number_unsigned()) {
    fail(nullptr, codes::INVALID_REQUEST, "every request needs \"r\", a whole number");
    return true;
  }
  // Token bucket: a burst of one second's worth, refilled continuously.
  auto now = std::chrono::steady_clock::now();
  double rate = ctx_->limits.requestsPerSecond;
  tokens_ = std::min(rate, tokens_ + rate * std::chrono::duration<double>(now - refilled_).count());
  refilled_ = now;
  if (tokens_ < 1) {
    fail(r, codes::TOO_MANY_REQUESTS,
         "more than " + std::to_string(static_cast<long long>(rate)) + " requests per second");
    return true;
  }
  tokens_ -= 1;
  auto op = msg.find("op");
  if (op == msg.end() || !op->is_string()) {
    fail(r, codes::INVALID_REQUEST, "every request needs \"op\", its kind in text");
    return true;
  }
  Request req{r, op->get<std::string>(), msg, text.size()};
  std::string path = msg.contains("path") && msg["path"].is_string()
                         ? msg["path"].get<std::string>()
                         : std::string();
  try {
    handle(req);
  } catch (const Refused& e) {
    fail(r, e.code, e.message, req.op, path);
  }
  return true;
}

std::string Connection::clientField(const nlohmann::json& msg) {
  auto c = msg.find("client");
  if (c == msg.end()) return {};
  if (!c->is_string() || !validClientId(c->get<std::string>())) {
    throw Refused{codes::INVALID_REQUEST,
                  "\"client\" must be 16 to 64 letters, digits, '-' or '_'"};
  }
  return c->get<std::string>();
}

nlohmann::json Connection::signInWith(const std::string& token, std::string client) {
  auto check =
      cloud::verifyToken(token, ctx_->tokenSecret, cloud::AUTH_TOKEN_ISSUER, ctx_->nowSeconds());
  const nlohmann::json uidBefore = auth_.is_object() ? auth_["uid"] : nlohmann::json();
  const bool adminBefore = admin_;
  if (!check) {
    signedIn_ = false;
    admin_ = false;
    auth_ = nullptr;
    recheckListens(uidBefore, adminBefore);
    throw Refused{codes::UNAUTHENTICATED, "token refused: " + check.error};
  }
  const auto& claims = *check.claims;
  auto sub = claims.find("sub");
  if (sub == claims.end() || !sub->is_string() || sub->get<std::string>().empty()) {
    throw Refused{codes::UNAUTHENTICATED, "token refused: it names no user"};
  }
  std::string uid = sub->get<std::string>();
  if (!rtdb::validateKey(uid)) {
    throw Refused{codes::UNAUTHENTICATED, "token refused: the user id is not a valid key"};
  }
  auth_ = {{"uid", uid}, {"token", claims}};
  // verifyToken has checked that "admin", when present, is true or false.
  auto admin = claims.find("admin");
  admin_ = admin != claims.end() && admin->get<bool>();
  auto exp = claims.find("exp");
  expires_ = exp != claims.end() && exp->is_number_integer() ? exp->get<std::int64_t>() : 0;
  signedIn_ = true;
  client_ = std::move(client);
  recheckListens(uidBefore, adminBefore);
  armExpiry();
  return {{"uid", uid}, {"admin", admin_}};
}

// The server's sign-in service (AuthService.h): each answer that carries a session token also
// signs the connection in with it.
void Connection::handleSignIn(Request& req) {
  const auto& msg = req.msg;
  if (!ctx_->auth) {
    throw Refused{codes::INVALID_REQUEST,
                  "this server issues no tokens; sign in with {\"op\": \"auth\", \"token\": …}"};
  }
  auto text = [&](const char* name) {
    const auto& v = field(msg, name);
    if (!v.is_string() || v.get<std::string>().empty())
      throw Refused{codes::INVALID_REQUEST, std::string("\"") + name + "\" must be text"};
    return v.get<std::string>();
  };
  auto failed = [](const AuthService::Failure& f) {
    return Refused{
        f.kind == AuthService::Failure::Storage ? codes::WRITE_FAILED : codes::UNAUTHENTICATED,
        f.message};
  };
  if (req.op == "signout") {
    auto out = ctx_->auth->signOut(text("refresh"));
    if (!out.value) throw failed(out.failure);
    const nlohmann::json uidBefore = auth_.is_object() ? auth_["uid"] : nlohmann::json();
    const bool adminBefore = admin_;
    signedIn_ = false;
    admin_ = false;
    auth_ = nullptr;
    expires_ = 0;
    recheckListens(uidBefore, adminBefore);
    return reply(req.r, {{"ended", *out.value}});
  }
  std::string client = clientField(msg);
  AuthService::Outcome<AuthService::Session> out;
  if (req.op == "refresh") {
    out = ctx_->auth->refresh(text("refresh"));
  } else {
    std::string provider = text("provider");
    out = provider == cloud::PROVIDER_ANONYMOUS
              ? ctx_->auth->signInAnonymously()
              : ctx_->auth->signInWithProvider(provider, text("id_token"));
  }
  if (!out.value) throw failed(out.failure);
  nlohmann::json body = signInWith(out.value->token, std::move(client));
  body["token"] = out.value->token;
  body["expires"] = out.value->expires;
  body["provider"] = out.value->provider;
  if (!out.value->refresh.empty()) body["refresh"] = out.value->refresh;
  reply(req.r, std::move(body));
}

void Connection::handle(Request& req) {
  const auto& msg = req.msg;
  const std::string& op = req.op;
  if (op == "auth") {
    const auto& token = field(msg, "token");
    if (!token.is_string()) throw Refused{codes::INVALID_REQUEST, "\"token\" must be text"};
    return reply(req.r, signInWith(token.get<std::string>(), clientField(msg)));
  }
  if (op == "signin" || op == "refresh" || op == "signout") return handleSignIn(req);
  if (op == "sync") return reply(req.r, nlohmann::json::object());

  static const char* KNOWN[] = {"get",  "set", "update", "remove",
                                "push", "cas", "listen", "unlisten"};
  if (std::find(std::begin(KNOWN), std::end(KNOWN), op) == std::end(KNOWN)) {
    throw Refused{codes::INVALID_REQUEST,
                  "unknown op \"" + op +
                      "\" (known: auth, signin, refresh, signout, sync, get, set, update, "
                      "remove, push, cas, listen, unlisten)"};
  }
  if (!authenticated()) {
    throw Refused{codes::UNAUTHENTICATED, expires_ != 0
                                              ? "the token has expired; sign in again"
                                              : "sign in first: {\"op\": \"auth\", \"token\": …}"};
  }
  const rtdb::Rules* rules = admin_ ? nullptr : ctx_->rules.get();
  auto self = weak_from_this();
  auto post = post_;
  nlohmann::json r = req.r;
  // Acknowledgement once durable, on this connection's sequence. A copy of a write applied
  // before gets the first copy's answer.
  auto ack = [self, post, r, op](nlohmann::json body) -> WriteDone {
    return [self, post, r, op, body = std::move(body)](const rtdb::Status& s,
                                                       const WriteOutcome& outcome) {
      post([self, r, op, body, s, outcome]() mutable {
        auto c = self.lock();
        if (!c) return;
        if (c->ctx_->cutBeforeAck && c->cut_ && c->ctx_->cutBeforeAck(op, r.get<std::uint64_t>()))
          return c->cut_();
        if (!s) return c->fail(r, codes::WRITE_FAILED, s.message());
        if (outcome.replayed && op == "push") body["key"] = outcome.pushKey;
        c->reply(r, std::move(body));
      });
    };
  };

  if (op == "unlisten") {
    const auto& id = field(msg, "id");
    if (!id.is_number_unsigned())
      throw Refused{codes::INVALID_REQUEST, "\"id\" must be a whole number"};
    auto it = listens_.find(id.get<std::uint64_t>());
    if (it != listens_.end()) {
      store_->unlisten(it->second.engineId);
      listenBytes_ -= it->second.bytes;
      listens_.erase(it);
    }
    return reply(r, nlohmann::json::object());
  }

  rtdb::Path path = pathField(msg);
  // The server's own records: an operator may look, nobody writes.
  if (reserved(path) && (!admin_ || (op != "get" && op != "listen"))) {
    throw Refused{codes::PERMISSION_DENIED,
                  "permission denied: \"" + std::string(REPLAY_ROOT) + "\" is kept by the server"};
  }
  if (op == "get" || op == "listen") {
    auto params = rtdb::queryFromJson(msg.contains("query") ? msg["query"] : nlohmann::json());
    if (!params) throw Refused{codes::INVALID_REQUEST, params.message()};
    if (rules) {
      if (rtdb::Status s = rules->checkRead(path, store_->root(), ruleContext(op)); !s)
        throw Refused{codes::PERMISSION_DENIED, s.message()};
    }
    if (op == "get") {
      auto snap = store_->snapshot(path, *params);
      if (!snap) throw Refused{codes::INVALID_REQUEST, snap.message()};
      rtdb::NodePtr node = snap->node;
      if (path.isRoot())
        node = rtdb::replaced(node, rtdb::Path().child(std::string(REPLAY_ROOT)), nullptr);
      return reply(r, {{"value", rtdb::toExportJson(node)}});
    }
    const auto& idField = field(msg, "id");
    if (!idField.is_number_unsigned())
      throw Refused{codes::INVALID_REQUEST, "\"id\" must be a whole number"};
    std::uint64_t id = idField.get<std::uint64_t>();
    if (listens_.count(id))
      throw Refused{codes::INVALID_REQUEST, "listen id " + std::to_string(id) + " is in use"};
    if (listens_.size() >= ctx_->limits.maxListeners) {
      throw Refused{codes::LIMIT_EXCEEDED, "more than " +
                                               std::to_string(ctx_->limits.maxListeners) +
                                               " listeners on one connection"};
    }
    // What the listen covers now, against the connection's budget for all its listens.
    std::size_t covers = 0;
    if (auto now = store_->snapshot(path, *params)) covers = rtdb::jsonSize(now->node);
    if (listenBytes_ + covers > ctx_->limits.maxListenBytes) {
      throw Refused{codes::LIMIT_EXCEEDED, "the listens of one connection would cover more than " +
                                               std::to_string(ctx_->limits.maxListenBytes) +
                                               " bytes"};
    }
    bool query = !params->isDefault();
    rtdb::EventMask mask = query ? rtdb::VALUE_EVENTS : (rtdb::VALUE_EVENTS | rtdb::CHILD_EVENTS);
    const std::uint64_t serial = nextSerial_++;
    // The engine calls its sinks one at a time, so `started` needs no lock.
    rtdb::EventSink sink = [self, post, id, serial, query, root = path.isRoot(), ctx = ctx_,
                            box = outbox_,
                            started = false](std::vector<rtdb::Event>&& events) mutable {
      if (box->cutting) return;
      const bool others = !root || withoutServerRecords(events);
      if (!others && started) return;
      auto frame = changeFrame(id, query, started, events, {ctx->limits, ctx->outgoing, box});
      if (!frame) return;
      started = true;
      post([self, id, serial, frame = std::move(*frame)]() mutable {
        if (auto c = self.lock()) c->deliver(id, serial, std::move(frame));
      });
    };
    listens_[id].serial = serial;
    listens_[id].path = path;
    auto engineId = store_->listen(path, *params, mask, std::move(sink));
    if (!engineId) {
      listens_.erase(id);
      throw Refused{codes::INVALID_REQUEST, engineId.message()};
    }
    listens_[id].engineId = *engineId;
    listens_[id].bytes = covers;
    listenBytes_ += covers;
    // After the first data (posted while listening), so a client that has its answer has
    // the data too.
    post([self, r] {
      if (auto c = self.lock()) c->reply(r, nlohmann::json::object());
    });
    return;
  }

  // Every write costs its user, whichever connection it comes by.
  if (!admin_) {
    if (std::string why =
            ctx_->userRates->take(auth_.value("uid", std::string()), req.bytes, ctx_->limits);
        !why.empty())
      throw Refused{codes::TOO_MANY_REQUESTS, why};
  }
  double now = store_->nowMs();
  if (op == "set" || op == "remove" || op == "push") {
    rtdb::Path at = path;
    nlohmann::json body = nlohmann::json::object();
    if (op == "push") {
      if (path.size() >= rtdb::MAX_DEPTH)
        throw Refused{codes::INVALID_DATA, "push at \"" + path.toString() + "\": too deep"};
      std::string key = rtdb::Database::pushKey();
      at = path.child(key);
      body["key"] = key;
    }
    rtdb::NodePtr value = op == "remove" ? nullptr : valueField(msg, "value", at, now);
    WriteCheck check;
    if (rules) {
      auto ctx = ruleContext(op);
      check = [rules, at, value, ctx](const rtdb::NodePtr& root) {
        return rules->checkWrite(root, {{at, value}}, ctx);
      };
    }
    // A set or removal sent again writes the same value again: only a push, which would make
    // a second entry, is tracked.
    WriteOrigin from;
    if (op == "push") {
      from = origin(msg, r.get<std::uint64_t>());
      from.pushKey = body["key"].get<std::string>();
    }
    rtdb::Status s = store_->set(at, value, check, from, ack(body));
    if (!s) {
      bool denied = s.message().starts_with("permission denied") ||
                    s.message().starts_with("validation failed");
      throw Refused{denied ? codes::PERMISSION_DENIED : codes::INVALID_DATA, s.message()};
    }
    return;
  }
  if (op == "update") {
    const auto& values = field(msg, "values");
    if (!values.is_object() || values.empty())
      throw Refused{codes::INVALID_REQUEST, "\"values\" must be an object of relative paths"};
    std::vector<std::pair<rtdb::Path, rtdb::NodePtr>> parts;
    std::vector<std::pair<rtdb::Path, rtdb::NodePtr>> absolute;
    for (auto& [key, value] : values.items()) {
      auto rel = rtdb::Path::parse(key);
      if (!rel) throw Refused{codes::INVALID_DATA, rel.message()};
      if (rel->isRoot())
        throw Refused{codes::INVALID_DATA, "update key \"" + key + "\" names no child"};
      rtdb::Path abs = path.concat(*rel);
      if (reserved(abs)) {
        throw Refused{codes::PERMISSION_DENIED, "permission denied: \"" + std::string(REPLAY_ROOT) +
                                                    "\" is kept by the server"};
      }
      if (abs.size() > rtdb::MAX_DEPTH)
        throw Refused{codes::INVALID_DATA, "update at \"" + abs.toString() + "\": too deep"};
      auto node = rtdb::fromJson(value, abs, now);
      if (!node) throw Refused{codes::INVALID_DATA, node.message()};
      parts.emplace_back(*rel, *node);
      absolute.emplace_back(std::move(abs), std::move(*node));
    }
    WriteCheck check;
    if (rules) {
      auto ctx = ruleContext(op);
      check = [rules, absolute, ctx](const rtdb::NodePtr& root) {
        return rules->checkWrite(root, absolute, ctx);
      };
    }
    rtdb::Status s =
        store_->update(path, std::move(parts), check, WriteOrigin{}, ack(nlohmann::json::object()));
    if (!s) {
      bool denied = s.message().starts_with("permission denied") ||
                    s.message().starts_with("validation failed");
      throw Refused{denied ? codes::PERMISSION_DENIED : codes::INVALID_DATA, s.message()};
    }
    return;
  }
  // cas
  rtdb::NodePtr expected = valueField(msg, "expected", path, now);
  rtdb::NodePtr value = valueField(msg, "value", path, now);
  WriteCheck check;
  if (rules) {
    // A transaction goes on from the value it finds, which takes read access. It is checked
    // before anything is compared, so a refusal says no more than a refused read would,
    // whatever `expected` guessed.
    if (rtdb::Status s = rules->checkRead(path, store_->root(), ruleContext("cas")); !s)
      throw Refused{codes::PERMISSION_DENIED, s.message()};
    auto ctx = ruleContext("cas");
    check = [rules, path, value, ctx](const rtdb::NodePtr& root) {
      return rules->checkWrite(root, {{path, value}}, ctx);
    };
  }
  rtdb::NodePtr current;
  auto written =
      store_->compareAndSet(path, expected, value, check, origin(msg, r.get<std::uint64_t>()),
                            current, ack({{"committed", true}}));
  if (!written) {
    bool denied = written.message().starts_with("permission denied") ||
                  written.message().starts_with("validation failed");
    throw Refused{denied ? codes::PERMISSION_DENIED : codes::INVALID_DATA, written.message()};
  }
  if (!*written) reply(r, {{"committed", false}, {"current", rtdb::toExportJson(current)}});
}

// Read access is checked when a listen attaches. Signing in as someone else (or failing to,
// which signs out) changes what the connection may read, so its listens are checked again
// then; those now refused are detached and the client told.
void Connection::recheckListens(const nlohmann::json& uidBefore, bool adminBefore) {
  const nlohmann::json uidNow = auth_.is_object() ? auth_["uid"] : nlohmann::json();
  if (listens_.empty() || admin_ || !ctx_->rules || (uidNow == uidBefore && admin_ == adminBefore))
    return;
  rtdb::NodePtr root = store_->root();
  rtdb::RuleContext context = ruleContext("listen");
  for (auto it = listens_.begin(); it != listens_.end();) {
    rtdb::Status s = ctx_->rules->checkRead(it->second.path, root, context);
    if (s) {
      ++it;
      continue;
    }
    store_->unlisten(it->second.engineId);
    listenBytes_ -= it->second.bytes;
    write_(nlohmann::json{{"ev", "cancel"},
                          {"id", it->first},
                          {"code", codes::PERMISSION_DENIED},
                          {"message", s.message()}}
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    it = listens_.erase(it);
  }
}

// Needs a signed-in user, since `auth_` must be an object for the lookup; handle calls it only
// after authenticated() has passed. An empty origin marks a write that is not tracked.
WriteOrigin Connection::origin(const nlohmann::json& msg, std::uint64_t r) const {
  WriteOrigin o;
  if (client_.empty()) return o;
  o.uid = auth_.value("uid", std::string());
  o.client = client_;
  o.request = r;
  if (auto a = msg.find("answered"); a != msg.end() && a->is_number_unsigned())
    o.answered = std::min(a->get<std::uint64_t>(), r);
  return o;
}

void Connection::deliver(std::uint64_t listenId, std::uint64_t serial, Frame&& frame) {
  auto it = listens_.find(listenId);
  if (it == listens_.end() || it->second.serial != serial) return;
  if (!authenticated()) return;  // the token ran out before the timer said so
  write_(std::move(frame));
}

}  // namespace glimora::server
