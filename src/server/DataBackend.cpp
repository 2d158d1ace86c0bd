#include "server/DataBackend.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/cloud/Database.h"

namespace glimora::server {
namespace {

// The records of clients' writes: REPLAY_ROOT/replay/<uid>/<client>, one text leaf each (one
// row to rewrite per write, whatever the number of answers it holds):
//   {"seen": <ms of the client's last write>, "answers": {"<request>": true | "<push key>"}}
const rtdb::Path& replayPath() {
  static const rtdb::Path path =
      rtdb::Path().child(std::string(REPLAY_ROOT)).child(std::string("replay"));
  return path;
}

const rtdb::Path& reservedPath() {
  static const rtdb::Path path = rtdb::Path().child(std::string(REPLAY_ROOT));
  return path;
}

// Records are swept at most this often (and at the first write after a start).
constexpr double MAX_SWEEP_EVERY_MS = 10 * 60 * 1000;
// Records dropped by one sweep; the rest go with the next write.
constexpr std::size_t MAX_SWEPT = 1000;

struct Record {
  std::int64_t seenMs = 0;
  std::map<std::uint64_t, std::string> answers;  // request -> "" (applied) or a push key
};
using RecordKey = std::pair<std::string, std::string>;  // uid, client

// Written on every tracked write, so built by hand (push keys need no escaping).
std::string encode(const Record& r) {
  std::string out = "{\"seen\":" + std::to_string(r.seenMs) + ",\"answers\":{";
  bool first = true;
  for (const auto& [n, a] : r.answers) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += std::to_string(n);
    out += "\":";
    if (a.empty()) {
      out += "true";
    } else {
      out += '"';
      out += a;
      out += '"';
    }
  }
  out += "}}";
  return out;
}

// False for a record this server could not have written (it is then ignored, and replaced by
// the client's next write).
bool decode(const rtdb::NodePtr& node, Record& out) {
  if (!node || node->kind() != rtdb::Kind::String) return false;
  auto j = nlohmann::json::parse(node->asString(), nullptr, false);
  if (!j.is_object() || !j.contains("seen") || !j["seen"].is_number_integer() ||
      !j.contains("answers") || !j["answers"].is_object()) {
    return false;
  }
  out.seenMs = j["seen"].get<std::int64_t>();
  for (auto& [k, v] : j["answers"].items()) {
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(k.data(), k.data() + k.size(), n);
    if (ec != std::errc() || end != k.data() + k.size()) return false;
    if (v.is_string()) {
      out.answers[n] = v.get<std::string>();
    } else if (v == true) {
      out.answers[n] = std::string();
    } else {
      return false;
    }
  }
  return true;
}

rtdb::Completion plain(WriteDone done) {
  return [done = std::move(done)](const rtdb::Status& s) { done(s, WriteOutcome{}); };
}

class EngineStore : public DataStore {
 public:
  EngineStore(std::shared_ptr<rtdb::Database> engine, ReplayOptions replay)
      : engine_(std::move(engine)), replay_(replay) {
    rtdb::NodePtr all = engine_->get(replayPath());
    if (!all || !all->isObject()) return;
    for (const auto& [uid, clients] : all->children()) {
      if (!clients->isObject()) continue;
      for (const auto& [client, node] : clients->children()) {
        Record r;
        if (decode(node, r)) records_.emplace(RecordKey{uid, client}, std::move(r));
      }
    }
  }

  rtdb::Result<rtdb::Snapshot> snapshot(const rtdb::Path& path,
                                        const rtdb::QueryParams& params) override {
    return engine_->snapshot(path, params);
  }
  rtdb::NodePtr root() override { return engine_->get(rtdb::Path()); }

  rtdb::Status update(const rtdb::Path& base,
                      std::vector<std::pair<rtdb::Path, rtdb::NodePtr>> values,
                      const WriteCheck& check, const WriteOrigin& origin, WriteDone done) override {
    std::lock_guard lock(writeMutex_);
    if (const std::string* answer = answerOf(origin)) return replayed(*answer, std::move(done));
    if (check) {
      if (rtdb::Status s = check(engine_->get(rtdb::Path())); !s) return s;
    }
    if (!origin.tracked()) return engine_->update(base, std::move(values), plain(std::move(done)));
    for (auto& [rel, node] : values)
      rel = base.concat(rel);
    return writeTracked(std::move(values), origin, std::move(done));
  }

  rtdb::Status set(const rtdb::Path& path, rtdb::NodePtr value, const WriteCheck& check,
                   const WriteOrigin& origin, WriteDone done) override {
    std::lock_guard lock(writeMutex_);
    if (const std::string* answer = answerOf(origin)) return replayed(*answer, std::move(done));
    if (check) {
      if (rtdb::Status s = check(engine_->get(rtdb::Path())); !s) return s;
    }
    if (path.isRoot()) return setRoot(std::move(value), std::move(done));
    if (!origin.tracked()) return engine_->set(path, std::move(value), plain(std::move(done)));
    if (std::size_t size = rtdb::jsonSize(value); size > engine_->options().maxValueBytes) {
      // As the engine words it for a plain set.
      return rtdb::Error{"value at \"" + path.toString() + "\" is " + std::to_string(size) +
                         " bytes, over the limit of " +
                         std::to_string(engine_->options().maxValueBytes) + " bytes"};
    }
    return writeTracked({{path, std::move(value)}}, origin, std::move(done));
  }

  rtdb::Result<bool> compareAndSet(const rtdb::Path& path, const rtdb::NodePtr& expected,
                                   rtdb::NodePtr value, const WriteCheck& check,
                                   const WriteOrigin& origin, rtdb::NodePtr& current,
                                   WriteDone done) override {
    std::lock_guard lock(writeMutex_);
    if (const std::string* answer = answerOf(origin)) {
      if (rtdb::Status s = replayed(*answer, std::move(done)); !s) return rtdb::Error{s.message()};
      return true;
    }
    current = engine_->get(path);
    // The server's records are no part of what a client compares.
    if (path.isRoot()) current = rtdb::replaced(current, reservedPath(), nullptr);
    if (!rtdb::equals(current, expected)) return false;
    if (check) {
      if (rtdb::Status s = check(engine_->get(rtdb::Path())); !s) return rtdb::Error{s.message()};
    }
    // Every write goes through this store and its lock: nothing lands between the comparison
    // above and the write below.
    rtdb::Status s;
    if (path.isRoot()) {
      s = setRoot(std::move(value), std::move(done));
    } else if (!origin.tracked()) {
      s = engine_->set(path, std::move(value), plain(std::move(done)));
    } else {
      s = writeTracked({{path, std::move(value)}}, origin, std::move(done));
    }
    if (!s) return rtdb::Error{s.message()};
    return true;
  }

  rtdb::Result<rtdb::ListenerId> listen(const rtdb::Path& path, const rtdb::QueryParams& params,
                                        rtdb::EventMask mask, rtdb::EventSink sink) override {
    return engine_->listen(path, params, mask, std::move(sink));
  }
  void unlisten(rtdb::ListenerId id) override { engine_->unlisten(id); }
  double nowMs() override { return engine_->nowMs(); }
  void flush() override { engine_->flush(); }

 private:
  // Under writeMutex_: the answer of an earlier copy of this write, or null.
  const std::string* answerOf(const WriteOrigin& origin) const {
    if (!origin.tracked()) return nullptr;
    auto it = records_.find(RecordKey{origin.uid, origin.client});
    if (it == records_.end()) return nullptr;
    auto a = it->second.answers.find(origin.request);
    return a == it->second.answers.end() ? nullptr : &a->second;
  }

  // A copy of an applied write: answered as the first copy was, once everything applied so
  // far (that copy included) is durable.
  rtdb::Status replayed(const std::string& answer, WriteDone done) {
    WriteOutcome outcome{true, answer};
    return engine_->update(
        rtdb::Path(), {},
        [done = std::move(done), outcome](const rtdb::Status& s) { done(s, outcome); });
  }

  // The whole tree replaced: the server's records stay (they are lost only to a value that is
  // not an object, which leaves no room for them).
  rtdb::Status setRoot(rtdb::NodePtr value, WriteDone done) {
    rtdb::NodePtr mine = engine_->get(reservedPath());
    bool keep = mine && (!value || value->isObject());
    if (keep) value = rtdb::replaced(value, reservedPath(), mine);
    rtdb::Status s = engine_->set(rtdb::Path(), std::move(value), plain(std::move(done)));
    if (s && !keep) records_.clear();
    return s;
  }

  // Writes `values` (absolute paths) and the client's record in one batch, with the records
  // of clients gone silent removed when a sweep is due.
  rtdb::Status writeTracked(std::vector<std::pair<rtdb::Path, rtdb::NodePtr>> values,
                            const WriteOrigin& origin, WriteDone done) {
    const auto now = static_cast<std::int64_t>(engine_->nowMs());
    RecordKey key{origin.uid, origin.client};
    auto [it, fresh] = records_.try_emplace(key);
    Record& record = it->second;
    const std::int64_t seenBefore = record.seenMs;
    record.seenMs = now;
    // The client has had these answers, so it never sends those requests again.
    record.answers.erase(record.answers.begin(), record.answers.lower_bound(origin.answered));
    record.answers[origin.request] = origin.pushKey;
    while (record.answers.size() > replay_.maxAnswers)
      record.answers.erase(record.answers.begin());
    values.emplace_back(replayPath().child(origin.uid).child(origin.client),
                        rtdb::Node::makeString(encode(record)));

    std::vector<RecordKey> expired;
    const double sweepEvery = std::min(replay_.ttlMs / 4, MAX_SWEEP_EVERY_MS);
    if (now - lastSweepMs_ >= sweepEvery) {
      lastSweepMs_ = now;
      for (const auto& [k, r] : records_) {
        if (k == key || static_cast<double>(now - r.seenMs) < replay_.ttlMs) continue;
        values.emplace_back(replayPath().child(k.first).child(k.second), nullptr);
        expired.push_back(k);
        if (expired.size() >= MAX_SWEPT) {
          lastSweepMs_ = 0;  // more at the next write
          break;
        }
      }
    }
    rtdb::Status s = engine_->update(rtdb::Path(), std::move(values), plain(std::move(done)));
    if (!s) {
      // Nothing was written: this request has no answer. (Answers dropped above had been
      // heard by the client already.)
      if (fresh) {
        records_.erase(it);
      } else {
        record.answers.erase(origin.request);
        record.seenMs = seenBefore;
      }
      return s;
    }
    for (const auto& k : expired)
      records_.erase(k);
    return s;
  }

  std::shared_ptr<rtdb::Database> engine_;
  ReplayOptions replay_;
  std::mutex writeMutex_;
  // Under writeMutex_: what the tree holds under replayPath(), decoded.
  std::map<RecordKey, Record> records_;
  std::int64_t lastSweepMs_ = 0;
};

}  // namespace

std::shared_ptr<DataStore> engineStore(std::shared_ptr<rtdb::Database> engine,
                                       ReplayOptions replay) {
  return std::make_shared<EngineStore>(std::move(engine), replay);
}

rtdb::Result<std::shared_ptr<EngineBackend>> EngineBackend::open(
    const std::vector<std::string>& names, ReplayOptions replay) {
  auto backend = std::make_shared<EngineBackend>();
  for (const auto& name : names) {
    auto engine = cloud::Database::openEngine("embedded:" + name);
    if (!engine) return engine.error();
    backend->stores_.emplace_back(name, engineStore(*engine, replay));
  }
  return backend;
}

std::shared_ptr<DataStore> EngineBackend::find(const std::string& name) {
  for (auto& [n, store] : stores_) {
    if (n == name) return store;
  }
  return nullptr;
}

std::vector<std::string> EngineBackend::names() const {
  std::vector<std::string> out;
  for (const auto& [n, store] : stores_)
    out.push_back(n);
  return out;
}

}  // namespace glimora::server
