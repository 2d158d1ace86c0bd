// The live geo query of the shared rockets: a 12 km query over a store of 1,000,000 entries
// spread over a country-sized area, from `initializeListeners` to ready, on the game's
// database client over the database engine. Also counts the entries whose exact position the
// query reads (through the location parser; entries whose stored cell lies well outside the
// circle are not read) against those inside its circle, and checks every query's entered keys
// against a brute-force count.
//
//   build/glimora_bench --benchmark_filter=GeoQuery
//
// The engine runs in memory: what is measured is the query path (planning, range queries,
// delivery on the main thread, parsing and the circle test), not the disk. The indexed run
// uses the index the shipped settings declare for the store; the scan run has none.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "backend/geo/BaseGeoLocationParser.h"
#include "backend/geo/CircleCover.h"
#include "backend/geo/GeoFire.h"
#include "backend/geo/GeoHash.h"
#include "backend/geo/GeoHashQuery.h"
#include "backend/geo/GeoQuery.h"
#include "backend/geo/GeoUtils.h"
#include "platform/cloud/Database.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Settings.h"
#include "rtdb/Database.h"
#include "rtdb/Index.h"
#include "rtdb/PushId.h"

namespace {

using namespace glimora;

constexpr int ENTRIES = 1000000;
constexpr double RADIUS_KM = 12.0;
// About the size of India: 27 degrees of latitude by 29 of longitude.
constexpr double SOUTH = 8.0, NORTH = 35.0, WEST = 68.0, EAST = 97.0;
constexpr const char* STORE = "fireworks_geo_fire/bench";
// Buckets of the brute-force check, in degrees; wider than the query's circle.
constexpr double BUCKET = 0.25;

struct Lcg {
  std::uint64_t state;
  double next() {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state >> 11) / static_cast<double>(1ull << 53);
  }
};

std::pair<int, int> bucketOf(double latitude, double longitude) {
  return {static_cast<int>(std::floor(latitude / BUCKET)),
          static_cast<int>(std::floor(longitude / BUCKET))};
}

// The store's entries, built once and shared (nodes are immutable) by every engine.
struct Dataset {
  rtdb::NodePtr store;
  std::map<std::pair<int, int>, std::vector<std::pair<double, double>>> buckets;

  Dataset() {
    Lcg rng{20201025};
    rtdb::PushIdGenerator keys([] { return std::int64_t{1700000000000}; }, 7);
    auto node = rtdb::Node::makeObject();
    auto& children = node->mutableChildren();
    for (int i = 0; i < ENTRIES; ++i) {
      double latitude = SOUTH + rng.next() * (NORTH - SOUTH);
      double longitude = WEST + rng.next() * (EAST - WEST);
      auto l = rtdb::Node::makeObject();
      l->mutableChildren().emplace("0", rtdb::Node::makeNumber(latitude));
      l->mutableChildren().emplace("1", rtdb::Node::makeNumber(longitude));
      auto entry = rtdb::Node::makeObject();
      entry->mutableChildren().emplace(
          "g", rtdb::Node::makeString(GeoHash(latitude, longitude).getGeoHashString()));
      entry->mutableChildren().emplace("l", std::move(l));
      children.emplace_hint(children.end(), keys.next(), std::move(entry));
      buckets[bucketOf(latitude, longitude)].emplace_back(latitude, longitude);
    }
    store = std::move(node);
  }

  long inside(const GeoLocation& center, double metres) const {
    auto [row, column] = bucketOf(center.latitude, center.longitude);
    long count = 0;
    for (int r = row - 1; r <= row + 1; ++r) {
      for (int c = column - 1; c <= column + 1; ++c) {
        auto found = buckets.find({r, c});
        if (found == buckets.end()) continue;
        for (const auto& [latitude, longitude] : found->second) {
          count +=
              GeoUtils::distance(center.latitude, center.longitude, latitude, longitude) <= metres;
        }
      }
    }
    return count;
  }
};

const Dataset& dataset() {
  static const Dataset data;
  return data;
}

class CountingParser : public BaseGeoLocationParser {
 public:
  GeoLocation parse(const cloud::DataSnapshot& snapshot) override {
    ++parsed;
    return BaseGeoLocationParser::parse(snapshot);
  }
  long parsed = 0;
};

void queryUntilReady(benchmark::State& state, bool indexed) {
  const Dataset& data = dataset();
  rtdb::Options options;  // no file: in memory
  options.name = "geo-bench";
  options.maxValueBytes = std::size_t{1} << 30;
  if (indexed) {
    auto declared = engine::Settings::getJson("database_indexes");
    auto indexes = rtdb::parseIndexes(declared.value_or(nullptr));
    if (!indexes) return state.SkipWithError(indexes.message().c_str());
    options.indexes = std::move(*indexes);
  }
  auto opened = rtdb::Database::open(std::move(options));
  if (!opened) return state.SkipWithError(opened.message().c_str());
  std::shared_ptr<rtdb::Database> engine = *opened;
  rtdb::Path storePath = *rtdb::Path::parse(STORE);
  if (!engine->set(storePath, data.store)) return state.SkipWithError("could not load the store");
  if (indexed && !engine->hasIndex(storePath, *rtdb::Path::parse("g"))) {
    return state.SkipWithError("the settings declare no index for the store's \"g\"");
  }
  auto db =
      std::make_shared<cloud::Database>(cloud::Database::Token{}, "embedded:geo-bench", engine);
  auto parser = std::make_shared<CountingParser>();
  GeoFire geoFire(db->getReference(STORE), parser);

  Lcg rng{7};
  long read = 0, inside = 0, queries = 0, delivered = 0;
  std::size_t ranges = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Centres at least a radius inside the area, so every circle is full.
    GeoLocation center(SOUTH + 0.2 + rng.next() * (NORTH - SOUTH - 0.4),
                       WEST + 0.2 + rng.next() * (EAST - WEST - 0.4));
    parser->parsed = 0;
    bool ready = false;
    long entered = 0;
    GeoQuery query = geoFire.queryAtLocation(center, RADIUS_KM);
    query.keyEnteredListeners().subscribe(
        [&](const std::string&, const GeoLocation&) { ++entered; });
    query.geoQueryReadyListeners().subscribe([&] { ready = true; });
    state.ResumeTiming();

    query.initializeListeners();
    for (int frame = 0; frame < 1000 && !ready; ++frame)
      engine::MainThread::runPending();

    state.PauseTiming();
    long expected = data.inside(center, RADIUS_KM * 1000);
    if (!ready || entered != expected) {
      state.SkipWithError("the query missed keys or never became ready");
      break;
    }
    // One child listener per range.
    ranges += engine->listenerCount();
    // The entries the ranges hold: what the database delivers to the query.
    for (const GeoHashQuery& range : CircleCover::ranges(center, RADIUS_KM * 1000)) {
      rtdb::QueryParams params;
      params.orderBy = rtdb::OrderBy::Child;
      params.childPath = *rtdb::Path::parse("g");
      params.start = rtdb::Bound{*rtdb::OrderValue::fromJson(range.getStartValue()), std::nullopt};
      params.end = rtdb::Bound{*rtdb::OrderValue::fromJson(range.getEndValue()), std::nullopt};
      if (auto rows = engine->query(storePath, params))
        delivered += static_cast<long>(rows->size());
    }
    read += parser->parsed;
    inside += entered;
    ++queries;
    query.reset();
    state.ResumeTiming();
  }
  engine::MainThread::clear();
  if (queries == 0) return;
  state.counters["read"] = static_cast<double>(read) / static_cast<double>(queries);
  state.counters["inside"] = static_cast<double>(inside) / static_cast<double>(queries);
  state.counters["delivered"] = static_cast<double>(delivered) / static_cast<double>(queries);
  state.counters["ranges"] = static_cast<double>(ranges) / static_cast<double>(queries);
  state.counters["overfetch"] = static_cast<double>(read) / static_cast<double>(inside);
}

void BM_GeoQueryReadyIndexed(benchmark::State& state) {
  queryUntilReady(state, true);
}
void BM_GeoQueryReadyScan(benchmark::State& state) {
  queryUntilReady(state, false);
}
BENCHMARK(BM_GeoQueryReadyIndexed)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GeoQueryReadyScan)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
