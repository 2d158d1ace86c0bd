// The network database server (a glimora-db process on loopback):
//   - fan-out: one write heard by 1,000 listening connections, delivery latency p50 / p99;
//   - acknowledged (durable) writes per second from 100 connections, each keeping 32 writes
//     in flight and sending the next as soon as an acknowledgement comes back;
//   - server memory per idle connection (resident set growth over 1,000 connections).
//
//   build/glimora_bench --benchmark_filter=Server
//
// The client side is a bare WebSocket load generator: all connections share a few io threads
// of their own (not one thread per connection), a message is recognised by a substring search
// rather than parsed, and send and receive times come from one steady clock. So the figures
// are the server's, not the client's.
//
// GLIMORA_DB_BASELINE=/path/to/an/older/glimora-db adds each benchmark again against that
// binary ("…/baseline"), run next to the current one in the same session.
//
// The machine's one-minute load average is reported beside each figure ("load1").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cloud/Auth.h"
#include "platform/cloud/AuthToken.h"

namespace {

using namespace glimora;
using Clock = std::chrono::steady_clock;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr const char* SECRET = "bench-secret-0123456789abcdef0123456789";
int clientThreads() {
  const char* v = std::getenv("GLIMORA_BENCH_CLIENT_THREADS");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 4;
}

// Extra words for the server's command line, split at spaces.
std::vector<std::string> wordsOf(const char* text) {
  std::vector<std::string> out;
  std::istringstream in(text ? text : "");
  for (std::string w; in >> w;)
    out.push_back(w);
  return out;
}

double load1() {
  std::ifstream in("/proc/loadavg");
  double l = 0;
  in >> l;
  return l;
}

// One glimora-db process.
struct ServerProcess {
  pid_t pid = -1;
  std::string host;
  std::string port;
  std::filesystem::path dir;

  explicit ServerProcess(const std::string& binary, const std::vector<std::string>& extra = {}) {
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
      std::vector<std::string> argv = {binary,        "serve",      "--listen",
                                       "127.0.0.1:0", "--data-dir", dir.string()};
      argv.insert(argv.end(), extra.begin(), extra.end());
      std::vector<char*> args;
      for (auto& a : argv)
        args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
      line += c;
    ::close(out[0]);
    // "glimora-db: listening on ws://127.0.0.1:PORT (databases: …)"
    auto at = line.find("ws://");
    if (at == std::string::npos) {
      std::fprintf(stderr, "%s did not start: %s\n", binary.c_str(), line.c_str());
      std::abort();
    }
    auto end = line.find(' ', at);
    std::string hostPort = line.substr(at + 5, end - at - 5);
    auto colon = hostPort.rfind(':');
    host = hostPort.substr(0, colon);
    port = hostPort.substr(colon + 1);
  }
  ~ServerProcess() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(dir);
  }
  // CPU time of all its threads so far, in seconds (user and system).
  double cpuSeconds() const {
    double total = 0;
    std::error_code ec;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
      std::ifstream in(task.path() / "schedstat");
      double ns = 0;
      if (in >> ns) total += ns / 1e9;
    }
    return total;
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

// What a binary is started with: the baseline as its own benchmark ran it.
struct Binary {
  std::string path;
  std::vector<std::string> args;
};

// One server per binary for the whole run.
ServerProcess& server(const Binary& binary) {
  static std::map<std::string, std::unique_ptr<ServerProcess>> servers;
  auto& s = servers[binary.path];
  if (!s) s = std::make_unique<ServerProcess>(binary.path, binary.args);
  return *s;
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

// Connections spread over a few io threads. Set-up (connect, sign in, listen) is synchronous
// on the caller's thread; afterwards each connection reads on its own io context, handing
// every message to `onMessage` there.
class LoadClients {
 public:
  struct Conn {
    explicit Conn(net::io_context& ioc) : ws(ioc) {}
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    std::deque<std::string> out;
    bool writing = false;
    std::int64_t next = 0;  // the writes benchmark's counter
  };
  using OnMessage = std::function<void(Conn&, std::size_t index, std::string_view text)>;

  LoadClients(const ServerProcess& srv, int count, int threads = clientThreads()) {
    for (int i = 0; i < threads; ++i)
      iocs_.push_back(std::make_unique<net::io_context>(1));
    tcp::resolver resolver(*iocs_[0]);
    auto endpoints = resolver.resolve(srv.host, srv.port);
    // Each connection is a client of its own, as the game's are (its pushes and
    // compare-and-sets would be tracked). Client ids are never used twice: request numbers
    // start again with each set of clients.
    static int sets = 0;
    const std::string prefix = "bench-" + std::to_string(::getpid()) + "-" + std::to_string(sets++);
    for (int i = 0; i < count; ++i) {
      std::string auth = "{\"op\":\"auth\",\"r\":1,\"token\":\"" + adminToken() +
                         "\",\"client\":\"" + prefix + "-" + std::to_string(i) + "-client\"}";
      auto c = std::make_unique<Conn>(*iocs_[static_cast<std::size_t>(i) % iocs_.size()]);
      beast::get_lowest_layer(c->ws).connect(endpoints);
      beast::get_lowest_layer(c->ws).socket().set_option(tcp::no_delay(true));
      c->ws.handshake(srv.host + ":" + srv.port, "/default");
      c->ws.text(true);
      readOne(*c);  // hello
      c->ws.write(net::buffer(auth));
      if (readOne(*c).find("\"ok\":true") == std::string::npos) std::abort();
      conns_.push_back(std::move(c));
    }
  }

  ~LoadClients() {
    stop();
    for (auto& c : conns_) {
      beast::error_code ignored;
      beast::get_lowest_layer(c->ws).socket().close(ignored);
    }
  }

  std::size_t size() const { return conns_.size(); }
  Conn& operator[](std::size_t i) { return *conns_[i]; }

  // Sends `text` on connection `i` and reads until a message holding `until` (before `start`
  // only).
  std::string call(std::size_t i, const std::string& text, std::string_view until) {
    conns_[i]->ws.write(net::buffer(text));
    while (true) {
      std::string got = readOne(*conns_[i]);
      if (got.find(until) != std::string::npos) return got;
    }
  }

  // Starts reading on every connection.
  void start(OnMessage onMessage) {
    onMessage_ = std::move(onMessage);
    for (std::size_t i = 0; i < conns_.size(); ++i)
      read(i);
    for (auto& ioc : iocs_)
      threads_.emplace_back([&ioc] { ioc->run(); });
  }

  void stop() {
    for (auto& ioc : iocs_)
      ioc->stop();
    for (auto& t : threads_)
      t.join();
    threads_.clear();
  }

  // Queues a frame on connection `i`; call on that connection's io thread (or before start).
  void send(std::size_t i, std::string text) {
    Conn& c = *conns_[i];
    c.out.push_back(std::move(text));
    if (!c.writing) write(i);
  }

  // Runs `fn` on connection `i`'s io thread.
  template <class F>
  void post(std::size_t i, F&& fn) {
    net::post(conns_[i]->ws.get_executor(), std::forward<F>(fn));
  }

 private:
  static std::string readOne(Conn& c) {
    c.buffer.clear();
    c.ws.read(c.buffer);
    return beast::buffers_to_string(c.buffer.data());
  }

  void read(std::size_t i) {
    Conn& c = *conns_[i];
    c.ws.async_read(c.buffer, [this, i](beast::error_code ec, std::size_t) {
      if (ec) return;
      Conn& conn = *conns_[i];
      auto data = conn.buffer.cdata();
      onMessage_(conn, i, std::string_view(static_cast<const char*>(data.data()), data.size()));
      conn.buffer.clear();
      read(i);
    });
  }

  void write(std::size_t i) {
    Conn& c = *conns_[i];
    c.writing = true;
    c.ws.async_write(net::buffer(c.out.front()), [this, i](beast::error_code ec, std::size_t) {
      Conn& conn = *conns_[i];
      conn.out.pop_front();
      conn.writing = false;
      if (!ec && !conn.out.empty()) write(i);
    });
  }

  std::vector<std::unique_ptr<net::io_context>> iocs_;
  std::vector<std::unique_ptr<Conn>> conns_;
  std::vector<std::thread> threads_;
  OnMessage onMessage_;
};

// The whole number after `"value":` in `text`, or -1.
std::int64_t valueIn(std::string_view text) {
  auto at = text.find("\"value\":");
  if (at == std::string_view::npos) return -1;
  std::int64_t v = 0;
  bool any = false;
  for (std::size_t i = at + 8; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    any = true;
  }
  return any ? v : -1;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void fanOut(benchmark::State& state, const Binary& binary) {
  constexpr int LISTENERS = 1000;
  ServerProcess& srv = server(binary);
  LoadClients listeners(srv, LISTENERS);
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    // The first data (whatever is there) comes before the answer.
    auto reply =
        listeners.call(i, "{\"op\":\"listen\",\"r\":2,\"id\":1,\"path\":\"fan/x\"}", "\"r\":2");
    if (reply.find("\"ok\":true") == std::string::npos) std::abort();
  }
  LoadClients writer(srv, 1, 1);

  std::atomic<std::int64_t> expect{-1};
  std::atomic<std::int64_t> sentNs{0};
  std::atomic<int> heard{0};
  std::vector<std::vector<double>> perConn(static_cast<std::size_t>(LISTENERS));
  std::vector<double> firsts;  // per write, the first listener's latency
  listeners.start([&](LoadClients::Conn&, std::size_t i, std::string_view text) {
    auto now = Clock::now().time_since_epoch().count();
    if (valueIn(text) != expect.load()) return;
    perConn[i].push_back(static_cast<double>(now - sentNs.load()) / 1e6);
    heard.fetch_add(1);
  });
  std::atomic<std::int64_t> acked{0};
  writer.start([&](LoadClients::Conn&, std::size_t, std::string_view) { acked.fetch_add(1); });

  std::int64_t n = 1000;
  const double cpuBefore = srv.cpuSeconds();
  for (auto _ : state) {
    heard = 0;
    expect = ++n;
    std::string msg = "{\"op\":\"set\",\"r\":" + std::to_string(n) +
                      ",\"path\":\"fan/x\",\"value\":" + std::to_string(n) + "}";
    std::int64_t before = acked.load();
    sentNs = Clock::now().time_since_epoch().count();
    writer.post(0, [&writer, msg = std::move(msg)]() mutable { writer.send(0, std::move(msg)); });
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while ((heard.load() < LISTENERS || acked.load() == before) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    double first = 1e9;
    for (auto& v : perConn) {
      if (!v.empty()) first = std::min(first, v.back());
    }
    firsts.push_back(first);
  }
  const double cpu = srv.cpuSeconds() - cpuBefore;
  listeners.stop();
  std::vector<double> all;
  for (auto& v : perConn)
    all.insert(all.end(), v.begin(), v.end());
  state.counters["p50_ms"] = percentile(all, 0.50);
  state.counters["p99_ms"] = percentile(all, 0.99);
  state.counters["first_p50_ms"] = percentile(firsts, 0.50);
  // The server's CPU time per write heard by every listener: what the work costs, whatever
  // the machine's load does to the latency.
  state.counters["server_cpu_ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
  state.counters["heard"] = static_cast<double>(all.size()) / static_cast<double>(LISTENERS);
  state.counters["load1"] = load1();
}

void ackedWrites(benchmark::State& state, const Binary& binary) {
  constexpr int CONNECTIONS = 100;
  constexpr int WINDOW = 32;
  ServerProcess& srv = server(binary);
  LoadClients writers(srv, CONNECTIONS);
  std::atomic<bool> sending{false};
  std::atomic<std::int64_t> acked{0};
  std::atomic<std::int64_t> inFlight{0};
  // GLIMORA_BENCH_SERVER_PUSH=1: pushes instead (tracked, each one's answer recorded in the
  // commit of the write; "answered": the oldest of the window may still be unanswered).
  const bool push = std::getenv("GLIMORA_BENCH_SERVER_PUSH") != nullptr;
  auto message = [push](std::size_t k, std::int64_t i) {
    if (push) {
      return "{\"op\":\"push\",\"r\":" + std::to_string(i + 10) +
             ",\"answered\":" + std::to_string(std::max<std::int64_t>(10, i + 10 - WINDOW)) +
             ",\"path\":\"p/c" + std::to_string(k) + "\",\"value\":{\"i\":" + std::to_string(i) +
             "}}";
    }
    return "{\"op\":\"set\",\"r\":" + std::to_string(i + 10) + ",\"path\":\"w/c" +
           std::to_string(k) + "/" + std::to_string(i % 1000) +
           "\",\"value\":{\"i\":" + std::to_string(i) + "}}";
  };
  writers.start([&](LoadClients::Conn& c, std::size_t k, std::string_view text) {
    if (text.find("\"ok\":true") != std::string_view::npos) acked.fetch_add(1);
    if (sending) {
      writers.send(k, message(k, c.next++));
    } else {
      inFlight.fetch_sub(1);
    }
  });
  double cpu = 0;
  std::int64_t total = 0;
  for (auto _ : state) {
    const double cpuBefore = srv.cpuSeconds();
    acked = 0;
    sending = true;
    inFlight = CONNECTIONS * WINDOW;
    auto start = Clock::now();
    for (std::size_t k = 0; k < writers.size(); ++k) {
      writers.post(k, [&, k] {
        for (int w = 0; w < WINDOW; ++w)
          writers.send(k, message(k, writers[k].next++));
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::int64_t done = acked.load();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    cpu += srv.cpuSeconds() - cpuBefore;
    total += done;
    sending = false;
    // Let the writes in flight drain before the next round.
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (inFlight.load() > 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.SetIterationTime(seconds);
    state.counters["writes_per_s"] = static_cast<double>(done) / seconds;
  }
  // The server's CPU time per acknowledged write.
  state.counters["server_cpu_us"] =
      cpu * 1e6 / static_cast<double>(std::max<std::int64_t>(1, total));
  state.counters["load1"] = load1();
}

void idleMemory(benchmark::State& state, const Binary& binary) {
  constexpr int CONNECTIONS = 1000;
  for (auto _ : state) {
    // A fresh server each time: memory freed by earlier connections would hide the growth.
    ServerProcess fresh(binary.path, binary.args);
    {
      LoadClients warm(fresh, 1);  // the first connection's one-time costs
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::size_t before = fresh.rssBytes();
    {
      LoadClients idle(fresh, CONNECTIONS);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::size_t after = fresh.rssBytes();
      state.counters["bytes_per_connection"] =
          (static_cast<double>(after) - static_cast<double>(before)) / CONNECTIONS;
    }
  }
  state.counters["load1"] = load1();
}

// The current server, then the baseline (when given) right after it.
const bool registered = [] {
  std::vector<std::pair<std::string, Binary>> binaries = {
      {"", {GLIMORA_DB_BINARY, wordsOf(std::getenv("GLIMORA_DB_ARGS"))}}};
  // The server before the io context per thread was started with four threads.
  if (const char* base = std::getenv("GLIMORA_DB_BASELINE"); base && *base)
    binaries.push_back({"/baseline", {base, {"--threads", "4"}}});
  for (const auto& [suffix, binary] : binaries) {
    benchmark::RegisterBenchmark(("BM_ServerFanOut1000" + suffix).c_str(), fanOut, binary)
        ->Iterations(50)
        ->Repetitions(5)
        ->Unit(benchmark::kMillisecond);
  }
  for (const auto& [suffix, binary] : binaries) {
    benchmark::RegisterBenchmark(("BM_ServerAckedWrites100" + suffix).c_str(), ackedWrites, binary)
        ->Iterations(1)
        ->Repetitions(5)
        ->UseManualTime();
  }
  for (const auto& [suffix, binary] : binaries) {
    benchmark::RegisterBenchmark(("BM_ServerIdleConnectionMemory" + suffix).c_str(), idleMemory,
                                 binary)
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
