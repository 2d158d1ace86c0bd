// Geohash throughput: encoding positions, and planning the ranges of a live geo query (done
// whenever a player's query circle moves).
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "backend/geo/GeoHash.h"
#include "backend/geo/GeoHashQuery.h"
#include "backend/geo/GeoLocation.h"

namespace {

// Positions spread over the inhabited latitudes, the same every run.
std::vector<glimora::GeoLocation> samplePositions(std::size_t count) {
  std::vector<glimora::GeoLocation> positions;
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state >> 11) / static_cast<double>(1ull << 53);
  };
  for (std::size_t i = 0; i < count; ++i) {
    positions.emplace_back(next() * 140 - 70, next() * 360 - 180);
  }
  return positions;
}

void BM_GeoHashEncode(benchmark::State& state) {
  const auto precision = static_cast<int>(state.range(0));
  const auto positions = samplePositions(4096);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& p = positions[i++ & 4095];
    glimora::GeoHash hash(p.latitude, p.longitude, precision);
    benchmark::DoNotOptimize(hash);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GeoHashEncode)->Arg(4)->Arg(10)->Arg(22);

// Radius in metres: 300 (the shared effigy) and 12000 (nearby rockets).
void BM_QueriesAtLocation(benchmark::State& state) {
  const auto radius = static_cast<double>(state.range(0));
  const auto positions = samplePositions(4096);
  std::size_t i = 0;
  for (auto _ : state) {
    auto queries = glimora::GeoHashQuery::queriesAtLocation(positions[i++ & 4095], radius);
    benchmark::DoNotOptimize(queries);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueriesAtLocation)->Arg(300)->Arg(12000);

}  // namespace
