// The network database server (a glimora-db process on loopback):
//   - fan-out: one write heard by 1,000 listening connections, delivery latency p50 / p99;
//   - acknowledged (durable) writes per second from 100 connections writing as fast as their
//     acknowledgements come back;
//   - server memory per idle connection (resident set growth over 1,000 connections).
//
//   build/glimora_bench --benchmark_filter=Server
//
// The machine's one-minute load average is reported beside each figure ("load1").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/cloud/Auth.h"
#include "platform/cloud/AuthToken.h"
#include "platform/cloud/RemoteClient.h"

namespace {

using namespace glimora;
using Clock = std::chrono::steady_clock;

constexpr const char* SECRET = "bench-secret-0123456789abcdef0123456789";

double load1() {
  std::ifstream in("/proc/loadavg");
  double l = 0;
  in >> l;
  return l;
}

// One glimora-db process for the whole run.
struct ServerProcess {
  pid_t pid = -1;
  std::string url;
  std::filesystem::path dir;

  ServerProcess() {
    static int made = 0;
    dir = std::filesystem::temp_directory_path() /
          ("glimora-bench-server-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
    std::filesystem::remove_all(dir);
    ::setenv("GLIMORA_AUTH_TOKEN_SECRET", SECRET, 1);
    int out[2];
    if (::pipe(out) != 0) std::abort();
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 2);
      ::execl(GLIMORA_DB_BINARY, GLIMORA_DB_BINARY, "serve", "--listen", "127.0.0.1:0",
              "--data-dir", dir.c_str(), "--threads", "4", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
      line += c;
    ::close(out[0]);
    auto at = line.find("ws://");
    auto end = line.find(' ', at);
    url = line.substr(at, end - at) + "/default";
  }
  ~ServerProcess() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(dir);
  }
  std::size_t rssBytes() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (in >> key) {
      if (key == "VmRSS:") {
        std::size_t kb = 0;
        in >> kb;
        return kb * 1024;
      }
    }
    return 0;
  }
};

ServerProcess& server() {
  static ServerProcess s;
  return s;
}

std::string adminToken() {
  auto now = static_cast<std::int64_t>(std::time(nullptr));
  return cloud::signToken({{"iss", cloud::AUTH_TOKEN_ISSUER},
                           {"sub", "bench"},
                           {"admin", true},
                           {"iat", now},
                           {"exp", now + 3600}},
                          SECRET);
}

std::unique_ptr<cloud::RemoteClient> client(cloud::RemoteClient::Handlers h = {},
                                            const std::string& url = server().url) {
  auto c = std::make_unique<cloud::RemoteClient>(*cloud::WsAddress::parse(url), std::move(h));
  c->waitConnected(std::chrono::seconds(30));
  c->call({{"op", "auth"}, {"token", adminToken()}}, std::chrono::seconds(30));
  return c;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void BM_ServerFanOut1000(benchmark::State& state) {
  constexpr int LISTENERS = 1000;
  std::mutex m;
  std::condition_variable cv;
  std::atomic<int> heard{0};
  std::atomic<std::int64_t> expect{-1};
  std::vector<double> latencies;
  Clock::time_point sent;
  std::vector<std::unique_ptr<cloud::RemoteClient>> listeners;
  for (int i = 0; i < LISTENERS; ++i) {
    cloud::RemoteClient::Handlers h;
    h.onData = [&](std::uint64_t, const nlohmann::json& msg) {
      const auto& v = msg.contains("value") ? msg["value"] : nlohmann::json();
      if (!v.is_number() || v.get<std::int64_t>() != expect.load()) return;
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
      std::lock_guard lock(m);
      latencies.push_back(ms);
      if (++heard == LISTENERS) cv.notify_all();
    };
    listeners.push_back(client(std::move(h)));
    listeners.back()->listen("fan/x", nullptr);
  }
  for (auto& l : listeners)
    l->waitIdle(std::chrono::seconds(30));
  auto writer = client();
  std::int64_t n = 0;
  for (auto _ : state) {
    heard = 0;
    expect = ++n;
    sent = Clock::now();
    writer->request({{"op", "set"}, {"path", "fan/x"}, {"value", n}}, {});
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return heard == LISTENERS; });
  }
  state.counters["p50_ms"] = percentile(latencies, 0.50);
  state.counters["p99_ms"] = percentile(latencies, 0.99);
  state.counters["load1"] = load1();
}
BENCHMARK(BM_ServerFanOut1000)->Iterations(50)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_ServerAckedWrites100(benchmark::State& state) {
  constexpr int CONNECTIONS = 100;
  constexpr int WINDOW = 32;
  std::vector<std::unique_ptr<cloud::RemoteClient>> writers;
  for (int i = 0; i < CONNECTIONS; ++i)
    writers.push_back(client());
  for (auto _ : state) {
    std::atomic<std::int64_t> acked{0};
    std::atomic<bool> stop{false};
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int k = 0; k < CONNECTIONS; ++k) {
      threads.emplace_back([&, k] {
        std::int64_t i = 0;
        while (!stop) {
          for (int w = 0; w < WINDOW; ++w, ++i) {
            writers[k]->request(
                {{"op", "set"},
                 {"path", "w/c" + std::to_string(k) + "/" + std::to_string(i % 1000)},
                 {"value", {{"i", i}}}},
                [&](const nlohmann::json& r) {
                  if (r.value("ok", false)) ++acked;
                });
          }
          writers[k]->waitIdle(std::chrono::seconds(30));
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    stop = true;
    for (auto& t : threads)
      t.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    state.counters["writes_per_s"] = static_cast<double>(acked) / seconds;
  }
  state.counters["load1"] = load1();
}
BENCHMARK(BM_ServerAckedWrites100)->Iterations(1)->Repetitions(3)->UseManualTime();

void BM_ServerIdleConnectionMemory(benchmark::State& state) {
  constexpr int CONNECTIONS = 1000;
  for (auto _ : state) {
    // A fresh server each time: memory freed by earlier connections would hide the growth.
    ServerProcess fresh;
    {
      auto warm = client({}, fresh.url);  // the first connection's one-time costs
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::size_t before = fresh.rssBytes();
    std::vector<std::unique_ptr<cloud::RemoteClient>> idle;
    for (int i = 0; i < CONNECTIONS; ++i)
      idle.push_back(client({}, fresh.url));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::size_t after = fresh.rssBytes();
    state.counters["bytes_per_connection"] =
        (static_cast<double>(after) - static_cast<double>(before)) / CONNECTIONS;
    idle.clear();
  }
  state.counters["load1"] = load1();
}
BENCHMARK(BM_ServerIdleConnectionMemory)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
