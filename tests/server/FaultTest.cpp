// Faults with real processes: the server killed with SIGKILL in the middle of a stream of
// acknowledged writes and started again, a `glimora db` client killed mid-write, and the
// operator command against the server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <set>

#include "ServerProcess.h"

namespace glimora::server {
namespace {

using namespace testing;

// Each client streams sets and pushes, and every twentieth write adds one to its counter with
// a transaction (a compare-and-set, tried again from the value it finds). Writes in flight
// when the server dies are sent again after the restart: every one lands once.
TEST_F(ServerProcess, KilledDuringAcknowledgedWritesKeepsEveryOneAndClientsCarryOn) {
  start();
  constexpr int CLIENTS = 3;
  constexpr int WRITES = 400;
  std::string admin = tokenFor("ops", true);
  std::atomic<int> totalAcked{0};
  std::vector<std::set<int>> acked(CLIENTS);
  std::vector<std::set<std::string>> pushKeys(CLIENTS);
  std::vector<int> increments(CLIENTS, 0);
  std::vector<std::mutex> ackMutex(CLIENTS);
  std::vector<std::thread> writers;
  for (int k = 0; k < CLIENTS; ++k) {
    writers.emplace_back([&, k] {
      cloud::RemoteClient c(*cloud::WsAddress::parse(url()), {});
      c.setToken(admin);
      const std::string me = "c" + std::to_string(k);
      nlohmann::json counter = nullptr;  // what this client last saw in its counter
      for (int i = 0; i < WRITES; ++i) {
        c.request({{"op", "set"},
                   {"path", "stream/" + me + "/" + std::to_string(i)},
                   {"value", {{"i", i}, {"client", k}}}},
                  [&, k, i](const nlohmann::json& r) {
                    if (!r.value("ok", false)) return;
                    std::lock_guard lock(ackMutex[k]);
                    acked[k].insert(i);
                    ++totalAcked;
                  });
        c.request({{"op", "push"}, {"path", "pushes/" + me}, {"value", {{"i", i}}}},
                  [&, k](const nlohmann::json& r) {
                    if (!r.value("ok", false)) return;
                    std::lock_guard lock(ackMutex[k]);
                    pushKeys[k].insert(r.value("key", std::string()));
                  });
        if (i % 20 == 19) {
          for (int attempt = 0; attempt < 10; ++attempt) {
            nlohmann::json next = counter.is_number() ? counter.get<int>() + 1 : 1;
            auto reply = c.call(
                {{"op", "cas"}, {"path", "counters/" + me}, {"expected", counter}, {"value", next}},
                std::chrono::seconds(30));
            if (!reply.value("ok", false)) continue;
            if (reply.value("committed", false)) {
              counter = next;
              ++increments[k];
              break;
            }
            counter = reply["current"];
          }
          // A window of writes in flight, as a busy game has.
          c.waitIdle(std::chrono::seconds(30));
        }
      }
      EXPECT_TRUE(c.waitIdle(std::chrono::seconds(30))) << "client " << k;
    });
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (totalAcked < 300 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server.kill9();
  std::vector<std::set<int>> ackedBeforeKill(CLIENTS);
  for (int k = 0; k < CLIENTS; ++k) {
    std::lock_guard lock(ackMutex[k]);
    ackedBeforeKill[k] = acked[k];
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  start();
  for (auto& w : writers)
    w.join();

  RawClient check(url());
  ASSERT_EQ(check.call({{"op", "auth"}, {"token", admin}})["ok"], true);
  auto all = check.call({{"op", "get"}, {"path", "stream"}})["value"];
  auto pushes = check.call({{"op", "get"}, {"path", "pushes"}})["value"];
  auto counters = check.call({{"op", "get"}, {"path", "counters"}})["value"];
  for (int k = 0; k < CLIENTS; ++k) {
    const std::string me = "c" + std::to_string(k);
    // One entry per push, each under the key its answer gave; one step per transaction.
    std::set<int> pushed;
    for (auto& [key, value] : pushes[me].items()) {
      EXPECT_TRUE(pushKeys[k].count(key)) << me << " " << key;
      EXPECT_TRUE(pushed.insert(value["i"].get<int>()).second) << me << " pushed twice: " << value;
    }
    EXPECT_EQ(pushed.size(), static_cast<std::size_t>(WRITES)) << me;
    EXPECT_EQ(pushKeys[k].size(), static_cast<std::size_t>(WRITES)) << me;
    EXPECT_EQ(increments[k], WRITES / 20) << me;
    EXPECT_EQ(counters[me], WRITES / 20) << me;
    const auto& mine = all[me];
    // Every write acknowledged before the kill survived it, and every write landed once.
    for (int i : ackedBeforeKill[k])
      EXPECT_TRUE(mine.contains(std::to_string(i))) << "client " << k << " write " << i;
    EXPECT_EQ(mine.size(), static_cast<std::size_t>(WRITES)) << "client " << k;
    EXPECT_EQ(acked[k].size(), static_cast<std::size_t>(WRITES)) << "client " << k;
  }
}

TEST_F(ServerProcess, AClientKilledMidWriteLeavesTheDatabaseConsistent) {
  start();
  std::string admin = tokenFor("ops", true);
  Child pusher = Child::spawn(
      {GLIMORA_BINARY, "db", "--db", url(), "--token", admin, "push", "bulk", "--stdin"}, true);
  std::thread feed([&] {
    for (int n = 0; n < 100000; ++n) {
      std::string line =
          "{\"n\": " + std::to_string(n) + ", \"pad\": \"" + std::string(64, 'p') + "\"}\n";
      if (::write(pusher.in, line.data(), line.size()) < 0) return;
    }
  });
  std::vector<std::string> printed;
  for (int i = 0; i < 200; ++i) {
    std::string key = pusher.line();
    if (key.empty()) break;
    printed.push_back(key);
  }
  pusher.kill9();
  feed.join();
  ASSERT_EQ(printed.size(), 200u);

  RawClient check(url());
  ASSERT_EQ(check.call({{"op", "auth"}, {"token", admin}})["ok"], true);
  auto bulk = check.call({{"op", "get"}, {"path", "bulk"}})["value"];
  for (const auto& key : printed)
    EXPECT_TRUE(bulk.contains(key)) << key;
  // Nothing half-written: every entry is a whole record.
  for (auto& [key, value] : bulk.items()) {
    ASSERT_TRUE(value.is_object()) << key;
    EXPECT_TRUE(value.contains("n") && value.contains("pad")) << key << " " << value.dump();
  }
  // The server serves on.
  EXPECT_EQ(check.call({{"op", "set"}, {"path", "after"}, {"value", 1}})["ok"], true);
}

TEST_F(ServerProcess, TheDbCommandRunsAsTheTokensUser) {
  start();
  auto run = [&](std::vector<std::string> args, std::string* out = nullptr) {
    std::vector<std::string> argv = {GLIMORA_BINARY, "db", "--db", url()};
    argv.insert(argv.end(), args.begin(), args.end());
    Child c = Child::spawn(argv);
    std::string text, l;
    while (!(l = c.line()).empty())
      text += l + "\n";
    if (out) *out = text;
    return c.wait();
  };
  std::string a = tokenFor("A"), b = tokenFor("B");
  std::string out;
  EXPECT_EQ(run({"--token", b, "set", "user_data/B/-kB", R"({"id":"B","key":"-kB","coins":9})"}),
            0);
  EXPECT_EQ(run({"--token", b, "get", "user_data/B/-kB/coins"}, &out), 0);
  EXPECT_EQ(out, "9\n");
  // Refused by the server: a failed run (1), nothing changed.
  EXPECT_EQ(run({"--token", a, "get", "user_data/B"}), 1);
  EXPECT_EQ(run({"--token", a, "set", "user_data/B/-kB/coins", "0"}), 1);
  EXPECT_EQ(run({"set", "user_data/B/-kB/coins", "0"}), 1);  // no token
  EXPECT_EQ(run({"--token", tokenFor("B", false, -5), "get", "user_data/B"}), 1);
  EXPECT_EQ(run({"--token", b, "get", "user_data/B/-kB/coins"}, &out), 0);
  EXPECT_EQ(out, "9\n");
  // Query output matches the embedded form.
  std::string admin = tokenFor("ops", true);
  EXPECT_EQ(run({"--token", admin, "update", "q", R"({"x": {"s": 2}, "y": {"s": 1}})"}), 0);
  EXPECT_EQ(run({"--token", admin, "query", "q", "--order-by-child", "s"}, &out), 0);
  EXPECT_EQ(out, "{\"key\":\"y\",\"value\":{\"s\":1}}\n{\"key\":\"x\",\"value\":{\"s\":2}}\n");
}

// `--help`, alone or after a command, prints the usage on stdout and succeeds.
TEST(GlimoraDbCommand, AnswersHelpWithItsUsage) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--help"}, "usage: glimora-db serve"},
      {{"serve", "--help"}, "usage: glimora-db serve [--listen HOST:PORT]"},
      {{"token", "-h"}, "usage: glimora-db token --uid UID"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {GLIMORA_DB_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Child child = Child::spawn(argv);
    std::string out = child.line();
    EXPECT_EQ(child.wait(), 0) << c.args[0];
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace glimora::server
