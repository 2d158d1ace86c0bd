// Bounded parsing of database values: what refusing an oversized value costs (time and peak
// memory), and what the bounds cost a value that fits, against the library's own parser.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <string>

#include "rtdb/Node.h"

namespace {

using namespace glimora::rtdb;

std::string arrayText(std::size_t elements) {
  std::string s = "[1";
  s.reserve(elements * 2 + 2);
  for (std::size_t i = 1; i < elements; ++i)
    s += ",1";
  s += "]";
  return s;
}

double statusMb(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field, 0) == 0)
      return std::stod(line.substr(std::string(field).size())) / 1024.0;
  }
  return 0;
}

// Resident memory now, after handing freed memory back and resetting the peak (Linux:
// clear_refs 5 resets VmHWM), in MB.
double startPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return statusMb("VmRSS:");
}

// A 20 MB array of 10 million ones against the default 16 MB limit (its stored form, keyed
// by index, is far larger): refused while parsing.
void BM_RtdbRefuseOversizedValue(benchmark::State& state) {
  const std::string text = arrayText(10 * 1024 * 1024);
  double peak = 0;
  for (auto _ : state) {
    double base = startPeak();
    auto node = parseJson(text, Path(), 0);
    if (node.isOk()) state.SkipWithError("an oversized value was accepted");
    peak = std::max(peak, statusMb("VmHWM:") - base);
  }
  state.counters["peak_growth_MB"] = peak;
}
BENCHMARK(BM_RtdbRefuseOversizedValue)->Unit(benchmark::kMillisecond)->Iterations(3);

// A value that fits (a 1 MB object of records): arg 0 parses through the bounded parser,
// arg 1 through the library's unbounded one, both then converted to a tree.
void BM_RtdbParseValue(benchmark::State& state) {
  std::string text = "{";
  for (int i = 0; i < 10000; ++i) {
    if (i) text += ",";
    text += "\"p" + std::to_string(i) + R"(":{"name":"Asha","coins":)" + std::to_string(i) +
            R"(,"tags":["a","b"],"ok":true})";
  }
  text += "}";
  const bool library = state.range(0) == 1;
  for (auto _ : state) {
    if (library) {
      auto node = fromJson(nlohmann::json::parse(text), Path(), 0);
      benchmark::DoNotOptimize(node);
    } else {
      auto node = parseJson(text, Path(), 0);
      benchmark::DoNotOptimize(node);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RtdbParseValue)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
