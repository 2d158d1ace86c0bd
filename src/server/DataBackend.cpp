#include "server/DataBackend.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "platform/cloud/Database.h"

namespace glimora::server {
namespace {

// The records of clients' writes: REPLAY_ROOT/replay/<uid>/<client>, an object
//   {"seen": <ms, refreshed now and then>,
//    "a": {"<bucket>": {"<request>": true | "<push key>"}}}
// with one small row per answer, in buckets of consecutive request numbers
// (request / answersPerBucket): a write adds one row, and the answers the client has heard go
// a whole bucket at a time, one range of rows.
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

// False for a record this server could not have written (it is then ignored; the client's
// next write starts it again).
bool decode(const rtdb::NodePtr& node, Record& out) {
  if (!node || !node->isObject()) return false;
  rtdb::NodePtr seen = node->child("seen");
  if (!seen || seen->kind() != rtdb::Kind::Number) return false;
  out.seenMs = static_cast<std::int64_t>(seen->asNumber());
  rtdb::NodePtr buckets = node->child("a");
  if (!buckets) return true;
  for (const auto& [b, bucket] : buckets->children()) {
    for (const auto& [k, v] : bucket->children()) {
      std::uint64_t n = 0;
      auto [end, ec] = std::from_chars(k.data(), k.data() + k.size(), n);
      if (ec != std::errc() || end != k.data() + k.size()) return false;
      if (v->kind() == rtdb::Kind::String) {
        out.answers[n] = v->asString();
      } else if (v->kind() == rtdb::Kind::Bool && v->asBool()) {
        out.answers[n] = std::string();
      } else {
        return false;
      }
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
    auto found = records_.find(key);
    const bool fresh = found == records_.end();
    const rtdb::Path at = replayPath().child(origin.uid).child(origin.client);
    const rtdb::Path answersAt = at.child(std::string("a"));
    const std::uint64_t per = std::max<std::uint64_t>(1, replay_.answersPerBucket);
    const std::uint64_t mine = origin.request / per;
    values.emplace_back(answersAt.child(std::to_string(mine)).child(std::to_string(origin.request)),
                        origin.pushKey.empty() ? rtdb::Node::makeBool(true)
                                               : rtdb::Node::makeString(origin.pushKey));
    // Buckets whose answers the client has all had (it never sends those requests again),
    // then the oldest beyond the cap; never the bucket written to now.
    std::vector<std::uint64_t> dropped;  // buckets
    if (!fresh) {
      const auto& answers = found->second.answers;
      std::size_t kept = answers.size() + 1;
      auto it = answers.begin();
      while (it != answers.end()) {
        const std::uint64_t bucket = it->first / per;
        if (bucket == mine) break;
        if ((bucket + 1) * per > origin.answered && kept <= replay_.maxAnswers) break;
        dropped.push_back(bucket);
        values.emplace_back(answersAt.child(std::to_string(bucket)), nullptr);
        for (; it != answers.end() && it->first / per == bucket; ++it)
          --kept;
      }
    }
    // The time of the last write, for expiry, refreshed only now and then.
    const double refreshMs = std::min(replay_.ttlMs / 8, MAX_SWEEP_EVERY_MS / 10);
    const bool touch = fresh || static_cast<double>(now - found->second.seenMs) >= refreshMs;
    if (touch)
      values.emplace_back(at.child(std::string("seen")),
                          rtdb::Node::makeNumber(static_cast<double>(now)));

    std::vector<RecordKey> expired;
    const double sweepEvery = std::min(replay_.ttlMs / 4, MAX_SWEEP_EVERY_MS);
    if (static_cast<double>(now - lastSweepMs_) >= sweepEvery) {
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
    if (!s) return s;  // nothing written, nothing to note
    Record& record = records_[key];
    for (std::uint64_t bucket : dropped) {
      record.answers.erase(record.answers.lower_bound(bucket * per),
                           record.answers.lower_bound((bucket + 1) * per));
    }
    record.answers[origin.request] = origin.pushKey;
    if (touch) record.seenMs = now;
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
