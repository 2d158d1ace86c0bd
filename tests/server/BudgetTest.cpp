// The server's budgets under abuse, against a real server on loopback: one connection that
// listens to the same place a thousand times while it writes large entries, forty readers that
// stop reading, players who write too much or too fast. Memory is read from /proc while they
// run; the answer times of a well-behaved client are printed (bench/bench_server measures them
// too), not asserted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "RawSocket.h"
#include "ServerTestSupport.h"

namespace glimora::server {
namespace {

using namespace testing;

constexpr std::size_t MB = 1024 * 1024;

#if defined(__SANITIZE_ADDRESS__)
#define GLIMORA_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLIMORA_UNDER_ASAN 1
#endif
#endif
#ifndef GLIMORA_UNDER_ASAN
#define GLIMORA_UNDER_ASAN 0
#endif

// The bound on the process's resident memory during an attack. AddressSanitizer keeps what is
// freed aside for a while (its quarantine, 256 MB by default) and adds its shadow memory, so in
// such a build the resident size also holds the sanitizer's own share; the server's own
// accounting of what it holds is checked against its budget either way.
constexpr std::size_t MEMORY_BOUND = (GLIMORA_UNDER_ASAN ? 512 + 320 : 512) * MB;

// Resident memory of this process (the server runs in it), in bytes.
std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Samples resident memory until stopped; the highest seen.
class MemoryPeak {
 public:
  MemoryPeak()
      : thread_([this] {
          while (!stop_) {
            peak_ = std::max<std::size_t>(peak_, residentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  ~MemoryPeak() { finish(); }
  std::size_t finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> peak_{0};
  std::thread thread_;
};

// A well-behaved client asking `get` in a loop while an attack runs: its slowest answer.
class Bystander {
 public:
  explicit Bystander(const std::string& url) : client_(url) {
    EXPECT_EQ(client_.call({{"op", "auth"}, {"token", tokenFor("bystander")}})["ok"], true);
    thread_ = std::thread([this] {
      while (!stop_) {
        auto t0 = std::chrono::steady_clock::now();
        auto reply = client_.call({{"op", "get"}, {"path", "db_map/x"}});
        auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                      .count();
        if (reply.value("ok", false) != true) ++failed_;
        slowest_ = std::max(slowest_.load(), ms);
        ++answered_;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~Bystander() { finish(); }
  void finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  double slowestMs() const { return slowest_; }
  int answered() const { return answered_; }
  int failed() const { return failed_; }

 private:
  RawClient client_;
  std::atomic<bool> stop_{false};
  std::atomic<double> slowest_{0};
  std::atomic<int> answered_{0}, failed_{0};
  std::thread thread_;
};

// Whether a line of the log holds `piece`, waiting a moment for it (a connection's last line
// comes as it is let go, just after its socket closes).
bool logHas(std::mutex& m, const std::vector<std::string>& lines, const std::string& piece,
            std::chrono::milliseconds wait = std::chrono::milliseconds(3000)) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    {
      std::lock_guard lock(m);
      if (std::any_of(lines.begin(), lines.end(),
                      [&](const std::string& l) { return l.find(piece) != std::string::npos; }))
        return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Rules that do not bound what a player writes under their own key: the server's own
// budgets must hold even then.
void allowUnboundedEvents(ServerContext& ctx) {
  auto rules = rtdb::Rules::parse(R"({"rules": {"db_map": {".read": true},
      "events": {"$cell": {".read": true, "$uid": {".write": "auth.uid == $uid"}}}}})");
  ASSERT_TRUE(rules.isOk()) << rules.message();
  ctx.rules = std::make_shared<rtdb::Rules>(std::move(*rules));
}

TEST_F(ServerTest, AThousandListensOfLargeWritesAreEncodedOnceAndCutTheirReader) {
  allowUnboundedEvents(*ctx);
  const std::size_t before = residentBytes();
  RawSocket attacker(server->port(), "region_tsq4");
  ASSERT_EQ(attacker.call({{"op", "auth"}, {"token", tokenFor("X")}})["ok"], true);
  for (int id = 1; id <= 1000; ++id) {
    auto reply = attacker.call({{"op", "listen"}, {"id", id}, {"path", "events/c1"}});
    ASSERT_EQ(reply.value("ok", false), true) << reply.dump();
  }
  // One other player listens there too, once, and reads all it is sent.
  RawClient reader(url());
  ASSERT_EQ(reader.call({{"op", "auth"}, {"token", tokenFor("R")}})["ok"], true);
  reader.client().listen("events/c1", nullptr);

  MemoryPeak peak;
  Bystander bystander(url());
  const std::string big(MB, 'x');
  for (int i = 0; i < 5; ++i) {
    (void)attacker.send(nlohmann::json{{"r", 10 + i},
                                       {"op", "set"},
                                       {"path", "events/c1/X/e" + std::to_string(i)},
                                       {"value", {{"pad", big}}}});
  }
  // Each write would send it a thousand copies: the server cuts it instead.
  while (attacker.read()) {
  }
  bystander.finish();
  const std::size_t highest = peak.finish();
  std::cout << "amplification: peak " << highest / MB << " MB (before " << before / MB
            << " MB), bystander's slowest answer " << bystander.slowestMs() << " ms of "
            << bystander.answered() << "\n";
  EXPECT_LT(highest, MEMORY_BOUND);
  EXPECT_EQ(bystander.failed(), 0);
  EXPECT_TRUE(logHas(logMutex, logLines, "reads too slowly"));
  EXPECT_FALSE(logHas(logMutex, logLines, "Operation canceled", {}));
  // The one-listen reader heard the writes that landed and is still served.
  EXPECT_EQ(reader.call({{"op", "get"}, {"path", "db_map"}})["ok"], true);
  // Nothing a listener was sent is left counted once the frames are gone.
  server->stop();
  EXPECT_EQ(ctx->outgoing->held() / MB, 0u);
}

TEST_F(ServerTest, FortySlowReadersAreCutFurthestBehindFirstWithinTheServersBudget) {
  RawClient admin(url());
  ASSERT_EQ(admin.call({{"op", "auth"}, {"token", tokenFor("ops", true)}})["ok"], true);
  ASSERT_EQ(admin.call({{"op", "set"}, {"path", "db_map/big"}, {"value", std::string(MB, 'y')}})
                .value("ok", false),
            true);
  ASSERT_EQ(admin.call({{"op", "set"}, {"path", "db_map/x"}, {"value", 1}}).value("ok", false),
            true);
  std::vector<std::unique_ptr<RawSocket>> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(std::make_unique<RawSocket>(server->port(), "region_tsq4", 4096));
    ASSERT_EQ(slow.back()
                  ->call({{"op", "auth"}, {"token", tokenFor("s" + std::to_string(i))}})
                  .value("ok", false),
              true);
  }
  MemoryPeak peak;
  Bystander bystander(url());
  // Each asks for 24 MB and reads none of it: 960 MB in all, were it all kept.
  for (auto& s : slow) {
    for (int k = 0; k < 24; ++k)
      s->send(nlohmann::json{{"r", k}, {"op", "get"}, {"path", "db_map/big"}});
  }
  // Until the server has answered all it will: the connections and what is held stay put.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::pair<std::size_t, std::size_t> seen{0, 0};
  for (int still = 0; still < 4 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    std::pair<std::size_t, std::size_t> now{server->connectionCount(), ctx->outgoing->held() / MB};
    still = now == seen ? still + 1 : 0;
    seen = now;
  }
  bystander.finish();
  const std::size_t highest = peak.finish();
  std::cout << "slow readers: peak " << highest / MB << " MB, held " << ctx->outgoing->held() / MB
            << " MB, bystander's slowest answer " << bystander.slowestMs() << " ms of "
            << bystander.answered() << "\n";
  EXPECT_LT(highest, MEMORY_BOUND);
  EXPECT_LE(ctx->outgoing->held(), ctx->limits.maxTotalQueuedBytes);
  EXPECT_EQ(bystander.failed(), 0);
  EXPECT_TRUE(logHas(logMutex, logLines, "furthest behind"));
  EXPECT_FALSE(logHas(logMutex, logLines, "Operation canceled", {}));
}

TEST_F(ServerTest, TheShippedRulesBoundEveryRecordAPlayerWrites) {
  RawClient a(url());
  ASSERT_EQ(a.call({{"op", "auth"}, {"token", tokenFor("A")}})["ok"], true);
  const nlohmann::json firework = {{"key", "-k1"},           {"fireworkId", 3},
                                   {"fireworkType", "Anar"}, {"createdAt", 1700000000000LL},
                                   {"finalLat", 28.6},       {"finalLng", 77.2},
                                   {"text", "Happy Diwali"}, {"isAlreadyDisplayed", false}};
  const nlohmann::json user = {{"id", "A"}, {"key", "-u1"}, {"coins", 10}, {"name", "Asha"}};
  const nlohmann::json geo = {{"g", "ttnfv2u"}, {"l", {28.6, 77.2}}, {"content", {{"type", 1}}}};
  auto with = [](nlohmann::json v, const std::string& path, nlohmann::json x) {
    v[nlohmann::json::json_pointer("/" + path)] = std::move(x);
    return v;
  };
  struct Case {
    const char* name;
    std::string path;
    nlohmann::json value;
    bool ok;
  } cases[] = {
      {"a firework", "events/c1/A/-k1", firework, true},
      {"a user", "user_data/A/-u1", user, true},
      {"a geo entry", "fireworks_geo_fire/c1/A|-k1", geo, true},
      {"a firework with a field of its own", "events/c1/A/-k1",
       with(firework, "pad", std::string(MB, 'x')), false},
      {"a firework's long text", "events/c1/A/-k1", with(firework, "text", std::string(501, 't')),
       false},
      {"a user's long name", "user_data/A/-u1", with(user, "name", std::string(201, 'n')), false},
      {"a user with a field of its own", "user_data/A/-u1", with(user, "bio", "x"), false},
      {"a geo entry's position with more", "fireworks_geo_fire/c1/A|-k1",
       with(geo, "l/2", std::string(1000, 'l')), false},
      {"a geo entry's content with more", "fireworks_geo_fire/c1/A|-k1",
       with(geo, "content/pad", std::string(1000, 'c')), false},
  };
  for (const auto& c : cases) {
    auto reply = a.call({{"op", "set"}, {"path", c.path}, {"value", c.value}});
    EXPECT_EQ(reply.value("ok", false), c.ok) << c.name << ": " << reply.dump().substr(0, 300);
    if (!c.ok) {
      EXPECT_EQ(reply["code"], "permission_denied") << c.name;
    }
  }
  EXPECT_EQ(stored("events/c1/A/-k1"), firework);
}

TEST_F(ServerTest, OneUsersWritesAreLimitedAcrossConnectionsAndListensByTheirBytes) {
  ctx->limits.userWritesPerSecond = 20;
  ctx->limits.userWriteBytesPerSecond = 64 * 1024;
  ctx->limits.maxListenBytes = 10 * 1024;
  RawClient one(url()), two(url()), other(url());
  for (auto* c : {&one, &two})
    ASSERT_EQ(c->call({{"op", "auth"}, {"token", tokenFor("A")}})["ok"], true);
  ASSERT_EQ(other.call({{"op", "auth"}, {"token", tokenFor("B")}})["ok"], true);
  int refused = 0;
  for (int i = 0; i < 30; ++i) {
    auto& c = i % 2 ? one : two;
    auto reply = c.call({{"op", "set"},
                         {"path", "dussehra_chat_message/c1/m" + std::to_string(i)},
                         {"value", {{"user_message", "hi"}}}});
    if (reply.value("code", "") == "too_many_requests") ++refused;
  }
  EXPECT_GE(refused, 5);
  // Another user is not held back by A, and A may write again a moment later.
  EXPECT_EQ(other.call({{"op", "set"},
                        {"path", "dussehra_chat_message/c1/b"},
                        {"value", {{"user_message", "hello"}}}})["ok"],
            true);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(one.call({{"op", "set"},
                      {"path", "dussehra_chat_message/c1/late"},
                      {"value", {{"user_message", "hi"}}}})["ok"],
            true);
  // A write larger than a second's worth of bytes can never pass, and says so.
  auto big = one.call({{"op", "set"},
                       {"path", "dussehra_chat_message/c1/big"},
                       {"value", {{"user_message", std::string(70 * 1024, 'x')}}}});
  EXPECT_EQ(big["code"], "too_many_requests");
  EXPECT_NE(big.value("message", "").find("bytes one user may write a second"), std::string::npos);

  // The chat holds a few hundred bytes now: listens to it add up to the connection's budget.
  int listened = 0;
  nlohmann::json last;
  for (int id = 1; id <= 200 && listened == id - 1; ++id) {
    last = other.call({{"op", "listen"}, {"id", id}, {"path", "dussehra_chat_message/c1"}});
    if (last.value("ok", false) == true) ++listened;
  }
  EXPECT_EQ(last["code"], "limit_exceeded") << last.dump();
  EXPECT_GT(listened, 3);
  EXPECT_LT(listened, 200);
  EXPECT_EQ(other.call({{"op", "unlisten"}, {"id", 1}})["ok"], true);
  EXPECT_EQ(other.call({{"op", "listen"}, {"id", 500}, {"path", "dussehra_chat_message/c1"}})["ok"],
            true);
}

}  // namespace
}  // namespace glimora::server
