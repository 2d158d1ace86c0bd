// Realtime database: acknowledged (durable) writes per second, one at a time and grouped;
// orderByChild range queries over 1,000,000 children, indexed and scanned; listener fan-out.
//
//   build/glimora_bench --benchmark_filter=Rtdb
//
// Each benchmark repeats and reports the median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <random>

#include "platform/cloud/Database.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Settings.h"
#include "rtdb/Acknowledgement.h"
#include "rtdb/Database.h"
#include "rtdb/PushId.h"

namespace {

using namespace glimora;

std::filesystem::path benchDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("glimora-bench-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

rtdb::Path path(const std::string& text) {
  return *rtdb::Path::parse(text);
}

// Counts completions; `waitFor(n)` blocks until n have arrived.
struct Acks {
  std::mutex m;
  std::condition_variable cv;
  std::uint64_t count = 0;
  rtdb::Completion completion() {
    return [this](const rtdb::Status&) {
      {
        std::lock_guard lock(m);
        ++count;
      }
      // Outside the lock, so that the woken waiter does not block on it at once.
      cv.notify_all();
    };
  }
  void waitFor(std::uint64_t n) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return count >= n; });
  }
};

rtdb::NodePtr player(std::int64_t i) {
  auto obj = rtdb::Node::makeObject();
  obj->mutableChildren().emplace("g", rtdb::Node::makeString("tsq4b" + std::to_string(i % 1000)));
  obj->mutableChildren().emplace("n", rtdb::Node::makeNumber(static_cast<double>(i)));
  return obj;
}

// One write, then wait until it is on disk, then the next. Each is a push of {"n": i}: one
// number row under a fresh key, the same row the SQLite peer of bench/peers/ commits. The
// caller waits as `glimora db set` does (rtdb::Acknowledgement).
void BM_RtdbAckedWriteSingle(benchmark::State& state) {
  auto dir = benchDir("single");
  rtdb::Options options;
  options.file = dir / "w.sqlite";
  auto db = *rtdb::Database::open(options);
  std::uint64_t n = 0;
  for (auto _ : state) {
    auto record = rtdb::Node::makeObject();
    record->mutableChildren().emplace("n", rtdb::Node::makeNumber(static_cast<double>(n++)));
    rtdb::Acknowledgement ack;
    db->set(path("w/" + rtdb::Database::pushKey()), std::move(record), ack.completion());
    if (rtdb::Status s = ack.wait(); !s) return state.SkipWithError(s.message().c_str());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(n));
  db.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RtdbAckedWriteSingle)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// A frame's worth of writes issued together (range(0) of them), then wait for all acks.
void BM_RtdbAckedWriteGrouped(benchmark::State& state) {
  auto dir = benchDir("grouped");
  rtdb::Options options;
  options.file = dir / "w.sqlite";
  auto db = *rtdb::Database::open(options);
  Acks acks;
  std::uint64_t n = 0;
  const auto batch = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    for (std::uint64_t i = 0; i < batch; ++i) {
      db->set(path("w/" + rtdb::Database::pushKey()), player(static_cast<std::int64_t>(n + i)),
              acks.completion());
    }
    n += batch;
    acks.waitFor(n);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(n));
  db.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RtdbAckedWriteGrouped)
    ->UseRealTime()
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

constexpr int CHILDREN = 1000000;
constexpr int WINDOW = 100;

// 1,000,000 children under geo/cell, each {"g": distinct number, "v": i}, in memory.
std::shared_ptr<rtdb::Database> bigCell(bool indexed) {
  rtdb::Options options;  // no file: the query cost is what is measured
  options.maxValueBytes = std::size_t{1} << 30;
  if (indexed) options.indexes = *rtdb::parseIndexes(nlohmann::json{{"geo/$cell", "g"}});
  auto db = *rtdb::Database::open(options);
  std::vector<int> g(CHILDREN);
  std::iota(g.begin(), g.end(), 0);
  std::shuffle(g.begin(), g.end(), std::mt19937(11));
  rtdb::PushIdGenerator keys([] { return std::int64_t{1700000000000}; }, 3);
  auto cell = rtdb::Node::makeObject();
  auto& children = cell->mutableChildren();
  for (int i = 0; i < CHILDREN; ++i) {
    auto child = rtdb::Node::makeObject();
    child->mutableChildren().emplace("g", rtdb::Node::makeNumber(g[static_cast<std::size_t>(i)]));
    child->mutableChildren().emplace("v", rtdb::Node::makeNumber(i));
    children.emplace_hint(children.end(), keys.next(), std::move(child));
  }
  if (!db->set(path("geo/cell"), std::move(cell))) return nullptr;
  return db;
}

void rangeQuery(benchmark::State& state, bool indexed) {
  auto db = bigCell(indexed);
  if (!db) return state.SkipWithError("could not build the data set");
  std::mt19937 rng(1);
  rtdb::Path at = path("geo/cell");
  std::size_t returned = 0;
  for (auto _ : state) {
    double start = static_cast<double>(rng() % (CHILDREN - WINDOW));
    rtdb::QueryParams q;
    q.orderBy = rtdb::OrderBy::Child;
    q.childPath = path("g");
    q.start = rtdb::Bound{*rtdb::OrderValue::fromJson(start), std::nullopt};
    q.end = rtdb::Bound{*rtdb::OrderValue::fromJson(start + WINDOW - 1), std::nullopt};
    auto rows = db->query(at, q);
    returned = rows->size();
    benchmark::DoNotOptimize(rows);
  }
  if (returned != WINDOW) state.SkipWithError("query did not return 100 children");
  state.counters["returned"] = static_cast<double>(returned);
}

void BM_RtdbRangeQueryIndexed(benchmark::State& state) {
  rangeQuery(state, true);
}
void BM_RtdbRangeQueryScan(benchmark::State& state) {
  rangeQuery(state, false);
}
BENCHMARK(BM_RtdbRangeQueryIndexed)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RtdbRangeQueryScan)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// One write into the 1,000,000 indexed children above: a child's ranking value changes, so its
// index entry moves (in memory; what is measured is the write with its index upkeep).
void BM_RtdbIndexedWrite(benchmark::State& state) {
  auto db = bigCell(true);
  if (!db) return state.SkipWithError("could not build the data set");
  std::mt19937 rng(3);
  std::vector<std::string> keys;
  keys.reserve(CHILDREN);
  for (const auto& [key, child] : db->get(path("geo/cell"))->children())
    keys.push_back(key);
  for (auto _ : state) {
    const std::string& key = keys[rng() % keys.size()];
    auto value = rtdb::Node::makeNumber(static_cast<double>(rng() % CHILDREN) + 0.5);
    if (!db->set(path("geo/cell/" + key + "/g"), std::move(value))) {
      return state.SkipWithError("the write was refused");
    }
  }
}
BENCHMARK(BM_RtdbIndexedWrite)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One write seen by 1,000 value listeners, through the game's client, delivered on the main
// thread (one frame).
void BM_RtdbListenerFanOut(benchmark::State& state) {
  auto dir = benchDir("fanout");
  engine::setDataDir(dir);
  engine::Settings::reload();
  auto db = *cloud::Database::getInstance("embedded:bench");
  auto ref = db->getReference("room/state");
  std::uint64_t delivered = 0;
  std::vector<cloud::ListenerRegistration> regs;
  for (int i = 0; i < 1000; ++i) {
    regs.push_back(
        ref.addValueListener([&](const cloud::DataSnapshot& s) { delivered += s.exists(); }));
  }
  engine::MainThread::runPending();
  std::int64_t n = 0;
  for (auto _ : state) {
    ref.setValue({{"turn", ++n}, {"by", "p1"}});
    engine::MainThread::runPending();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(delivered));
  regs.clear();
  cloud::Database::closeAll();
  engine::MainThread::clear();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RtdbListenerFanOut)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
